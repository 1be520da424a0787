// zentrel.response and zentrel.chain: what the modelled chain does to each
// frequency, and its stages with their second-order sections.
#include "python/PyModule.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>
#include <pybind11/numpy.h>

#include "convert/ConversionRecord.h"
#include "filters/ChainResponse.h"
#include "filters/FilterIPP.h"
#include "filters/MessageSink.h"
#include "python/PySettings.h"

namespace py = pybind11;

namespace zentrel::python {

namespace {

// Holds the text of the latest message only, so that Chain can raise it as a ValueError after
// Configure has failed.
class KeptMessage : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { text_ = text; }
  std::string text_;
};

// Turns freqs into a flat run of doubles, checks every value, then evaluates the built chain once
// for each. Gain and delay come from the same ChainPoint and go to the same flat index.
py::tuple Response(const Settings& settings, std::int32_t rate, const py::object& freqs) {
  CheckRate(rate);
  const py::module_ numpy = py::module_::import("numpy");
  // Accepts lists, integer arrays and strided views alike, and gives C-ordered float64. A single
  // number becomes an array of one element, so its results have shape (1,).
  const py::array_t<double, py::array::c_style> f =
      numpy.attr("ascontiguousarray")(freqs, py::arg("dtype") = numpy.attr("float64"));
  ChainResponse response;
  std::string error;
  if (!response.Build(settings.profile.Filters(), rate, error)) throw py::value_error(error);
  // All three arrays are C-ordered with this shape, which is why one flat index addresses the same
  // element in each, whatever the number of dimensions.
  const std::vector<py::ssize_t> shape(f.shape(), f.shape() + f.ndim());
  py::array_t<double, py::array::c_style> gain(shape);
  py::array_t<double, py::array::c_style> delay(shape);
  const double* in = f.data();
  // A pass of its own ahead of the calculation: the exception and its repr need the GIL, which the
  // second loop gives up. NaN and infinity fail the first test, 0 and negative values the second.
  for (py::ssize_t i = 0; i < f.size(); ++i) {
    if (!std::isfinite(in[i]) || in[i] <= 0.0) {
      throw py::value_error("frequencies must be finite and above 0 Hz, not " + py::repr(py::float_(in[i])).cast<std::string>());
    }
  }
  // The raw pointers are fetched while the GIL is held; the loop then works on plain memory.
  double* g = gain.mutable_data();
  double* d = delay.mutable_data();
  {
    py::gil_scoped_release free;
    for (py::ssize_t i = 0; i < f.size(); ++i) {
      const ChainPoint point = response.At(in[i]);
      g[i] = point.gainDb;
      d[i] = point.groupDelayMs;
    }
  }
  return py::make_tuple(gain, delay);
}

// Configures a chain as for an alignment at this rate, takes its stages in JSON form and copies
// them field by field into Python dicts.
py::list Chain(const Settings& settings, std::int32_t rate) {
  CheckRate(rate);
  FilterSettings filters = settings.profile.Filters();
  // The rate comes from the caller and not from the profile, so it is put into the filter settings
  // here, together with the oversampling that ChainResponse uses.
  filters.slowRate = rate;
  filters.oversampling = ChainResponse::kOversampling;
  FilterIPP chain;
  KeptMessage message;
  // Configure tells of failure by a non-zero result and sends the reason to the sink.
  if (chain.Configure(filters, message) != 0) throw py::value_error(message.text_);
  const nlohmann::ordered_json stages = ChainStagesJson(chain, filters);
  const py::module_ numpy = py::module_::import("numpy");
  py::list list;
  for (const auto& stage : stages) {
    py::dict entry;
    entry["stage"] = stage["stage"].get<std::string>();
    entry["kind"] = stage["kind"].get<std::string>();
    // Both branches are wrapped as py::object because the conditional needs one common type. A
    // stage without a type gets None, so the key is there in every dict.
    entry["type"] = stage.contains("type") ? py::object(py::str(stage["type"].get<std::string>())) : py::object(py::none());
    entry["poles"] = stage["poles"].get<int>();
    entry["corner"] = stage["cornerHz"].get<double>();
    // Unlike type, this key is left out where the stage has no coefficient; callers must test for
    // it.
    if (stage.contains("coefficient")) entry["coefficient"] = stage["coefficient"].get<double>();
    const auto& rows = stage["sos"];
    py::array_t<double> sos(std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows.size()), 6});
    // The view does not check indices; the loops stay inside because they run to the same
    // rows.size() and 6 that gave the array its shape.
    auto view = sos.mutable_unchecked<2>();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < 6; ++c) view(static_cast<py::ssize_t>(r), static_cast<py::ssize_t>(c)) = rows[r][c].get<double>();
    }
    entry["sos"] = sos;
    // The coefficients belong to the oversampled rate, not to the channel's: with an oversampling
    // of 2, a rate of 1000 Hz gives 2000.0.
    entry["fs"] = static_cast<double>(rate) * ChainResponse::kOversampling;
    list.append(entry);
  }
  return list;
}

}  // namespace

void BindResponse(py::module_& module) {
  module.def("response", &Response, py::arg("settings"), py::arg("rate"), py::arg("freqs"), R"doc(
The recording chain's gain and delay at the given frequencies.

settings  zentrel.Settings.
rate      the slow channels' sampling rate in Hz (the model runs at 2 x rate).
freqs     frequencies in Hz, finite and above 0, any shape.

Returns (gain_db, delay_ms): float64 arrays of the shape of freqs, the hardware's
gain in dB and group delay in milliseconds, the numbers kdr-align --response
prints. ValueError with kdr-align's message when the chain cannot be built at
that rate, or for a frequency that is not finite and above 0.
)doc");
  module.def("chain", &Chain, py::arg("settings"), py::arg("rate"), R"doc(
The stages of the modelled chain in the order the alignment runs them, as the
conversion record lists them: a list of dicts with

stage        "Preamp lowpass", "Separator lowpass", "Headstage highpass",
             "Breakout board highpass" or "Preamp highpass"
kind         "lowpass" or "highpass"
type         "butterworth", "bessel", "elliptic", or None for the RC couplings
poles        number of poles
corner       corner frequency in Hz
coefficient  c of a one-pole stage (only there)
sos          float64 array (sections, 6): rows b0 b1 b2 a0 a1 a2 at the model's
             rate, for scipy.signal.sosfreqz(sos, fs=fs) and sosfilt
fs           the model's rate in Hz, 2 x rate

ValueError with kdr-align's message when the chain cannot be built at that rate.
)doc");
}

}  // namespace zentrel::python
