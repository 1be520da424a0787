// zentrel.Settings: the description of the recording hardware, held as the same
// settings profile that kdr-align and the window read and write.
#pragma once

#include <pybind11/pybind11.h>

#include "convert/SettingsProfile.h"

namespace zentrel::python {

struct Settings {
  SettingsProfile profile;
};

// Raises ValueError with the profile's message when settings are invalid.
void BindSettings(pybind11::module_& module);

}  // namespace zentrel::python
