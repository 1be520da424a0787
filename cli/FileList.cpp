// Reading and splitting --files-from lists.
#include "cli/FileList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zentrel::cli {

namespace {

// Reads everything from fd; false with error set on a read error.
bool ReadAll(int fd, std::string& text, std::string& error) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::optional<std::vector<std::string>> SplitFileList(std::string_view text, bool nulSeparated, std::string& error) {
  const char separator = nulSeparated ? '\0' : '\n';
  if (!nulSeparated && text.find('\0') != std::string_view::npos) {
    error = "holds NUL bytes; for a NUL-separated list (find -print0) add --null";
    return std::nullopt;
  }
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) paths.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

std::optional<std::vector<std::string>> ReadFileList(const std::string& path, bool nulSeparated, std::string& error) {
  std::string text;
  if (path == "-") {
    if (!ReadAll(STDIN_FILENO, text, error)) {
      error = "standard input can't be read (" + error + ")";
      return std::nullopt;
    }
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = std::string("can't be opened (") + std::strerror(errno) + ")";
      return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
      ::close(fd);
      error = "is a folder, not a list of files";
      return std::nullopt;
    }
    const bool read = ReadAll(fd, text, error);
    ::close(fd);
    if (!read) {
      error = "can't be read (" + error + ")";
      return std::nullopt;
    }
  }
  return SplitFileList(text, nulSeparated, error);
}

}  // namespace zentrel::cli
