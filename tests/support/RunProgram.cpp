// fork, exec and wait4 for RunProgram; the child's VmHWM is read from /proc while
// it runs, since ru_maxrss also counts the test process it was forked from.
#include "RunProgram.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Starts a program in a child process, collects what it writes and reports how it ended.
// RunProgram opens the streams, builds argv and the environment before the fork, then polls the
// child about every millisecond, looking at its memory and emptying its pipe. Streams owns the
// descriptors and temporary files on the test's side, and its Finish must run on success and
// failure alike, since it closes and unlinks them. PeakOf, Environment and Pointers are helpers of
// that one path; CanRunUnprivileged tries the same change of user in a throwaway child.
extern char** environ;

namespace zentrel::test {

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

// The test's environment with the given entries added or replaced and the names
// taken out.
std::vector<std::string> Environment(const std::vector<std::string>& changes, const std::vector<std::string>& removed) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its '=', so a change to PATH= replaces PATH=/bin but leaves PATHEXT=x alone.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& change : changes) replaced = replaced || change.rfind(name, 0) == 0;
    for (const std::string& gone : removed) replaced = replaced || gone + "=" == name;
    if (!replaced) entries.push_back(text);
  }
  // The changes go in after the filtering, so a name that is both changed and removed ends up set.
  entries.insert(entries.end(), changes.begin(), changes.end());
  return entries;
}

// The pointers lead into the strings of words, which must stay alive and unchanged until exec. The
// closing null marks the end of the list for execve.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The descriptors the child starts with, and what the test keeps of them.
struct Streams {
  int in = -1;
  int out = -1;
  int err = -1;
  int pipeReader = -1;  // the test's end of an output pipe
  // mkostemp writes the name it chose over the X's, and Finish reads and unlinks the file by that
  // name.
  char outPath[32] = "/tmp/zentrel-run-out-XXXXXX";
  char errPath[32] = "/tmp/zentrel-run-err-XXXXXX";
  bool outFile = false;
  bool errFile = false;

  // False with why set when they cannot all be made.
  bool Open(const std::string& folder, const RunOptions& options, std::string& why) {
    const std::string input = options.standardInput.empty()         ? std::string("/dev/null")
                              : options.standardInput.front() == '/' ? options.standardInput
                                                                     : folder + "/" + options.standardInput;
    in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      why = "cannot open " + input + " for the program's input";
      return false;
    }
    if (options.standardOutput == RunOptions::Output::File) {
      // Close-on-exec applies to this descriptor but not to the copies dup2 makes, so the program
      // starts with the copies alone.
      out = ::mkostemp(outPath, O_CLOEXEC);
      outFile = out >= 0;
    } else {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) == 0) {
        out = ends[1];
        pipeReader = ends[0];
        // With the reader closed before the fork, the program's first write meets a broken pipe:
        // SIGPIPE, or EPIPE if that signal is ignored.
        if (options.standardOutput == RunOptions::Output::ClosedPipe) {
          ::close(pipeReader);
          pipeReader = -1;
        } else {
          (void)::fcntl(pipeReader, F_SETFL, O_NONBLOCK);
        }
      }
    }
    if (options.errorIntoOutput) {
      // Sharing one descriptor means sharing one file offset, so the two outputs follow each other
      // in the file instead of overwriting each other.
      err = out;
    } else {
      err = ::mkostemp(errPath, O_CLOEXEC);
      errFile = err >= 0;
    }
    if (out < 0 || err < 0) {
      why = "cannot make the files or the pipe for the program's output";
      return false;
    }
    return true;
  }

  // What the pipe holds now (everything up to its end, when wait is true).
  void Drain(std::string& text, bool wait) const {
    if (pipeReader < 0) return;
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(pipeReader, chunk, sizeof chunk);
      if (got > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else if (got < 0 && errno == EAGAIN && wait) {
        ::usleep(1000);
      } else {
        // Reached at the end of the pipe, on a read error, or when the pipe is empty for now and
        // the caller does not wait.
        return;
      }
    }
  }

  // Closes the child's ends, as the child holds them now.
  void CloseChildEnds() {
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    // With errorIntoOutput both names hold the same descriptor, which must be closed once. All
    // three then become -1, so a second call does nothing.
    if (err >= 0 && err != out) ::close(err);
    in = out = err = -1;
  }

  void Finish(ProgramRun& run) {
    // This has to come before the waiting Drain: a write end still open in the test would keep the
    // pipe from ever reaching its end.
    CloseChildEnds();
    Drain(run.out, true);
    if (pipeReader >= 0) ::close(pipeReader);
    if (outFile) {
      run.out = ReadAll(outPath);
      ::unlink(outPath);
    }
    if (errFile) {
      run.err = ReadAll(errPath);
      ::unlink(errPath);
    }
  }
};

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void StartChild(const char* program, char* const* argv, char* const* envp, const char* folder,
                             const Streams& streams, bool dropRoot, unsigned limitSeconds,
                             const std::vector<int>& ignored) {
  // The folder is entered while still root. A relative program path containing a slash is resolved
  // by execve after this chdir, so it counts from the folder. Exit code 126 stands for a failed
  // preparation, 127 for a failed exec.
  if (::dup2(streams.in, STDIN_FILENO) < 0 || ::dup2(streams.out, STDOUT_FILENO) < 0 ||
      ::dup2(streams.err, STDERR_FILENO) < 0 || ::chdir(folder) != 0) {
    ::_exit(126);
  }
  // An ignored disposition survives exec, as it does for nohup.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (const int signal : ignored) {
    if (::sigaction(signal, &ignore, nullptr) != 0) ::_exit(126);
  }
  // The user id goes last, because changing the groups needs the root rights that setuid gives up.
  if (dropRoot &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 || ::setuid(kUnprivilegedUid) != 0)) {
    ::_exit(126);
  }
  ::alarm(limitSeconds);  // the timer survives exec
  ::execve(program, argv, envp);
  ::_exit(127);
}

// VmHWM of a running process in KiB; 0 once it has ended.
long PeakOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::FILE* status = std::fopen(path, "r");
  if (status == nullptr) return 0;
  // A process that has ended but is not yet waited for still has a status file, without a VmHWM
  // line, so the result stays 0.
  long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // strtol skips the blanks and stops at the unit: "VmHWM:   5124 kB" gives 5124.
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return kib;
}

}  // namespace

std::string ProgramPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // For "/a::/b" the loop tries /a, skips the empty entry at 3, tries /b, and stops once start is
  // 7, past the size of 6.
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                      const RunOptions& options) {
  ProgramRun run;
  const std::string path = program.find('/') == std::string::npos ? ProgramPath(program) : program;
  if (path.empty()) {
    run.err = "no program " + program + " on PATH";
    return run;
  }
  Streams streams;
  if (!streams.Open(folder, options, run.err)) {
    streams.Finish(run);
    return run;
  }
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> environment = Environment(options.environment, options.removedEnvironment);
  const std::vector<char*> argv = Pointers(words);
  const std::vector<char*> envp = Pointers(environment);

  std::fflush(nullptr);
  // If the fork fails, child is -1, the loop below is skipped and the run keeps its exitCode of
  // -1.
  const pid_t child = ::fork();
  if (child == 0) {
    StartChild(path.c_str(), argv.data(), envp.data(), folder.c_str(), streams, options.unprivileged && ::geteuid() == 0,
               options.limitSeconds, options.ignoredSignals);
  }
  streams.CloseChildEnds();
  while (child > 0) {
    int status = 0;
    struct rusage usage {};
    // WNOHANG makes this return 0 while the program runs, which leaves the loop free to do its
    // other work.
    const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
    if (done == child) {
      if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
      // A run stopped by the time limit shows up here as SIGALRM, with exitCode still -1.
      if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
      run.maxRssKib = usage.ru_maxrss;
      break;
    }
    if (done < 0) break;
    // VmHWM only grows, so the last look before the end is the peak so far.
    if (const long peak = PeakOf(child); peak > 0) run.peakKib = peak;
    // The child has not been reaped at this point, so its id cannot have passed to another
    // process, even if the program has just ended.
    if (options.whileRunning) options.whileRunning(static_cast<int>(child));
    // Emptying the pipe on each pass keeps a program that writes more than the pipe holds from
    // blocking for good.
    streams.Drain(run.out, false);
    ::usleep(1000);
  }
  streams.Finish(run);
  return run;
}

bool CanRunUnprivileged() {
  if (::geteuid() != 0) return true;
  // Try it: a container may forbid changing the user.
  std::fflush(nullptr);
  // The ids are changed in a child because root, once given up, could not be regained by the test
  // process.
  const pid_t child = ::fork();
  if (child == 0) {
    const bool changed = ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedGid) == 0 &&
                         ::setuid(kUnprivilegedUid) == 0 && ::geteuid() == kUnprivilegedUid;
    ::_exit(changed ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zentrel::test
