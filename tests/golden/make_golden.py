#!/usr/bin/python3
"""Makes the golden outputs that the engine is tested against: for each case of
CASES, a recording written by kdr-gen, its chain as kdr-align records it (the
second-order sections, exact), and the aligned channels computed with numpy and
SciPy alone: gathered with gaps filled by zeros, oversampled by 2 with linear
interpolation, run backwards through the recorded sections with
scipy.signal.sosfilt and averaged back to the recorded rate (the arithmetic of
bench/align_scipy.py). The means are kept before rounding, so that the test can
tell a real difference from one of the last bit.

    /usr/bin/python3 tests/golden/make_golden.py BUILD_DIR

BUILD_DIR holds tools/kdrgen/kdr-gen and cli/kdr-align. Writes tests/golden/NAME.json
for every case; needs Debian's python3-numpy and python3-scipy.
"""
import json
import os
import platform
import subprocess
import sys
import tempfile

import numpy as np
import scipy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
import align_scipy  # noqa: E402  (the independent reader, gatherer and arithmetic)

# name, the recording (kdr-gen's small preset with these changes), kdr-align's settings options
CASES = [
    ("default-chain", dict(seconds=1, channels=2, rate=1000, seed=11), []),
    ("ac-headstage-and-breakout", dict(seconds=1, channels=2, rate=1000, seed=12), ["--headstage", "ac", "--breakout"]),
    ("vlsi-headstage-preset-9", dict(seconds=1, channels=2, rate=1000, seed=13), ["--preset", "9", "--headstage", "vlsi"]),
    ("bessel-highpass-elliptic-lowpass", dict(seconds=1, channels=2, rate=1000, seed=14),
     ["--highpass", "bessel:2:1.5", "--lowpass", "elliptic:4:300"]),
    ("elliptic-separator", dict(seconds=1, channels=2, rate=1000, seed=15), ["--preset", "1", "--separator", "elliptic:6:250"]),
    ("bessel-separator-12-poles", dict(seconds=1, channels=2, rate=1000, seed=16),
     ["--preset", "3", "--headstage", "ac", "--separator", "bessel:12:100"]),
    ("gaps-at-500-hz", dict(seconds=2, channels=2, rate=500, seed=17, gap_probability=0.3, block_samples=100),
     ["--separator", "butterworth:4:120"]),
    ("one-pole-highpass-at-2000-hz", dict(seconds=1, channels=1, rate=2000, seed=18),
     ["--highpass", "butterworth:1:0.1", "--lowpass", "none"]),
]


def generator_arguments(recording):
    args = ["--preset", "small", "--seconds", str(recording["seconds"]), "--channels", str(recording["channels"]),
            "--rate", str(recording["rate"]), "--seed", str(recording["seed"])]
    if "gap_probability" in recording:
        args += ["--gap-probability", str(recording["gap_probability"])]
    if "block_samples" in recording:
        args += ["--block-samples", str(recording["block_samples"])]
    return args


def sections(record):
    rows = [row for stage in record["chain"]["stages"] for row in stage["sosHex"]]
    return np.array([[float.fromhex(v) for v in row] for row in rows])


def make_case(build, work, name, recording, options):
    recording_path = os.path.join(work, name + ".kdr")
    profile_path = os.path.join(work, name + "-profile.json")
    output_path = os.path.join(work, name + "-aligned.kdr")
    record_path = os.path.join(work, name + "-aligned.json")
    subprocess.run([os.path.join(build, "tools/kdrgen/kdr-gen"), *generator_arguments(recording), "-o", recording_path],
                   check=True)
    align = os.path.join(build, "cli/kdr-align")
    subprocess.run([align, *options, "--save-settings", profile_path], check=True)
    subprocess.run([align, "-q", "--settings", profile_path, recording_path, "-o", output_path], check=True,
                   stderr=subprocess.DEVNULL)
    with open(record_path) as f:
        record = json.load(f)
    with open(profile_path) as f:
        profile = json.load(f)

    data, fast_rate, rates, first_block = align_scipy.read_recording(recording_path)
    blocks, _ = align_scipy.walk_blocks(data, rates, first_block)
    sos = sections(record)
    channels = []
    for channel in sorted(blocks, key=list(rates).index):
        gathered = align_scipy.gather(data, blocks[channel], fast_rate // rates[channel])
        means = align_scipy.aligned_means(gathered, sos)
        channels.append({"number": channel + 1, "means": [float(m) for m in means]})
    return {
        "name": name,
        "recording": recording,
        "kdrGenArguments": generator_arguments(recording),
        "kdrAlignOptions": options,
        "inputHash": record["input"]["hash"],
        "slowRateHz": record["slowRateHz"],
        "profile": profile,
        "stages": [stage["stage"] for stage in record["chain"]["stages"]],
        "channels": channels,
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    versions = {"python": platform.python_version(), "numpy": np.__version__, "scipy": scipy.__version__}
    with tempfile.TemporaryDirectory() as work:
        for name, recording, options in CASES:
            case = make_case(build, work, name, recording, options)
            case = {"madeBy": "tests/golden/make_golden.py", "versions": versions, **case}
            with open(os.path.join(HERE, name + ".json"), "w") as f:
                json.dump(case, f, indent=None, separators=(",", ":"))
                f.write("\n")
            print(name, ", ".join(f"channel {c['number']}: {len(c['means'])} samples" for c in case["channels"]))


if __name__ == "__main__":
    main()
