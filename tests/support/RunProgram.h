// Runs a built program (or any program of the system) as a child process the way a
// user would: in a folder, with its standard input from a file, its output in
// files or a pipe, and reports how it ended and the most memory it held. The one
// way the tests start programs.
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
  // NAME=VALUE entries that add to or replace the test's environment, and names
  // taken out of it.
  std::vector<std::string> environment;
  std::vector<std::string> removedEnvironment;
  // Signals the program starts with ignored, as nohup (SIGHUP) or a shell's
  // background job (SIGINT) leave them.
  std::vector<int> ignoredSignals;
  // Called with the child's process id about every millisecond while it runs (to
  // signal it at a chosen moment, say).
  std::function<void(int pid)> whileRunning;
  // The file standard input reads (relative to the folder); none: /dev/null.
  std::string standardInput;
  // Where standard output goes: a file, or a pipe that the test reads as the
  // program writes, each kept in ProgramRun::out; or a pipe whose reader is gone
  // before the program starts.
  enum class Output { File, Pipe, ClosedPipe };
  Output standardOutput = Output::File;
  // Standard error goes where standard output goes (ProgramRun::out holds both).
  bool errorIntoOutput = false;
};

// program: a path, or a name looked for in the folders of PATH.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                      const RunOptions& options = {});

// The program of that name in the folders of PATH; empty when there is none.
std::string ProgramPath(const std::string& name);

// The nobody user's ids.
inline constexpr unsigned kUnprivilegedUid = 65534;
inline constexpr unsigned kUnprivilegedGid = 65534;

// True when runs with RunOptions::unprivileged really meet file permissions:
// either the tests are not root, or root can change to the nobody user.
bool CanRunUnprivileged();

}  // namespace zentrel::test
