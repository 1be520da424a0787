// zentrel.align: numpy arrays of channels through the conversion's alignment.
#include "python/PyModule.h"

#include <cmath>
#include <string>

#include <pybind11/numpy.h>

#include "convert/ArrayAlignment.h"
#include "python/PySettings.h"

namespace py = pybind11;

namespace zentrel::python {

namespace {

// Turns the Python jobs argument into the thread count handed to the row aligners. None becomes 0,
// which the check below keeps out of reach of callers, so a passed 0 is refused instead of meaning
// one thread per core.
int JobsFrom(const py::object& jobs) {
  if (jobs.is_none()) return 0;
  const int n = jobs.cast<int>();
  if (n < 1) throw py::value_error("jobs must be 1 or more, or None for one thread per core, not " + std::to_string(n));
  return n;
}

// The first NaN or infinity of a float64 array of rows, named for the user.
void RefuseNonFinite(const double* values, std::size_t rows, std::size_t length) {
  // Walks the buffer row by row, so it must be C-ordered with rows * length values. With 2 rows of
  // 5, index 8 is r = 1, i = 3 and is reported as "channel row 1, sample 3". The row is left out
  // when there is only one.
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t i = 0; i < length; ++i) {
      const double v = values[r * length + i];
      if (!std::isfinite(v)) {
        std::string where = "sample " + std::to_string(i);
        if (rows > 1) where = "channel row " + std::to_string(r) + ", " + where;
        throw py::value_error(std::string("samples must be finite, but ") + where + " is " +
                              (std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf")));
      }
    }
  }
}

// Checks every argument first, then takes the int16 or the float64 branch. Both put the result in
// a new array, because the input may still be the caller's own memory.
py::array Align(const py::object& samples, std::int32_t rate, const Settings& settings, const py::object& jobs) {
  CheckRate(rate);
  const int threads = JobsFrom(jobs);
  const py::module_ numpy = py::module_::import("numpy");
  const py::array given = numpy.attr("asarray")(samples);
  if (given.ndim() != 1 && given.ndim() != 2) {
    throw py::value_error("samples must have the shape (n,) or (channels, n), not " +
                          std::string(py::str(given.attr("shape"))));
  }
  const py::dtype type = given.dtype();
  // Kind and item size say nothing of byte order, so big-endian int16 or float64 passes here and
  // is brought to native order by ascontiguousarray below. A list of Python floats arrives as
  // float64 and is accepted, a list of Python ints is not int16 and is refused.
  const bool whole = type.kind() == 'i' && type.itemsize() == 2;
  const bool values = type.kind() == 'f' && type.itemsize() == 8;
  if (!whole && !values) {
    throw py::type_error("samples must be int16 (as recorded) or float64, not " + py::str(type.attr("name")).cast<std::string>() +
                         "; convert them with .astype(numpy.int16) or .astype(numpy.float64)");
  }
  // The last axis is always time: shape (2, 5) gives 2 rows of 5 samples, and shape (5,) gives 1
  // row of 5.
  const std::size_t rows = given.ndim() == 2 ? static_cast<std::size_t>(given.shape(0)) : 1;
  const std::size_t length = static_cast<std::size_t>(given.shape(given.ndim() - 1));
  if (length > kMostAlignedSamples) {
    throw py::value_error("a channel of " + std::to_string(length) + " samples is longer than the " +
                          std::to_string(kMostAlignedSamples) + " samples a channel can have");
  }
  // A local copy, taken while the GIL is held, so the alignment doesn't read the Python-owned
  // settings once other threads may run.
  const FilterSettings filters = settings.profile.Filters();
  std::string error;
  bool done = false;
  if (whole) {
    // The rows as they are when C-ordered in the machine's byte order, else a copy;
    // the aligned samples go into a new array of the same shape.
    const py::array_t<std::int16_t, py::array::c_style> in =
        numpy.attr("ascontiguousarray")(given, py::arg("dtype") = numpy.attr("int16"));
    py::array_t<std::int16_t, py::array::c_style> out(std::vector<py::ssize_t>(in.shape(), in.shape() + in.ndim()));
    // Fetch both pointers before the GIL is released, since this goes through the Python array
    // objects. Those objects stay in scope and keep the buffers alive during the alignment.
    const std::int16_t* from = in.data();
    std::int16_t* to = out.mutable_data();
    {
      // No Python object may be touched inside this block. It closes before the throw and the
      // return, so the GIL is held again when the arrays are released or handed back.
      py::gil_scoped_release free;
      done = AlignSampleRows(filters, rate, from, to, rows, length, threads, error);
    }
    if (!done) throw py::value_error(error);
    return out;
  }
  const py::array_t<double, py::array::c_style> in =
      numpy.attr("ascontiguousarray")(given, py::arg("dtype") = numpy.attr("float64"));
  // Only this branch needs the check, as int16 can't hold NaN or infinity. It runs on the
  // converted array because it relies on contiguous rows in native byte order.
  RefuseNonFinite(in.data(), rows, length);
  py::array_t<double, py::array::c_style> out(given.request().shape);
  const double* from = in.data();
  double* to = out.mutable_data();
  {
    py::gil_scoped_release free;
    done = AlignValueRows(filters, rate, from, to, rows, length, threads, error);
  }
  if (!done) throw py::value_error(error);
  return out;
}

}  // namespace

// os.fspath raises TypeError itself for objects that aren't paths, but lets bytes through, which
// the str check then refuses. The result is UTF-8.
std::string PathFrom(const py::handle& path) {
  const py::object text = py::module_::import("os").attr("fspath")(path);
  if (!py::isinstance<py::str>(text)) throw py::type_error("a path must be a str or os.PathLike of str");
  return text.cast<std::string>();
}

// Refuses zero and negative rates only; there is no upper limit here.
void CheckRate(std::int32_t rate) {
  if (rate < 1) throw py::value_error("rate must be a sampling rate of 1 Hz or more, not " + std::to_string(rate));
}

// samples and jobs are bound as plain objects, so pybind11 converts neither and Align's own checks
// choose the error message.
void BindAlign(py::module_& module) {
  module.def("align", &Align, py::arg("samples"), py::arg("rate"), py::arg("settings"), py::arg("jobs") = py::none(),
             R"doc(
Aligns channels in time: removes the phase shift of the recording chain's filters.

samples  int16 or float64 array of shape (n,) (one channel) or (channels, n), in
         the recording's units (int16: the recorded counts). Any memory layout.
rate     the channels' sampling rate in Hz (whole number; the slow channels run at
         1 to 2000 Hz).
settings zentrel.Settings describing the recording hardware.
jobs     threads that align channels side by side; None: one per core.

Returns a new array of the same shape. int16 in, int16 out: bit for bit what a
conversion writes for a channel of those samples without gaps (oversampled by 2,
run backwards through the modelled chain, averaged back and rounded half away
from zero to 16 bits, saturated). float64 in, float64 out: the same arithmetic
without the final rounding and saturation, for data from other formats.

Raises TypeError for other dtypes, ValueError for NaN or infinity in float64
input, for another shape, and with kdr-align's message when the chain cannot be
built at that rate. Releases the GIL while it works.
)doc");
}

}  // namespace zentrel::python
