// A window program has no console of its own; it borrows the one it was started from.
#include "app/win32/ConsoleStreams.h"

#include "app/win32/WindowsApi.h"

#include <cstdio>

namespace zentrel::app::win32 {

namespace {

bool Usable(DWORD stream) {
  HANDLE handle = ::GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void ConnectToParentConsole() {
  const bool output = Usable(STD_OUTPUT_HANDLE);
  const bool error = Usable(STD_ERROR_HANDLE);
  if ((output && error) || ::AttachConsole(ATTACH_PARENT_PROCESS) == 0) return;
  // Streams redirected to a file or a pipe stay as they are.
  if (!output && std::freopen("CONOUT$", "w", stdout) == nullptr) return;
  if (!error) std::freopen("CONOUT$", "w", stderr);
  ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace zentrel::app::win32
