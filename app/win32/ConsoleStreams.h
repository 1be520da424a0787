// Standard output and error for a window program: where it was started from a
// console, and its streams are not redirected, they are that console's.
#pragma once

namespace zentrel::app::win32 {

void ConnectToParentConsole();

}  // namespace zentrel::app::win32
