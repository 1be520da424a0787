// kdr-align's handling of requests to stop (SIGINT, SIGTERM and SIGHUP; on Windows
// Ctrl+C, Ctrl+Break and closing the console): the handler only notes the request
// and raises a flag; the conversion stops at its next safe point, removes its
// temporary file, and the program ends with 128 + the signal's number.
#pragma once

#include <atomic>
#include <string>

namespace zentrel::cli {

// Installs the handlers once; returns the flag they raise.
const std::atomic<bool>& CatchStopSignals();
// The signal that raised the flag, 0 while none arrived.
int StopSignal();
// "SIGTERM" and the like, for the message that names the interrupted file.
std::string SignalName(int signal);

}  // namespace zentrel::cli
