// fork, exec and wait4 for RunProgram; the child's VmHWM is read from /proc while
// it runs, since ru_maxrss also counts the test process it was forked from.
#include "RunProgram.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace zentrel::test {

namespace {

std::string ReadAll(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

// The test's environment with the given entries added or replaced.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& change : changes) replaced = replaced || change.rfind(name, 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), changes.begin(), changes.end());
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void StartChild(const char* program, char* const* argv, char* const* envp, const char* folder, int out,
                             int err, bool dropRoot, unsigned limitSeconds, const std::vector<int>& ignored) {
  if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 || ::chdir(folder) != 0) {
    ::_exit(126);
  }
  // An ignored disposition survives exec, as it does for nohup.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (const int signal : ignored) {
    if (::sigaction(signal, &ignore, nullptr) != 0) ::_exit(126);
  }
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
  long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return kib;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                      const RunOptions& options) {
  ProgramRun run;
  char outPattern[] = "/tmp/zentrel-run-out-XXXXXX";
  char errPattern[] = "/tmp/zentrel-run-err-XXXXXX";
  const int out = ::mkstemp(outPattern);
  const int err = ::mkstemp(errPattern);
  if (out < 0 || err < 0) {
    run.err = "cannot create the files for the program's output";
    return run;
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> environment = Environment(options.environment);
  const std::vector<char*> argv = Pointers(words);
  const std::vector<char*> envp = Pointers(environment);

  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    StartChild(program.c_str(), argv.data(), envp.data(), folder.c_str(), out, err,
               options.unprivileged && ::geteuid() == 0, options.limitSeconds, options.ignoredSignals);
  }
  ::close(out);
  ::close(err);
  while (child > 0) {
    int status = 0;
    struct rusage usage {};
    const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
    if (done == child) {
      if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
      run.maxRssKib = usage.ru_maxrss;
      break;
    }
    if (done < 0) break;
    // VmHWM only grows, so the last look before the end is the peak so far.
    if (const long peak = PeakOf(child); peak > 0) run.peakKib = peak;
    if (options.whileRunning) options.whileRunning(static_cast<int>(child));
    ::usleep(1000);
  }
  run.out = ReadAll(outPattern);
  run.err = ReadAll(errPattern);
  ::unlink(outPattern);
  ::unlink(errPattern);
  return run;
}

bool CanRunUnprivileged() {
  if (::geteuid() != 0) return true;
  // Try it: a container may forbid changing the user.
  std::fflush(nullptr);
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
