"""zentrel.align: bit for bit what a conversion writes, the float64 path the same
arithmetic before rounding, and every layout and dtype numpy can hand it."""
import subprocess

import numpy as np
import pytest
import zentrel
from scipy import signal

# Settings | kdr-gen options for the recording
CASES = [
    (dict(), ["--seconds", "3", "--channels", "4"]),
    (dict(preset=5, headstage="vlsi"), ["--seconds", "2", "--channels", "3", "--rate", "500",
                                        "--gap-probability", "0.2"]),
    (dict(preset=None, highpass=("bessel", 2, 0.7), lowpass=("elliptic", 4, 300),
          separator=("bessel", 8, 150), breakout=True, headstage="ac"),
     ["--seconds", "2", "--channels", "3", "--rate", "2000", "--block-samples", "997"]),
    (dict(preset=None, highpass=("butterworth", 1, 0.4), lowpass=("butterworth", 1, 240)),
     ["--seconds", "2", "--channels", "2", "--gap-probability", "0.1", "--fractional-gaps"]),
]


def converted(kdr_align, settings, recording, tmp_path):
    profile = tmp_path / "settings.json"
    settings.save(str(profile))
    out = tmp_path / "out.kdr"
    subprocess.run([kdr_align, "-q", "--no-record", "--settings", str(profile), "-o", str(out), str(recording)],
                   check=True)
    return out


@pytest.mark.parametrize("keywords, gen", CASES)
def test_int16_equals_the_conversion_bit_for_bit(keywords, gen, kdr_align, make_recording, tmp_path):
    settings = zentrel.Settings(**keywords)
    recording = make_recording("rec.kdr", "--preset", "small", "--seed", "4", *gen)
    before = zentrel.read(str(recording))
    after = {c.number: c for c in zentrel.read(str(converted(kdr_align, settings, recording, tmp_path)))}
    assert before
    for channel in before:
        aligned = zentrel.align(channel.samples, channel.rate, settings)
        assert aligned.dtype == np.int16
        np.testing.assert_array_equal(aligned, after[channel.number].samples)
        assert not np.array_equal(aligned, channel.samples)
    # All channels of one length at once, in rows, on one and on several threads.
    length = min(len(c.samples) for c in before)
    rows = np.stack([c.samples[:length] for c in before])
    one_by_one = np.stack([zentrel.align(r, before[0].rate, settings) for r in rows])
    for jobs in (1, 3, None):
        np.testing.assert_array_equal(zentrel.align(rows, before[0].rate, settings, jobs=jobs), one_by_one)


# The phase method: the Python module aligns as a conversion with --method phase does.
PHASE_CASES = [
    (dict(method="phase"), ["--seconds", "3", "--channels", "3", "--gap-probability", "0.2"]),
    (dict(method="phase", preset=9, headstage="ac"), ["--seconds", "2", "--channels", "2", "--rate", "500"]),
]


@pytest.mark.parametrize("keywords, gen", PHASE_CASES)
def test_phase_method_equals_the_conversion_bit_for_bit(keywords, gen, kdr_align, make_recording, tmp_path):
    settings = zentrel.Settings(**keywords)
    assert settings.method == "phase"
    recording = make_recording("rec.kdr", "--preset", "small", "--seed", "4", *gen)
    before = zentrel.read(str(recording))
    after = {c.number: c for c in zentrel.read(str(converted(kdr_align, settings, recording, tmp_path)))}
    reverse = zentrel.Settings(**{k: v for k, v in keywords.items() if k != "method"})
    for channel in before:
        aligned = zentrel.align(channel.samples, channel.rate, settings)
        np.testing.assert_array_equal(aligned, after[channel.number].samples)
        assert not np.array_equal(aligned, zentrel.align(channel.samples, channel.rate, reverse))
        values = zentrel.align(channel.samples.astype(np.float64), channel.rate, settings)
        np.testing.assert_array_equal(round_like_a_conversion(values), aligned)


def round_like_a_conversion(means):
    # Half away from zero, then saturated to 16 bits.
    rounded = np.sign(means) * np.floor(np.abs(means) + 0.5)
    return np.clip(rounded, -32768, 32767).astype(np.int16)


def reference_values(x, rate, settings):
    """The alignment in numpy and SciPy: oversampled by 2, the chain's sections run
    backwards with scipy.signal.sosfilt, averaged back."""
    sos = np.vstack([stage["sos"] for stage in zentrel.chain(settings, rate)])
    u = np.empty(2 * len(x) - 1)
    u[0::2] = x
    u[1::2] = x[:-1] + np.diff(x) / 2
    f = signal.sosfilt(sos, u[::-1])[::-1]
    means = np.empty(len(x))
    means[:-1] = (f[0:-1:2] + f[1::2]) * 0.5
    means[-1] = f[-1]
    return means


@pytest.mark.parametrize("keywords", [c[0] for c in CASES])
def test_float64_is_the_same_arithmetic_before_rounding(keywords):
    settings = zentrel.Settings(**keywords)
    rng = np.random.default_rng(7)
    x = np.cumsum(rng.integers(-300, 300, size=(2, 20000)), axis=1).clip(-32768, 32767).astype(np.int16)
    whole = zentrel.align(x, 1000, settings)
    values = zentrel.align(x.astype(np.float64), 1000, settings)
    assert values.dtype == np.float64
    np.testing.assert_array_equal(round_like_a_conversion(values), whole)
    for row, got in zip(x, values):
        expected = reference_values(row.astype(np.float64), 1000, settings)
        np.testing.assert_allclose(got, expected, rtol=1e-9, atol=1e-9 * np.abs(expected).max())


def test_float64_is_neither_rounded_nor_saturated():
    x = np.array([0.25, 1e6, -1e6, 3.5] * 50)
    y = zentrel.align(x, 1000, zentrel.Settings())
    assert np.abs(y).max() > 32768
    assert np.any(y != np.round(y))


SAMPLES = np.arange(-3000, 3000, 7, dtype=np.int16).reshape(6, -1)
LAYOUTS = {
    "one channel": lambda a: a[2],
    "C order": lambda a: a,
    "Fortran order": np.asfortranarray,
    "every other sample": lambda a: a[:, ::2],
    "every other channel": lambda a: a[::2],
    "reversed in time": lambda a: a[:, ::-1],
    "big-endian": lambda a: a.astype(">i2"),
    "float64 Fortran": lambda a: np.asfortranarray(a.astype(np.float64)),
    "float64 strided": lambda a: a.astype(np.float64)[:, 1::3],
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_any_layout_gives_what_its_contiguous_copy_gives(layout):
    settings = zentrel.Settings(preset=2)
    given = LAYOUTS[layout](SAMPLES)
    contiguous = np.ascontiguousarray(given, dtype=given.dtype.newbyteorder("="))
    before = given.copy()
    aligned = zentrel.align(given, 1000, settings)
    assert aligned.shape == given.shape
    assert aligned.dtype == contiguous.dtype
    np.testing.assert_array_equal(given, before)  # the input is left alone
    rows = np.atleast_2d(contiguous)
    expected = np.stack([zentrel.align(np.ascontiguousarray(r), 1000, settings) for r in rows])
    np.testing.assert_array_equal(np.atleast_2d(aligned), expected)


@pytest.mark.parametrize("shape", [(0,), (3, 0), (0, 10)])
@pytest.mark.parametrize("dtype", [np.int16, np.float64])
def test_empty_arrays_give_empty_arrays(shape, dtype):
    aligned = zentrel.align(np.zeros(shape, dtype=dtype), 1000, zentrel.Settings())
    assert aligned.shape == shape and aligned.dtype == dtype


def test_a_single_sample_is_aligned():
    settings = zentrel.Settings(preset=None, highpass="none", lowpass=("butterworth", 1, 240))
    c = zentrel.chain(settings, 1000)[0]["coefficient"]
    assert zentrel.align(np.array([1000.0]), 1000, settings)[0] == pytest.approx(1000.0 * c, rel=1e-15)


@pytest.mark.parametrize("dtype", [np.int32, np.int64, np.uint16, np.float32, np.int8, bool, np.complex128])
def test_other_dtypes_raise_type_error(dtype):
    with pytest.raises(TypeError, match="int16.*float64"):
        zentrel.align(np.zeros(10, dtype=dtype), 1000, zentrel.Settings())


@pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf])
def test_nan_or_infinity_raise_value_error(bad):
    x = np.zeros((2, 50))
    x[1, 17] = bad
    with pytest.raises(ValueError, match="channel row 1, sample 17"):
        zentrel.align(x, 1000, zentrel.Settings())


@pytest.mark.parametrize("samples, rate, jobs, message", [
    (np.zeros((2, 2, 2), np.int16), 1000, None, "shape"),
    (np.zeros(10, np.int16), 1000, 0, "jobs"),
    (np.zeros(10, np.int16), 0, None, "sampling rate"),
    (np.zeros(10, np.int16), 2_000_000, None, "sampling rate"),
    (np.zeros(10, np.int16), 1, None, "preamp lowpass filter definition"),
])
def test_impossible_requests_raise_value_error(samples, rate, jobs, message):
    settings = zentrel.Settings(headstage="vlsi")
    with pytest.raises(ValueError, match=message):
        zentrel.align(samples, rate, settings, jobs=jobs)
