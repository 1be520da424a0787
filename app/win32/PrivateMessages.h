// The window messages the Win32 layer posts to its own windows.
#pragma once

#include "app/win32/WindowsApi.h"

namespace zentrel::app::win32 {

// To a dialog once its modal loop runs: it is on screen now.
inline constexpr UINT kShownMessage = WM_APP + 1;
// To a window whose drop-down list (wParam: its id) has closed: the choice is final.
inline constexpr UINT kCloseUpMessage = WM_APP + 2;
// To a dialog after its dots per inch changed and Windows laid out its controls again.
inline constexpr UINT kDpiChangedMessage = WM_APP + 3;
// To the window of posted tasks: run them.
inline constexpr UINT kRunTasksMessage = WM_APP + 4;

// The message other programs send to the main window when they finished a batch.
inline constexpr UINT kProcessingCompletedMessage = WM_USER + 1;

}  // namespace zentrel::app::win32
