// The compiled part of the zentrel Python package: the recording chain's model and
// the alignment of the same engine that kdr-align and the window run.
#include <pybind11/pybind11.h>

#include "python/PyModule.h"
#include "python/PySettings.h"

#ifndef ZENTREL_VERSION
#define ZENTREL_VERSION "unknown"
#endif

PYBIND11_MODULE(_zentrel, module) {
  module.doc() = "Zentrel's engine: the recording chain model, the alignment and KDR recordings.";
  module.attr("__version__") = ZENTREL_VERSION;
  zentrel::python::BindSettings(module);
  zentrel::python::BindResponse(module);
  zentrel::python::BindAlign(module);
  zentrel::python::BindRecording(module);
}
