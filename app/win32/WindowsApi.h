// <windows.h> for the Win32 layer, without the macros that would rename the
// window-system interface's own operations (MessageBox becoming MessageBoxW).
#pragma once

#include <windows.h>

#undef MessageBox
