// POSIX: O_EXCL creation under a fresh name, fsync, rename and unlink.
#include "datafile/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace zentrel {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void ResolveOutputTarget(const std::string& path, std::string& resolved, bool& regularOrAbsent) {
  resolved = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    regularOrAbsent = true;  // nothing there yet
    return;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // A link that leads nowhere: the file is made where the link stands.
    regularOrAbsent = false;
    return;
  }
  regularOrAbsent = S_ISREG(info.st_mode);
  if (regularOrAbsent && S_ISLNK(link.st_mode)) {
    // Renaming over the link would replace the link, not the file it leads to.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      regularOrAbsent = false;
      return;
    }
    resolved = real;
    std::free(real);
  }
}

int CreateTemporaryBeside(const std::string& target, std::string& temporaryPath) {
  static std::atomic<unsigned> counter{0};
  const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long tag =
        (clock + static_cast<unsigned long long>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull) % 1000000000ull;
    temporaryPath = target + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(tag);
    // 0666 with the user's mask, as any newly made output file.
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  temporaryPath.clear();
  return -1;
}

bool SyncToDisk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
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

void RemoveFile(const std::string& path) {
  if (!path.empty()) (void)::unlink(path.c_str());
}

}  // namespace zentrel
