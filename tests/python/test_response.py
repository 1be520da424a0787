"""zentrel.response and zentrel.chain: the numbers kdr-align --response prints, and
sections that SciPy reads as the same filter."""
import subprocess

import numpy as np
import pytest
import zentrel
from scipy import signal

# Settings | kdr-align options | slow rate
CHAINS = [
    ({}, [], 1000),
    ({"preset": 9, "headstage": "ac", "breakout": True}, ["--preset", "9", "--headstage", "ac", "--breakout"], 500),
    ({"preset": None, "highpass": ("elliptic", 4, 1.5), "lowpass": ("bessel", 1, 90), "separator": ("butterworth", 12, 60)},
     ["--highpass", "elliptic:4:1.5", "--lowpass", "bessel:1:90", "--separator", "butterworth:12:60"], 2000),
]


@pytest.mark.parametrize("keywords, options, rate", CHAINS)
def test_response_equals_kdr_align_response(keywords, options, rate, kdr_align):
    table = subprocess.run([kdr_align, "--response", "--rate", str(rate), *options], check=True,
                           capture_output=True, text=True).stdout.split("\n")[1:]
    rows = np.array([[float(v) for v in line.split()] for line in table if line.strip()])
    assert len(rows) >= 4
    gain, delay = zentrel.response(zentrel.Settings(**keywords), rate, rows[:, 0])
    assert gain.shape == delay.shape == (len(rows),)
    # The table prints three decimals.
    np.testing.assert_allclose(gain, rows[:, 1], atol=0.0005 + 1e-12)
    np.testing.assert_allclose(delay, rows[:, 2], atol=0.0005 + 1e-12)


@pytest.mark.parametrize("keywords, options, rate", CHAINS)
def test_chain_sections_give_the_response(keywords, options, rate):
    settings = zentrel.Settings(**keywords)
    stages = zentrel.chain(settings, rate)
    freqs = np.geomspace(0.5, rate / 2.5, 40).reshape(4, 10)
    gain, _ = zentrel.response(settings, rate, freqs)
    assert gain.shape == (4, 10)
    total = np.ones(freqs.size, dtype=complex)
    for stage in stages:
        assert stage["sos"].ndim == 2 and stage["sos"].shape[1] == 6
        assert stage["fs"] == 2 * rate
        _, h = signal.sosfreqz(stage["sos"], worN=freqs.ravel(), fs=stage["fs"])
        total *= h
    np.testing.assert_allclose(20 * np.log10(np.abs(total)), gain.ravel(), atol=1e-9)


def test_chain_lists_the_stages_in_running_order():
    stages = zentrel.chain(zentrel.Settings(preset=None, highpass=("butterworth", 1, 0.4),
                                            separator=("bessel", 4, 200), headstage="vlsi", breakout=True), 1000)
    assert [(s["stage"], s["kind"], s["type"], s["poles"], s["corner"]) for s in stages] == [
        ("Preamp lowpass", "lowpass", "butterworth", 4, 170.0),
        ("Separator lowpass", "lowpass", "bessel", 4, 200.0),
        ("Headstage highpass", "highpass", None, 1, 0.8),
        ("Breakout board highpass", "highpass", None, 1, 0.72),
        ("Preamp highpass", "highpass", "butterworth", 1, 0.4),
    ]
    assert [len(s["sos"]) for s in stages] == [2, 2, 1, 1, 1]
    assert stages[-1]["coefficient"] == pytest.approx(1 / (2 * np.pi * 0.4 / 2000 + 1), rel=1e-15)


@pytest.mark.parametrize("freqs", [[0.0], [-3.0], [np.nan], [np.inf]])
def test_frequencies_must_be_positive_and_finite(freqs):
    with pytest.raises(ValueError, match="above 0"):
        zentrel.response(zentrel.Settings(), 1000, freqs)


def test_settings_the_rate_cannot_build_raise_the_chain_message():
    with pytest.raises(ValueError, match="preamp lowpass filter definition"):
        zentrel.response(zentrel.Settings(), 100, [1.0])
    with pytest.raises(ValueError, match="preamp lowpass filter definition"):
        zentrel.chain(zentrel.Settings(), 100)
