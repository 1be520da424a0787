"""zentrel.Settings: the profile file it writes is kdr-align's byte for byte, and
invalid values are refused with kdr-align's message."""
import subprocess

import pytest
import zentrel

# Python keywords | the kdr-align options that say the same
SAME_SETTINGS = [
    ({}, []),
    ({"preset": 7, "headstage": "vlsi"}, ["--preset", "7", "--headstage", "vlsi"]),
    ({"preset": None, "highpass": ("bessel", 1, 0.4), "lowpass": ("elliptic", 2, 240)},
     ["--highpass", "bessel:1:0.4", "--lowpass", "elliptic:2:240"]),
    ({"preset": 3, "lowpass": ("butterworth", 4, 300.0)}, ["--preset", "3", "--lowpass", "butterworth:4:300"]),
    ({"highpass": "none", "separator": ("bessel", 8, 150.5), "breakout": True, "headstage": "AC"},
     ["--highpass", "none", "--separator", "bessel:8:150.5", "--breakout", "--headstage", "ac"]),
    ({"channels": [5, 1, 2, 3]}, ["--channels", "1-3,5"]),
    ({"preset": 6, "method": "phase"}, ["--preset", "6", "--method", "phase"]),
    ({"method": "reverse"}, ["--method", "reverse"]),
]


@pytest.mark.parametrize("keywords, options", SAME_SETTINGS)
def test_saved_profile_equals_kdr_align_save_settings(keywords, options, kdr_align, tmp_path):
    ours = tmp_path / "python.json"
    theirs = tmp_path / "kdr-align.json"
    zentrel.Settings(**keywords).save(str(ours))
    subprocess.run([kdr_align, "--save-settings", str(theirs), *options], check=True)
    assert ours.read_bytes() == theirs.read_bytes()
    assert zentrel.Settings.load(str(theirs)) == zentrel.Settings(**keywords)


def test_loaded_profile_saves_back_byte_for_byte(kdr_align, tmp_path):
    original = tmp_path / "a.json"
    subprocess.run([kdr_align, "--save-settings", str(original), "--preset", "2", "--no-record",
                    "--separator", "elliptic:4:90"], check=True)
    again = tmp_path / "b.json"
    zentrel.Settings.load(str(original)).save(str(again))
    assert again.read_bytes() == original.read_bytes()


def test_properties_give_the_filters_in_effect():
    s = zentrel.Settings(preset=None, highpass=("bessel", 2, 0.5), separator=("butterworth", 6, 250.0),
                         headstage="ac", breakout=True, channels=[3, 1])
    assert s.preset is None
    assert s.highpass == ("bessel", 2, 0.5)
    assert s.lowpass == ("butterworth", 4, 170.0)
    assert s.separator == ("butterworth", 6, 250.0)
    assert (s.headstage, s.breakout, s.channels) == ("ac", True, [1, 3])
    assert eval(repr(s), {"zentrel": zentrel}) == s
    assert zentrel.Settings().separator is None
    assert zentrel.Settings().method == "reverse"
    phase = zentrel.Settings(preset=4, method="phase")
    assert phase.method == "phase"
    assert "method='phase'" in repr(phase)
    assert eval(repr(phase), {"zentrel": zentrel}) == phase


# Python keywords | the same value in a profile file (JSON text of the key) | message
INVALID = [
    ({"highpass": ("butterworth", 3, 1.0)}, "'preamp.highpass.poles' must be 1, 2 or 4, not 3"),
    ({"lowpass": ("chebyshev", 4, 100.0)}, "'preamp.lowpass.type' must be"),
    ({"highpass": ("bessel", 2, 0.01)}, "'preamp.highpass.cornerHz' must be from 0.0249 Hz to below 2000 Hz, not 0.01"),
    ({"separator": ("bessel", 5, 100.0)}, "'separator.poles' must be 2, 4, 6, 8, 10 or 12, not 5"),
    ({"separator": ("none", 4, 100.0)}, "'separator.type' must be"),
    ({"preset": 12}, "'preamp.preset' must be a preset position from 0 to 11, not 12"),
    ({"headstage": "ground"}, "'headstage' must be \"dc\", \"ac\" or \"vlsi\", not \"ground\""),
    ({"channels": [0]}, "'channels' must hold channel numbers from 1 to 1024, not 0"),
    ({"channels": []}, "'channels' must be a list of channel numbers from 1 to 1024"),
    ({"breakout": 1}, "'breakout' must be true or false, not 1"),
    ({"lowpass": ("butterworth", 4)}, "'preamp.lowpass' must be a tuple (type, poles, corner in Hz)"),
    ({"separator": ("bessel", 4, 1e6)}, "'separator.cornerHz' must be above 0 Hz and below 2000 Hz, not 1e+06"),
    ({"method": "forward"}, "'method' must be \"reverse\" or \"phase\", not \"forward\""),
]


@pytest.mark.parametrize("keywords, message", INVALID)
def test_invalid_settings_raise_value_error_with_the_message(keywords, message):
    with pytest.raises(ValueError) as raised:
        zentrel.Settings(**keywords)
    assert message in str(raised.value)


@pytest.mark.parametrize("keywords, message", INVALID[:8])
def test_message_is_the_one_kdr_align_gives_for_the_same_profile(keywords, message, kdr_align, tmp_path):
    # The valid profile saved, then the same key given the invalid value in the file.
    import json
    path = tmp_path / "bad.json"
    zentrel.Settings(preset=None).save(str(path))
    profile = json.loads(path.read_text())
    key, value = next(iter(keywords.items()))
    if key in ("highpass", "lowpass"):
        profile["preamp"][key] = {"type": value[0], "poles": value[1], "cornerHz": value[2]}
    elif key == "separator":
        profile["separator"] = {"enabled": True, "type": value[0], "poles": value[1], "cornerHz": value[2]}
    elif key == "preset":
        profile["preamp"] = {"preset": value}
    else:
        profile[key] = value
    path.write_text(json.dumps(profile))
    done = subprocess.run([kdr_align, "--settings", str(path), "--save-settings", str(tmp_path / "x.json")],
                          capture_output=True, text=True)
    assert done.returncode != 0
    with pytest.raises(ValueError) as raised:
        zentrel.Settings(**keywords)
    assert str(raised.value) in done.stderr


def test_load_refuses_what_is_not_a_profile(tmp_path):
    path = tmp_path / "not.json"
    path.write_text("{\"format\": \"something else\"}")
    with pytest.raises(ValueError, match="not a settings profile"):
        zentrel.Settings.load(str(path))
    with pytest.raises(ValueError, match="can't open"):
        zentrel.Settings.load(str(tmp_path / "missing.json"))


def test_save_into_a_missing_folder_raises(tmp_path):
    with pytest.raises(ValueError):
        zentrel.Settings().save(str(tmp_path / "no" / "such" / "p.json"))
