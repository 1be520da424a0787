// Temporaries, names and name locks on POSIX systems: unnamed temporaries
// (O_TMPFILE) linked in at the end, named ones that carry this host and process,
// the sweep of those left by ended processes, what a name stands for (lstat), the
// rename into place, and flock on a lock file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/Platform.h"

namespace zentrel::platform {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// This host's name as it goes into temporaries' names: letters, digits, dots and
// underscores only, so that the name can be read back from its end.
const std::string& HostTag() {
  static const std::string tag = [] {
    char name[HOST_NAME_MAX + 1] = {};
    std::string host = ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
    for (char& c : host) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
      if (!plain) c = '_';
    }
    return host.empty() ? std::string("host") : host;
  }();
  return tag;
}

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process that made the temporary name, when the name is one of
// TemporaryNameFor made on this host; 0 otherwise.
pid_t OwnHostMaker(const std::string& name) {
  const std::size_t part = name.rfind(".part-");
  if (part == std::string::npos) return 0;
  const std::string rest = name.substr(part + 6);  // HOST-PROCESS-N
  const std::size_t lastDash = rest.rfind('-');
  if (lastDash == std::string::npos || lastDash == 0) return 0;
  const std::size_t pidDash = rest.rfind('-', lastDash - 1);
  if (pidDash == std::string::npos) return 0;
  const std::string host = rest.substr(0, pidDash);
  const std::string pid = rest.substr(pidDash + 1, lastDash - pidDash - 1);
  if (host != HostTag() || !AllDigits(pid) || !AllDigits(rest.substr(lastDash + 1))) return 0;
  const long long number = std::atoll(pid.c_str());
  return number > 0 && number <= INT_MAX ? static_cast<pid_t>(number) : 0;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Whether path lies in the folder of this process's own descriptors
// (/proc/self/fd, which /dev/fd leads to, or a thread's).
bool IsOwnDescriptorName(const std::string& path) {
  if (StartsWith(path, "/proc/self/fd/") || StartsWith(path, "/proc/thread-self/fd/") || StartsWith(path, "/dev/fd/")) {
    return true;
  }
  char* real = ::realpath(FolderOf(path).c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string folder(real);
  std::free(real);
  return StartsWith(folder, "/proc/" + std::to_string(::getpid()) + "/") && folder.size() >= 3 &&
         folder.compare(folder.size() - 3, 3, "/fd") == 0;
}

}  // namespace

bool File::CreateUnnamed(const std::string& folder) {
  Close();
#if defined(O_TMPFILE)
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return false;
#endif
}

bool File::LinkAs(const std::string& path) const {
  if (handle_ < 0) return false;
  const int fd = static_cast<int>(handle_);
  // Through /proc any user may link the file in; AT_EMPTY_PATH needs a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
#if defined(AT_EMPTY_PATH)
  if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
#endif
  return false;
}

bool File::OpenSameAs(const File& other) {
  Close();
  if (other.handle_ < 0) return false;
  const int fd = ::fcntl(static_cast<int>(other.handle_), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

NameKind ClassifyName(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return NameKind::kAbsent;
  if (IsOwnDescriptorName(path)) return NameKind::kStream;
  if (S_ISREG(link.st_mode)) return NameKind::kFile;
  if (S_ISDIR(link.st_mode)) return NameKind::kFolder;
  if (!S_ISLNK(link.st_mode)) return NameKind::kStream;
  // /dev/stdout and its kind lead to a descriptor of this process: written through.
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string leadsTo(target, static_cast<std::size_t>(n));
    if (leadsTo[0] != '/') leadsTo = FolderOf(path) + "/" + leadsTo;
    if (IsOwnDescriptorName(leadsTo)) return NameKind::kStream;
  }
  return NameKind::kLink;
}

std::string TemporaryNameFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long tag =
      (clock + static_cast<unsigned long long>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull) % 1000000000ull;
  return target + ".part-" + HostTag() + "-" + std::to_string(ProcessId()) + "-" + std::to_string(tag);
}

bool CreateTemporaryBeside(const std::string& target, File& file, std::string& temporaryPath) {
  temporaryPath.clear();
  if (file.CreateUnnamed(FolderOf(target))) return true;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = TemporaryNameFor(target);
    bool exists = false;
    if (file.CreateNew(temporaryPath, exists)) return true;
    if (!exists) break;
  }
  temporaryPath.clear();
  return false;
}

bool NameTemporary(const File& file, const std::string& target, std::string& temporaryPath) {
  if (!temporaryPath.empty()) return true;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryNameFor(target);
    if (file.LinkAs(name)) {
      temporaryPath = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const int at = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    const pid_t maker = OwnHostMaker(name);
    // A process that is gone: no signal can reach it (EPERM means it runs).
    if (maker == 0 || maker == ::getpid() || ::kill(maker, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
      (void)::unlinkat(at, name.c_str(), 0);
    }
  }
  ::closedir(listing);
}

bool MoveIntoPlace(const std::string& temporaryPath, const std::string& target) {
  if (::rename(temporaryPath.c_str(), target.c_str()) != 0) return false;
  // The new name is only safe once the folder itself reaches the disk; a folder
  // that cannot be opened or synced (some file systems) leaves it to the system.
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool LinkFile(const std::string& path, const std::string& newName) {
  return ::link(path.c_str(), newName.c_str()) == 0;
}

void RemoveFile(const std::string& path) {
  if (!path.empty()) (void)::unlink(path.c_str());
}

bool NameLock::Lock(const std::string& path) {
  Unlock();
  for (;;) {
    // Write access lets the lock reach other hosts over NFS (there flock is a
    // lock on the whole file, which needs it); a lock file of another user
    // still locks on this host.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd);
        return false;
      }
    }
    // The holder before removed the file as it let go: lock the one now there.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      handle_ = fd;
      path_ = path;
      return true;
    }
    ::close(fd);
  }
}

void NameLock::Unlock() {
  if (handle_ < 0) return;
  // Removed while still held, so that a waiter finds out and takes a new one.
  (void)::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
  handle_ = -1;
  path_.clear();
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

bool LastErrorWasClosedPipe() { return errno == EPIPE; }

}  // namespace zentrel::platform
