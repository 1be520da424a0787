"""zentrel.read and zentrel.convert on recordings from kdr-gen."""
import os
import signal
import subprocess

import numpy as np
import pytest
import zentrel


def test_read_gives_each_slow_channel_with_its_header(make_recording):
    path = make_recording("r.kdr", "--preset", "small", "--seed", "9", "--seconds", "2", "--fast-rate", "40000",
                          "--slow", "1:LFP a:1000", "--slow", "6:LFP b:1000", "--slow", "8:fast:40000")
    channels = zentrel.read(str(path))
    assert [(c.number, c.name, c.rate, c.clock_rate) for c in channels] == [
        (1, "LFP a", 1000, 40000), (6, "LFP b", 1000, 40000), (8, "fast", 40000, 40000)]
    for c in channels:
        assert c.samples.dtype == np.int16 and c.samples.ndim == 1
        assert c.start == c.first_timestamp / 40000
    assert abs(len(channels[0].samples) - 2000) < 100


def test_read_fills_gaps_with_zeros_as_the_conversion_does(make_recording):
    whole = zentrel.read(str(make_recording("a.kdr", "--preset", "small", "--seed", "3", "--channels", "2",
                                           "--block-samples", "100", "--seconds", "5")))
    gappy = zentrel.read(str(make_recording("b.kdr", "--preset", "small", "--seed", "3", "--channels", "2",
                                            "--block-samples", "100", "--seconds", "5",
                                            "--gap-probability", "0.3")))
    for full, holed in zip(whole, gappy):
        zeros = holed.samples == 0
        assert zeros.sum() > (full.samples == 0).sum() + 10
        assert holed.first_timestamp == full.first_timestamp


@pytest.mark.parametrize("fault, message", [
    ("missing", "Can't open KDR file!"),
    ("text", ""),
])
def test_read_and_convert_refuse_what_they_cannot_read(fault, message, tmp_path):
    path = tmp_path / "bad.kdr"
    if fault == "text":
        path.write_text("not a recording\n" * 10)
    for call in (lambda: zentrel.read(str(path)), lambda: zentrel.convert(str(path), record=False)):
        with pytest.raises(zentrel.ConversionError) as raised:
            call()
        assert str(raised.value).startswith(str(path) + ": ") and message in str(raised.value)
    assert not (tmp_path / "bad-aligned.kdr").exists()


@pytest.mark.parametrize("keywords, options", [
    ({}, []),
    ({"preset": 4, "headstage": "ac", "channels": [2, 3]}, ["--preset", "4", "--headstage", "ac", "--channels", "2,3"]),
])
def test_convert_writes_what_kdr_align_writes(keywords, options, make_recording, kdr_align, tmp_path):
    recording = make_recording("c.kdr", "--preset", "small", "--seed", "5", "--channels", "3", "--gap-probability", "0.1")
    fractions = []
    written = zentrel.convert(str(recording), settings=zentrel.Settings(**keywords), record=False,
                              progress=fractions.append)
    assert written == str(tmp_path / "c-aligned.kdr")
    theirs = tmp_path / "theirs.kdr"
    subprocess.run([kdr_align, "-q", "--no-record", *options, "-o", str(theirs), str(recording)], check=True)
    assert (tmp_path / "c-aligned.kdr").read_bytes() == theirs.read_bytes()
    assert fractions and fractions == sorted(fractions) and fractions[-1] == 1.0
    assert all(0.0 <= f <= 1.0 for f in fractions)
    assert not (tmp_path / "c-aligned.json").exists()


def test_convert_writes_its_record_and_says_what_it_passed_over(make_recording, tmp_path):
    recording = make_recording("d.kdr", "--preset", "small", "--seed", "6", "--channels", "2")
    out = tmp_path / "elsewhere.kdr"
    with pytest.warns(RuntimeWarning, match="channel 9 is not a slow channel"):
        assert zentrel.convert(str(recording), str(out), zentrel.Settings(channels=[1, 9])) == str(out)
    record = (tmp_path / "elsewhere.json").read_text()
    assert "zentrel (Python)" in record and "channel 9 is not a slow channel" in record


def interrupt_with_sigint(fraction):
    os.kill(os.getpid(), signal.SIGINT)


def raise_keyboard_interrupt(fraction):
    raise KeyboardInterrupt


def raise_value_error(fraction):
    if fraction > 0.05:
        raise ValueError("stop here")


@pytest.mark.parametrize("progress, expected", [
    (interrupt_with_sigint, KeyboardInterrupt),
    (raise_keyboard_interrupt, KeyboardInterrupt),
    (raise_value_error, ValueError),
])
def test_an_interrupted_conversion_leaves_no_output(progress, expected, make_recording, tmp_path):
    recording = make_recording("e.kdr", "--preset", "small", "--seed", "8", "--channels", "4", "--seconds", "20")
    with pytest.raises(expected):
        zentrel.convert(str(recording), progress=progress)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["e.kdr"]
    # The module still works afterwards.
    assert zentrel.convert(str(recording), record=False) == str(tmp_path / "e-aligned.kdr")
