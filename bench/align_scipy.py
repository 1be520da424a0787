#!/usr/bin/python3
"""The alignment of a KDR recording as a scientist would script it with numpy and
SciPy, the yardstick of bench/run_benchmark.sh.

    python3 bench/align_scipy.py INPUT.kdr OUTPUT.kdr

Every slow channel of at most 2000 Hz that carries samples is gathered (gaps filled
with zeros), oversampled by 2 with linear interpolation, run backwards through the
default recording chain (Butterworth 4-pole lowpass at 170 Hz and 2-pole highpass at
0.77 Hz, designed by scipy.signal.butter at the oversampled rate) with
scipy.signal.sosfilt, averaged back to the recorded rate and written after the
passed-through blocks, as kdr-align writes its output. The filter design is SciPy's,
so the samples may differ from kdr-align's by a count here and there; the work done
is the same. Needs Debian's python3-scipy.
"""
import struct
import sys

import numpy as np
from scipy import signal

FILE_HEADER = 7504
SPIKE_HEADER = 1020
EVENT_HEADER = 296
SLOW_HEADER = 296
BLOCK_HEADER = 16
CONTINUOUS = 5
MAX_RATE = 2000


def read_recording(path):
    data = np.fromfile(path, dtype=np.uint8)
    fast_rate, spikes, events, slows = struct.unpack_from("<4i", data, 136)
    pos = FILE_HEADER + SPIKE_HEADER * spikes + EVENT_HEADER * events
    rates = {}
    for i in range(slows):
        channel, freq = struct.unpack_from("<2i", data, pos + SLOW_HEADER * i + 32)
        rates[channel] = freq
    pos += SLOW_HEADER * slows
    return data, fast_rate, rates, pos


def walk_blocks(data, rates, pos):
    """The continuous blocks of the channels to align, and the ranges of all others."""
    blocks = {}
    passed = []
    end = len(data)
    raw = data.tobytes()
    while pos + BLOCK_HEADER <= end:
        kind, _, timestamp, channel, _, waveforms, words = struct.unpack_from("<hHIhhhh", raw, pos)
        payload = 2 * waveforms * words if waveforms > 0 else 0
        if kind == CONTINUOUS and waveforms > 0 and 0 < rates.get(channel, 0) <= MAX_RATE:
            blocks.setdefault(channel, []).append((timestamp, pos, words))
        elif passed and passed[-1][1] == pos:
            passed[-1][1] = pos + BLOCK_HEADER + payload
        else:
            passed.append([pos, pos + BLOCK_HEADER + payload])
        pos += BLOCK_HEADER + payload
    return blocks, passed


def gather(data, blocks, ticks_per_sample):
    first = blocks[0][0]
    starts = [(t - first) // ticks_per_sample for t, _, _ in blocks]
    n = max(s + w for s, (_, _, w) in zip(starts, blocks))
    x = np.zeros(n, dtype=np.int16)
    for s, (_, offset, words) in zip(starts, blocks):
        x[s:s + words] = data[offset + BLOCK_HEADER:offset + BLOCK_HEADER + 2 * words].view("<i2")
    return x


def aligned_means(x, sos):
    """The means of the filtered pairs, before they are rounded to samples."""
    x = x.astype(np.float64)
    if len(x) == 1:
        return signal.sosfilt(sos, x)
    u = np.empty(2 * len(x) - 1)
    u[0::2] = x
    u[1::2] = x[:-1] + np.diff(x) / 2
    f = signal.sosfilt(sos, u[::-1])[::-1]
    mean = np.empty(len(x))
    mean[:-1] = (f[0:-1:2] + f[1::2]) * 0.5
    mean[-1] = f[-1]
    return mean


def align(x, sos):
    return np.clip(np.round(aligned_means(x, sos)), -32768, 32767).astype("<i2")


def write_channel(out, template, samples, largest, ticks_per_sample):
    timestamp = struct.unpack_from("<I", template, 4)[0]
    header = bytearray(template)
    header[2:4] = b"\0\0"
    for start in range(0, len(samples), largest):
        piece = samples[start:start + largest]
        struct.pack_into("<I", header, 4, timestamp % 2**32)
        struct.pack_into("<h", header, 14, len(piece))
        out.write(header)
        out.write(piece.tobytes())
        timestamp += ticks_per_sample * largest


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data, fast_rate, rates, first_block = read_recording(sys.argv[1])
    blocks, passed = walk_blocks(data, rates, first_block)
    largest = max((w for bs in blocks.values() for _, _, w in bs), default=1)
    with open(sys.argv[2], "wb") as out:
        out.write(data[:first_block].tobytes())
        for start, end in passed:
            out.write(data[start:end].tobytes())
        for channel in sorted(blocks, key=list(rates).index):
            rate = rates[channel]
            fs = 2 * rate
            sos = np.vstack([signal.butter(4, 170, "lowpass", fs=fs, output="sos"),
                             signal.butter(2, 0.77, "highpass", fs=fs, output="sos")])
            ticks = fast_rate // rate
            x = gather(data, blocks[channel], ticks)
            template = data[blocks[channel][0][1]:blocks[channel][0][1] + BLOCK_HEADER].tobytes()
            write_channel(out, template, align(x, sos), largest, ticks)


if __name__ == "__main__":
    main()
