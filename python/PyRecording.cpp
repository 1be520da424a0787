// zentrel.read and zentrel.convert: KDR recordings read into numpy arrays, and
// converted as kdr-align converts one file.
#include "python/PyModule.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "convert/ConversionFeedback.h"
#include "convert/ConversionMessages.h"
#include "convert/Converter.h"
#include "convert/SlowChannelReader.h"
#include "convert/SlowRateRules.h"
#include "python/PySettings.h"

namespace py = pybind11;

namespace zentrel::python {

namespace {

// One slow channel as read: the samples in a numpy array that owns them.
struct Channel {
  std::int32_t number = 0;  // as users number channels, from 1
  std::string name;
  std::int32_t rate = 0;
  // Counted in ticks, not samples: the start property divides it by clockRate, so 80000 ticks on a
  // 40000 Hz clock give 2.0 s.
  std::uint32_t firstTimestamp = 0;
  std::int32_t clockRate = 0;
  // A reference to a Python object, so a Channel may be copied or destroyed only while the GIL is
  // held.
  py::array samples;
};

// Reads the whole file into C++ vectors first, then hands each vector to numpy. Any failure
// becomes an exception of error_type whose text is the path, a colon and the reader's message, so
// no partial list reaches Python.
py::list Read(const std::string& path, const py::handle& error_type) {
  std::vector<SlowChannelSamples> channels;
  std::string error;
  bool read = false;
  {
    // Other Python threads run during the file work. Nothing in this scope may touch a Python
    // object; the scope ends before the error is raised, because PyErr_SetString needs the GIL
    // again.
    py::gil_scoped_release free;
    read = ReadSlowChannels(path, channels, error);
  }
  if (!read) {
    PyErr_SetString(error_type.ptr(), (path + ": " + error).c_str());
    throw py::error_already_set();
  }
  py::list list;
  // Taken by non-const reference because the samples are moved out of each entry; the other fields
  // are still read from it afterwards.
  for (SlowChannelSamples& c : channels) {
    // The array keeps the vector alive instead of copying it.
    auto* kept = new std::vector<std::int16_t>(std::move(c.samples));
    // The capsule owns the vector from here on: its deleter runs when the last array that refers
    // to it is gone, which may be long after the list itself was dropped.
    py::capsule owner(kept, [](void* p) { delete static_cast<std::vector<std::int16_t>*>(p); });
    // Naming the capsule as the array's base makes numpy use the vector's memory in place; without
    // a base pybind11 would copy the samples. The vector must therefore never be resized once it
    // is wrapped.
    py::array_t<std::int16_t> samples(static_cast<py::ssize_t>(kept->size()), kept->data(), owner);
    // The reader counts channels from 0 and Python users from 1, so the file's channel 0 is given
    // as number 1.
    list.append(Channel{c.channel + 1, c.name, c.rate, c.firstTimestamp, c.clockRate, samples});
  }
  return list;
}

// A conversion's feedback in Python: the progress goes to the callable, each
// report is a point where Ctrl+C (or an error in the callable) stops the run, and
// the messages are kept for the error or the warnings.
class PythonFeedback : public ConversionFeedback {
 public:
  // Built with the GIL held, since it keeps a reference to the callable. The flag stays the
  // caller's and must outlive this object; Convert gives the same flag to the converter, which is
  // how a Python error ends the run.
  PythonFeedback(py::object progress, std::atomic<bool>& stop) : progress_(std::move(progress)), stop_(stop) {}

  // Touches only C++ strings, so it needs no GIL and may be called while Convert has released it.
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetStatus(const std::string&) override {}
  void SetProgress(int position) override { Report(position); }
  // Passes -1, which lies outside the progress range: signals are checked but the callable is not
  // called.
  void PumpMessages() override { Report(-1); }

  std::vector<std::string> messages;
  // The Python error that stopped the run, if any.
  std::optional<py::error_already_set> raised;

 private:
  // Takes the GIL back for a moment, lets Python handle pending signals, then calls the callable.
  // An exception is not thrown through the converter: it is stored in raised and the stop flag is
  // set, and Convert throws it once the converter has returned.
  void Report(int position) {
    // After the first error no more Python code runs, so a later report cannot replace the stored
    // exception.
    if (stop_.load()) return;
    py::gil_scoped_acquire hold;
    try {
      // Runs Python's own signal handlers, and Ctrl+C comes out as KeyboardInterrupt. Python runs
      // them only in its main thread; in another thread the call returns 0 and nothing is raised.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      // Position 37 is passed on as 0.37; a position above 100 is held at 1.0.
      if (position >= 0 && !progress_.is_none()) progress_(std::clamp(position, 0, 100) / 100.0);
    } catch (py::error_already_set& e) {
      raised.emplace(std::move(e));
      stop_ = true;
    }
  }

  py::object progress_;
  std::atomic<bool>& stop_;
};

// The listed channels (from 0) selected, as kdr-align --channels selects them; the
// notes about channels it cannot align go to the warnings and the record.
void SelectChannels(Converter& converter, const std::vector<std::int32_t>& channels, ConversionFeedback& feedback) {
  // Headers indexed by channel number, nullptr where the file has none. With two headers for one
  // channel the first one counts.
  std::array<const SlowChannelHeader*, ConversionState::kChannels> headers{};
  for (const SlowChannelHeader& header : converter.Headers().slowHeaders) {
    if (ConversionState::IsChannelNumber(header.channel()) && !headers[static_cast<std::size_t>(header.channel())]) {
      headers[static_cast<std::size_t>(header.channel())] = &header;
    }
  }
  ConversionState& state = converter.State();
  // Clears the selection already there, so that the listed channels alone remain. An empty list
  // selects nothing.
  state.selected.fill(false);
  for (const std::int32_t channel : channels) {
    // The list must hold only numbers from 0 to kChannels - 1, because they index the table
    // directly. The notes add 1: for channel 4 the text says "channel 5".
    const SlowChannelHeader* header = headers[static_cast<std::size_t>(channel)];
    std::string note;
    if (header == nullptr) {
      note = text::FormatMessage("channel %d is not a slow channel of this file; ignored.", channel + 1);
    } else if (!IsAlignedRate(header->freq())) {
      note = text::FormatMessage("channel %d runs at %d Hz, outside %d to %d Hz; it is copied unchanged.", channel + 1,
                                 header->freq(), kLowestAlignedRate, kHighestAlignedRate);
    }
    if (!note.empty()) {
      // Kept in the feedback's messages, which Convert turns into warnings if the conversion
      // succeeds; the next call gives the same note to the converter.
      feedback.ShowMessage(note);
      converter.AddFileWarning(note);
    }
    if (header != nullptr) state.selected[static_cast<std::size_t>(channel)] = true;
  }
}

// Sets the converter up with the GIL held, loads and converts with it released, then sorts the
// outcome in a fixed order: a stored Python exception first, a failed conversion next, and only
// then the warnings and the output's path.
std::string Convert(const std::string& input, const std::optional<std::string>& output, const Settings& settings,
                    bool record, const py::object& progress, const py::handle& error_type) {
  // The order of these three declarations matters: feedback refers to the flag, and converter to
  // both, so they must be destroyed in the reverse order.
  std::atomic<bool> stop{false};
  PythonFeedback feedback(progress, stop);
  Converter converter(feedback);
  converter.Settings() = settings.profile.Filters();
  converter.SettingsChanged();
  converter.SetStopRequest(&stop);
  if (record) converter.SetRecord(RecordRequest{"zentrel (Python)", settings.profile});
  // Stays -1 when the file cannot be loaded, so a failed load and a failed conversion share one
  // error path below.
  int result = -1;
  {
    py::gil_scoped_release free;
    // Loading comes first because SelectChannels reads the file's headers. Without a channel list
    // in the settings, the converter's own selection is left alone.
    if (converter.LoadFile(input) == 0) {
      converter.SetOutputPath(output);
      if (settings.profile.channels) SelectChannels(converter, *settings.profile.channels, feedback);
      result = converter.ConvertFile(true);
    }
  }
  // Looked at before result, so that the caller sees KeyboardInterrupt or the callable's own
  // exception and not a ConversionError.
  if (feedback.raised) {
    // Ctrl+C or an error of the progress callable stopped the run: no output.
    throw std::move(*feedback.raised);
  }
  if (result != 0) {
    // The last message is used, because notes from SelectChannels may stand before the one that
    // tells of the failure.
    const std::string message = feedback.messages.empty() ? std::string("the conversion failed") : feedback.messages.back();
    PyErr_SetString(error_type.ptr(), (input + ": " + message).c_str());
    throw py::error_already_set();
  }
  const py::module_ warnings = py::module_::import("warnings");
  for (const std::string& message : feedback.messages) {
    // If the caller's filters turn warnings into errors, this call throws and the path is not
    // returned, although the conversion has already finished.
    warnings.attr("warn")(input + ": " + message, py::module_::import("builtins").attr("RuntimeWarning"), 2);
  }
  return converter.OutputPath();
}

}  // namespace

// BindSettings must have run on the module before this: the default Settings{} of convert is
// turned into a Python object while the function is being defined, which fails for an unregistered
// type.
void BindRecording(py::module_& module) {
  // The lambdas below capture this object by value, so each function holds its own reference to
  // the exception type.
  const py::object error_type = py::exception<std::runtime_error>(module, "ConversionError", PyExc_RuntimeError);
  error_type.attr("__doc__") =
      "A recording that cannot be read or converted; str(error) is the input's path and kdr-align's message.";

  py::class_<Channel>(module, "Channel", "One slow channel of a recording, as zentrel.read gives it.")
      .def_readonly("number", &Channel::number,
                    "The channel's number as the window and kdr-align show it: the file's number + 1.")
      .def_readonly("name", &Channel::name, "The name in the channel's header.")
      .def_readonly("rate", &Channel::rate, "Samples a second (Hz).")
      .def_readonly("first_timestamp", &Channel::firstTimestamp,
                    "Time of the first sample in ticks of the file's clock (clock_rate ticks a second).")
      .def_readonly("clock_rate", &Channel::clockRate, "The file's timestamp clock in ticks a second (Hz).")
      .def_property_readonly("start", [](const Channel& c) { return static_cast<double>(c.firstTimestamp) / c.clockRate; },
                             "Time of the first sample in seconds.")
      .def_readonly("samples", &Channel::samples,
                    "int16 array (n,): the samples in recorded counts, gaps between blocks filled with zeros, "
                    "as a conversion gathers them.")
      .def("__repr__", [](const Channel& c) {
        // For example <zentrel.Channel 1 'FP01', 1000 Hz, 5000 samples>.
        return "<zentrel.Channel " + std::to_string(c.number) + " '" + c.name + "', " + std::to_string(c.rate) + " Hz, " +
               std::to_string(py::len(c.samples)) + " samples>";
      });

  module.def(
      "read", [error_type](const py::object& path) { return Read(PathFrom(path), error_type); }, py::arg("path"), R"doc(
Reads the slow channels of a KDR recording.

Returns a list of zentrel.Channel, one for every slow channel with samples, in
the order of the file's headers: number (from 1, as kdr-align counts), name, rate
(Hz), first_timestamp (clock ticks), clock_rate (Hz), start (s) and samples, an
int16 array (n,) with the gaps between blocks filled with zeros exactly as a
conversion gathers them. Channels whose rate does not divide the file's clock
(which no conversion aligns) are left out. Raises zentrel.ConversionError with
kdr-align's message for a file it cannot read or would refuse.
)doc");

  module.def(
      "convert",
      [error_type](const py::object& input, const py::object& output, const Settings& settings, bool record,
                   const py::object& progress) {
        // None becomes an empty optional, which leaves the choice of the name to the converter;
        // anything else must be a path.
        const std::optional<std::string> outputPath =
            output.is_none() ? std::nullopt : std::optional<std::string>(PathFrom(output));
        return Convert(PathFrom(input), outputPath, settings, record, progress, error_type);
      },
      py::arg("input"), py::arg("output") = py::none(), py::arg("settings") = Settings{}, py::arg("record") = true,
      py::arg("progress") = py::none(), R"doc(
Converts one KDR recording as kdr-align does: the chosen slow channels aligned,
every other block copied.

input     the recording's path.
output    the output's path; None: the input's name with "-aligned.kdr" in place
          of its ".kdr" ending (after a name without one), beside it.
settings  zentrel.Settings (its channels choose the channels; None: every slow
          channel of at most 2000 Hz).
record    also write the record (NAME-aligned.json) beside the output.
progress  None, or a callable taking the fraction done (0.0 to 1.0); it is called
          from the thread that called convert.

Returns the output's path. Messages about channels that are not aligned come as
RuntimeWarning. Raises zentrel.ConversionError with kdr-align's message when the
conversion fails. Ctrl+C (KeyboardInterrupt), or an exception raised by progress,
stops the conversion at its next safe point and leaves no output; the exception
then propagates. The GIL is released while the conversion works.
)doc");
}

}  // namespace zentrel::python
