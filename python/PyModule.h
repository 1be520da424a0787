// The parts of the zentrel Python module, each binding one area of the engine.
#pragma once

#include <cstdint>
#include <string>

#include <pybind11/pybind11.h>

namespace zentrel::python {

// A path given as str or os.PathLike, as the engine takes it.
std::string PathFrom(const pybind11::handle& path);

// Refuses a sampling rate below 1 Hz with ValueError.
void CheckRate(std::int32_t rate);

void BindAlign(pybind11::module_& module);
void BindResponse(pybind11::module_& module);
void BindRecording(pybind11::module_& module);

}  // namespace zentrel::python
