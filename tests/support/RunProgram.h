// Runs a built program as a child process the way a user would, with its output
// in files, and reports how it ended and the most memory it held.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zentrel::test {

struct ProgramRun {
  int exitCode = -1;  // -1 when the program did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  std::string out;
  std::string err;
  // The program's own peak resident memory (VmHWM), as last seen while it ran;
  // 0 when it ended before it could be looked at.
  long peakKib = 0;
  // wait4's ru_maxrss: also counts the copy of the test process the child was
  // forked from, so it is only an upper bound.
  long maxRssKib = 0;
};

struct RunOptions {
  // Give up root for the nobody user before the program starts, so that it meets
  // the file permissions an ordinary user meets (root is let through them); the
  // folder and the files the program must reach have to be open to that user.
  // Without root nothing changes.
  bool unprivileged = false;
  // A program still running after this long is ended by SIGALRM, so that a hang
  // shows as a failed run instead of stalling the tests.
  unsigned limitSeconds = 120;
  // NAME=VALUE entries that add to or replace the test's environment.
  std::vector<std::string> environment;
  // Signals the program starts with ignored, as nohup (SIGHUP) or a shell's
  // background job (SIGINT) leave them.
  std::vector<int> ignoredSignals;
  // Called with the child's process id about every millisecond while it runs (to
  // signal it at a chosen moment, say).
  std::function<void(int pid)> whileRunning;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                      const RunOptions& options);

// The nobody user's ids.
inline constexpr unsigned kUnprivilegedUid = 65534;
inline constexpr unsigned kUnprivilegedGid = 65534;

// True when runs with RunOptions::unprivileged really meet file permissions:
// either the tests are not root, or root can change to the nobody user.
bool CanRunUnprivileged();

}  // namespace zentrel::test
