// Settings built from Python values by way of the profile's JSON form, so that every
// value is checked, and named in its message, exactly as kdr-align checks a profile.
#include "python/PySettings.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "filters/PreampPresets.h"
#include "python/PyModule.h"

namespace py = pybind11;

namespace zentrel::python {

namespace {

using Json = nlohmann::ordered_json;

// The lambda takes unsigned char because std::tolower is undefined for a negative value, which a
// plain char holding a byte of 0x80 or more can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A Python value as JSON, for the profile's checks to judge. Texts are taken in
// lower case, as kdr-align takes its option values.
Json ToJson(py::handle value, const std::string& key) {
  // None becomes a JSON null rather than an error here, so whether a setting may be null is left
  // to ProfileFromJson.
  if (value.is_none()) return nullptr;
  // This test has to come before the integer branch: Python's bool is a kind of int and passes
  // PyIndex_Check, so True would otherwise arrive as the number 1.
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
  if (py::isinstance<py::str>(value)) return Lower(value.cast<std::string>());
  if (py::isinstance<py::float_>(value)) return value.cast<double>();
  // Asking for __index__ instead of the exact int type also lets in integer objects of other
  // libraries, such as NumPy's. Floats are already handled above and stay doubles, so 4.0 reaches
  // the profile's checks as 4.0 and not as 4.
  if (PyIndex_Check(value.ptr())) {
    // PyNumber_Index returns a new reference, so it is stolen and not borrowed; borrowing would
    // leak one count on each call. A null result means that __index__ raised, and that Python
    // exception is passed on unchanged.
    const py::int_ whole = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!whole) throw py::error_already_set();
    const long long number = PyLong_AsLongLong(whole.ptr());
    // -1 is both a legal value and the error mark, so only a pending Python error tells them
    // apart: -1 goes through, 2**63 does not. The pending OverflowError is cleared first because
    // the ValueError thrown next takes its place.
    if (number == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      throw py::value_error("'" + key + "' is out of range");
    }
    return number;
  }
  if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
    Json list = Json::array();
    // Items are converted with the list's own key, so a wrong item in channels is reported under
    // 'channels', without its position.
    for (py::handle item : value) list.push_back(ToJson(item, key));
    return list;
  }
  throw py::type_error("'" + key + "' must be a number, a text or a list, not " +
                       std::string(py::str(value.get_type().attr("__name__"))));
}

// Either throws ValueError with the profile's message or returns an optional that holds a value,
// which is why Make dereferences the result without testing it.
std::optional<SettingsProfile> Parse(const Json& json) {
  std::string error;
  std::optional<SettingsProfile> profile = ProfileFromJson(json, error);
  if (!profile) throw py::value_error(error);
  return profile;
}

// A filter tuple (type, poles, corner in Hz) as the profile's filter object. A
// preamplifier filter may be ("none",) or "none" alone: it keeps the poles and the
// corner it had, as kdr-align's --highpass none does.
Json FilterJson(py::handle value, const std::string& key, const Json& before) {
  // Only the type changes in this form. With a filter of 2 poles at 0.77 Hz before, ("none",)
  // gives type none, 2 poles, 0.77 Hz. A list of one item is not taken here and fails the length
  // test below.
  if (py::isinstance<py::str>(value) || (py::isinstance<py::tuple>(value) && py::len(value) == 1)) {
    const py::handle type = py::isinstance<py::str>(value) ? value : value[py::int_(0)];
    Json filter = before;
    filter["type"] = ToJson(type, key + ".type");
    return filter;
  }
  // The type is tested before the length because py::len throws for an object without one: a plain
  // 170.0 must get the message below, not Python's complaint about len().
  if (!(py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) || py::len(value) != 3) {
    throw py::value_error("'" + key + "' must be a tuple (type, poles, corner in Hz) such as (\"butterworth\", 4, 170.0), not " +
                          std::string(py::repr(value)));
  }
  const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
  // Starting from the earlier object keeps the members it has besides the three set here. The
  // dotted keys go into ToJson's messages, so a dict given as poles is reported as
  // 'preamp.highpass.poles'.
  Json filter = before;
  filter["type"] = ToJson(items[0], key + ".type");
  filter["poles"] = ToJson(items[1], key + ".poles");
  filter["cornerHz"] = ToJson(items[2], key + ".cornerHz");
  return filter;
}

// Builds the profile in up to two passes through Parse: first everything but highpass and lowpass,
// then, if either is given, those two on top of the filters the first pass settled. The parameters
// are bound by position, so their order must match the py::arg list in BindSettings.
Settings Make(py::object preset, py::object highpass, py::object lowpass, py::object separator, py::object headstage,
              py::object breakout, py::object channels, py::object method) {
  // The default profile supplies a value for each key that the arguments leave alone, such as
  // separator and channels when they are None.
  Json json = ProfileJson(SettingsProfile{});
  if (preset.is_none()) {
    // With the preset reset, ProfileJson describes the preamplifier by its arbitrary filters; only
    // that part of the second profile is taken over.
    SettingsProfile arbitrary;
    arbitrary.preset.reset();
    json["preamp"] = ProfileJson(arbitrary)["preamp"];
  } else {
    // The whole preamp object is replaced, so it holds the preset alone and nothing of the default
    // profile's preamplifier.
    json["preamp"] = Json{{"preset", ToJson(preset, "preamp.preset")}};
  }
  json["headstage"] = ToJson(headstage, "headstage");
  json["breakout"] = ToJson(breakout, "breakout");
  if (!separator.is_none()) {
    // FilterJson would accept a bare text as a type alone, and the separator would then be
    // switched on with poles and a corner nobody gave, so a text is refused first.
    if (py::isinstance<py::str>(separator)) {
      throw py::value_error("'separator' must be a tuple (type, poles, corner in Hz) such as (\"bessel\", 4, 200.0), not " +
                            std::string(py::repr(separator)));
    }
    json["separator"] = FilterJson(separator, "separator", json["separator"]);
    // Giving a filter is what switches the separator on; the argument has no flag of its own.
    json["separator"]["enabled"] = true;
  }
  if (!channels.is_none()) json["channels"] = ToJson(channels, "channels");
  json["method"] = ToJson(method, "method");
  // Parsing here, before highpass and lowpass are looked at, gives MakeArbitrary a checked
  // profile. It also means that a bad preset or headstage is reported ahead of a bad filter.
  SettingsProfile profile = *Parse(json);
  if (!highpass.is_none() || !lowpass.is_none()) {
    // Filters given in place of the preamplifier's: the preset becomes the
    // arbitrary filters it stands for, and the given ones replace its own.
    profile.MakeArbitrary();
    // The JSON is written anew from the changed profile, so that preamp now has the highpass and
    // lowpass objects FilterJson starts from. Given only a highpass, the preset's lowpass
    // therefore stays.
    json = ProfileJson(profile);
    if (!highpass.is_none()) json["preamp"]["highpass"] = FilterJson(highpass, "preamp.highpass", json["preamp"]["highpass"]);
    if (!lowpass.is_none()) json["preamp"]["lowpass"] = FilterJson(lowpass, "preamp.lowpass", json["preamp"]["lowpass"]);
    // The filters just put in are checked only by this second parse.
    profile = *Parse(json);
  }
  return Settings{profile};
}

// The same shape the constructor takes for a filter, so a tuple read from one Settings can be
// passed to another.
py::tuple FilterTuple(FilterType type, std::int32_t poles, double cornerHz) {
  return py::make_tuple(ProfileTypeName(type), poles, cornerHz);
}

// Writes the settings as a constructor call. The separator, channels and method appear only when
// they differ from the constructor's defaults, so preset 0 with none of these reads
// zentrel.Settings(preset=0, headstage='dc', breakout=False).
std::string Repr(const Settings& s) {
  const SettingsProfile& p = s.profile;
  std::string text = "zentrel.Settings(";
  if (p.preset) {
    text += "preset=" + std::to_string(*p.preset);
  } else {
    text += "preset=None, highpass=" + std::string(py::repr(FilterTuple(p.highpass.type, p.highpass.poles, p.highpass.cornerHz))) +
            ", lowpass=" + std::string(py::repr(FilterTuple(p.lowpass.type, p.lowpass.poles, p.lowpass.cornerHz)));
  }
  if (p.separator.enabled) {
    text += ", separator=" + std::string(py::repr(FilterTuple(p.separator.type, p.separator.poles, p.separator.cornerHz)));
  }
  text += std::string(", headstage='") + ProfileHeadstageName(p.headstage) + "', breakout=" + (p.breakout ? "True" : "False");
  if (p.channels) {
    py::list numbers;
    // The profile counts channels from 0 and Python from 1: stored 0 and 4 are shown as [1, 5].
    for (std::int32_t c : *p.channels) numbers.append(c + 1);
    text += ", channels=" + std::string(py::repr(numbers));
  }
  if (p.method != AlignmentMethod::Reverse) text += std::string(", method='") + ProfileMethodName(p.method) + "'";
  return text + ")";
}

}  // namespace

// The properties are read-only, so a script changes a setting by building a new object. Two
// objects are equal when their profiles give the same text.
void BindSettings(py::module_& module) {
  py::class_<Settings>(module, "Settings", R"doc(
The recording hardware the alignment models, as a settings profile.

Settings(preset=0, highpass=None, lowpass=None, separator=None, headstage="dc",
         breakout=False, channels=None, method="reverse")

preset     position 0..11 of the preamplifier preset (see zentrel.PRESETS), or
           None for the arbitrary filters highpass and lowpass.
highpass   the preamplifier highpass as (type, poles, corner in Hz), type "none",
lowpass    "butterworth", "bessel" or "elliptic", poles 1, 2 or 4; it replaces
           the preset's (the preset's other filter stays). "none" alone turns the
           filter off. None keeps the preset's (or, with preset=None, the
           default Butterworth 2-pole 0.77 Hz highpass and 4-pole 170 Hz lowpass).
separator  the separator lowpass as (type, poles 2..12 even, corner in Hz), or
           None for none.
headstage  "dc", "ac" (0.3 Hz coupling) or "vlsi" (0.8 Hz coupling).
breakout   whether the AC-coupled breakout board's 0.72 Hz highpass is there.
channels   slow channels a conversion aligns, as the window and kdr-align number
           them (from 1: a file's channel number + 1), or None for every slow
           channel of at most 2000 Hz.
method     how align and convert align: "reverse" (the chain run backwards, which
           applies its gain a second time) or "phase" (the chain's phase alone
           cancelled, the recorded amplitude kept at every frequency).

Invalid values raise ValueError with the message kdr-align gives for them.
)doc")
      .def(py::init(&Make), py::arg("preset") = 0, py::arg("highpass") = py::none(), py::arg("lowpass") = py::none(),
           py::arg("separator") = py::none(), py::arg("headstage") = "dc", py::arg("breakout") = false,
           py::arg("channels") = py::none(), py::arg("method") = "reverse")
      .def_static(
          "load",
          [](const py::object& given) {
            const std::string path = PathFrom(given);
            std::string error;
            // The message in error does not have to name the file, as the path is put in front of
            // it below.
            std::optional<SettingsProfile> profile = ReadProfileFile(path, error);
            if (!profile) throw py::value_error(path + ": " + error);
            return Settings{*profile};
          },
          py::arg("path"),
          "Reads a settings profile (JSON, as kdr-align --save-settings and the window write it). "
          "ValueError with kdr-align's message when it cannot be read or is not a valid profile.")
      .def(
          "save",
          [](const Settings& s, const py::object& given) {
            const std::string path = PathFrom(given);
            std::string error;
            if (!WriteProfileFile(path, s.profile, error)) throw py::value_error(path + ": " + error);
          },
          py::arg("path"),
          "Writes the settings profile to path, byte for byte as kdr-align --save-settings writes the same "
          "settings; whole or not at all (an earlier file stays when it cannot be written: ValueError).")
      .def_property_readonly("preset", [](const Settings& s) -> py::object {
        // Both arms are wrapped as py::object because the conditional needs one common type.
        return s.profile.preset ? py::object(py::int_(*s.profile.preset)) : py::object(py::none());
      }, "Position 0..11 of the preamplifier preset, or None for arbitrary filters.")
      .def_property_readonly("highpass", [](const Settings& s) {
        // Filters() is asked instead of the profile's own highpass field, so that a preset reports
        // the filter it stands for.
        const FilterSettings f = s.profile.Filters();
        return FilterTuple(f.highpassType, f.highpassPoles, f.highpassFreq);
      }, "The preamplifier highpass in effect (preset or arbitrary): (type, poles, corner in Hz).")
      .def_property_readonly("lowpass", [](const Settings& s) {
        const FilterSettings f = s.profile.Filters();
        return FilterTuple(f.lowpassType, f.lowpassPoles, f.lowpassFreq);
      }, "The preamplifier lowpass in effect (preset or arbitrary): (type, poles, corner in Hz).")
      .def_property_readonly("separator", [](const Settings& s) -> py::object {
        // A separator that is switched off still has a type, poles and a corner in the profile;
        // enabled decides whether they are shown.
        const SeparatorFilter& f = s.profile.separator;
        return f.enabled ? py::object(FilterTuple(f.type, f.poles, f.cornerHz)) : py::object(py::none());
      }, "The separator lowpass (type, poles, corner in Hz), or None.")
      .def_property_readonly("headstage", [](const Settings& s) { return ProfileHeadstageName(s.profile.headstage); },
                             "\"dc\", \"ac\" or \"vlsi\".")
      .def_property_readonly("breakout", [](const Settings& s) { return s.profile.breakout; },
                             "Whether the breakout board's highpass is part of the chain.")
      .def_property_readonly("channels", [](const Settings& s) -> py::object {
        // None (the default choice) is kept apart from a list, even an empty one. The numbers are
        // raised by one as in Repr.
        if (!s.profile.channels) return py::none();
        py::list numbers;
        for (std::int32_t c : *s.profile.channels) numbers.append(c + 1);
        return numbers;
      }, "Channels to align, numbered from 1, or None for the default choice.")
      .def_property_readonly("method", [](const Settings& s) { return ProfileMethodName(s.profile.method); },
                             "\"reverse\" or \"phase\": how align and convert align the channels.")
      .def("__eq__", [](const Settings& a, const Settings& b) { return ProfileText(a.profile) == ProfileText(b.profile); })
      .def("__repr__", &Repr);

  // The labels keep the order of PreampPresets(), since a script reads a preset's number from its
  // position. The list is turned into a tuple so that scripts cannot alter it in place.
  py::list presets;
  for (const PreampPreset& preset : PreampPresets()) presets.append(preset.label);
  module.attr("PRESETS") = py::tuple(presets);
}

}  // namespace zentrel::python
