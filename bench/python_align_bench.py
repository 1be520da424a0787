#!/usr/bin/python3
"""zentrel.align against the numpy+SciPy arithmetic of bench/align_scipy.py on the
same int16 array, and whether align lets other Python threads run (the GIL).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_align_bench.py
        [--channels 64] [--samples 3600000] [--runs 3] [--jobs N]

The array is a seeded random walk of --channels rows of --samples samples (64 x
3,600,000: an hour of 64 channels at 1000 Hz). Prints the best of --runs for
zentrel.align (default settings, 1000 Hz, --jobs threads) and for align_scipy's
align() run over every row once (its SciPy design of the same default chain), the
ratio (of wall times, and of the processor time each took), and then the wall
time of one thread aligning a quarter of the array against two threads each
aligning a quarter at once (jobs=1 each): about 1.0 when the GIL is released and
two cores are free. The same pair of figures for numpy.sort, which releases the
GIL too, shows what the machine gives two threads at that moment (on a machine
shared with other work, both ratios rise together). Needs Debian's python3-scipy.
"""
import argparse
import os
import sys
import threading
import time

import numpy as np
from scipy import signal

import zentrel

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from align_scipy import align as scipy_align  # noqa: E402


def best_of(runs, work):
    """The shortest wall time of runs calls, and the processor time of that call."""
    best = (float("inf"), 0.0)
    for _ in range(runs):
        start, cpu = time.perf_counter(), time.process_time()
        work()
        best = min(best, (time.perf_counter() - start, time.process_time() - cpu))
    return best


def two_threads(work, parts):
    threads = [threading.Thread(target=work, args=(p,)) for p in parts]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--channels", type=int, default=64)
    parser.add_argument("--samples", type=int, default=3_600_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=None)
    args = parser.parse_args()

    rate = 1000
    rng = np.random.default_rng(1)
    steps = rng.integers(-40, 41, size=(args.channels, args.samples), dtype=np.int16)
    x = np.cumsum(steps, axis=1, dtype=np.int32).clip(-32768, 32767).astype(np.int16)
    del steps
    settings = zentrel.Settings()
    cores = os.cpu_count()
    print(f"array: {x.shape} int16, {x.nbytes / 2**20:.0f} MiB; {cores} cores; load average "
          f"{os.getloadavg()[0]:.1f}")

    ours, ours_cpu = best_of(args.runs, lambda: zentrel.align(x, rate, settings, jobs=args.jobs))
    print(f"zentrel.align:           {ours:8.2f} s  ({x.size / ours / 1e6:.0f} M samples/s, "
          f"jobs={args.jobs or 'one per core'}, best of {args.runs}; processor time {ours_cpu:.2f} s)")

    fs = 2 * rate
    sos = np.vstack([signal.butter(4, 170, "lowpass", fs=fs, output="sos"),
                     signal.butter(2, 0.77, "highpass", fs=fs, output="sos")])
    scipy_runs = min(args.runs, 2)
    theirs, theirs_cpu = best_of(scipy_runs, lambda: [scipy_align(row, sos) for row in x])
    print(f"numpy+SciPy (align_scipy.align): {theirs:8.2f} s  (best of {scipy_runs}; processor time "
          f"{theirs_cpu:.2f} s)")
    print(f"zentrel.align is {theirs / ours:.1f} times as fast ({theirs_cpu / ours_cpu:.1f} times in processor time)")

    quarter = max(1, args.channels // 4)
    parts = [x[:quarter].copy(), x[quarter:2 * quarter].copy()]
    align_one = lambda p: zentrel.align(p, rate, settings, jobs=1)  # noqa: E731
    one, _ = best_of(args.runs, lambda: align_one(parts[0]))
    two, _ = best_of(args.runs, lambda: two_threads(align_one, parts))
    print(f"GIL: one thread, {quarter} channels: {one:.2f} s; two threads at once, {quarter} channels each: "
          f"{two:.2f} s; ratio {two / one:.2f} (1.0: fully parallel, 2.0: serialised)")
    values = [np.random.default_rng(i).random(parts[0].size // 4) for i in range(2)]
    sort_one, _ = best_of(args.runs, lambda: np.sort(values[0]))
    sort_two, _ = best_of(args.runs, lambda: two_threads(np.sort, values))
    print(f"the machine now: numpy.sort one thread {sort_one:.2f} s, two threads {sort_two:.2f} s; "
          f"ratio {sort_two / sort_one:.2f}; load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
