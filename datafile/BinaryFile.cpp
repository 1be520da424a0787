// Whole-file streams over stdio with 1 MiB buffers, every failed call recorded, and
// positional reads and writes on the same files.
#include "datafile/BinaryFile.h"

#include "datafile/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zentrel {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
  Close();
  failed_ = false;
  length_ = 0;
  // Non-blocking, so that opening a FIFO cannot hang before it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) {
    ::close(fd);
    return false;
  }
  buffer_ = std::make_unique<char[]>(kBufferSize);
  if (std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize) != 0) {
    Close();
    return false;
  }
  length_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

std::size_t InputFile::Read(void* data, std::size_t n) {
  if (file_ == nullptr) {
    failed_ = true;
    return 0;
  }
  if (n == 0) return 0;
  const std::size_t got = std::fread(data, 1, n, file_);
  if (got < n && std::ferror(file_) != 0) failed_ = true;
  return got;
}

std::uint64_t InputFile::Position() const {
  if (file_ == nullptr) {
    failed_ = true;
    return 0;
  }
  const off_t position = ::ftello(file_);
  if (position < 0) {
    failed_ = true;
    return 0;
  }
  return static_cast<std::uint64_t>(position);
}

bool InputFile::Seek(std::uint64_t position) {
  if (file_ == nullptr || position > static_cast<std::uint64_t>(INT64_MAX) ||
      ::fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
    failed_ = true;
    return false;
  }
  return true;
}

std::int64_t InputFile::ReadAt(std::uint64_t offset, void* data, std::size_t n) const {
  if (file_ == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX) - n) return -1;
  const int fd = ::fileno(file_);
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < n) {
    // One call moves at most this much, so the count always fits a ssize_t.
    const std::size_t piece = std::min<std::size_t>(n - done, std::size_t{1} << 30);
    const ssize_t got = ::pread(fd, bytes + done, piece, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

void InputFile::WillNeed(std::uint64_t offset, std::uint64_t n) const {
  if (file_ == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX) || n > static_cast<std::uint64_t>(INT64_MAX)) {
    return;
  }
  // Only advice: a failure changes nothing but the speed.
  (void)::posix_fadvise(::fileno(file_), static_cast<off_t>(offset), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
}

void InputFile::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  buffer_.reset();
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const std::string& path) {
  Discard();
  failed_ = false;
  file_ = std::fopen(path.c_str(), "wbe");
  if (file_ == nullptr) return false;
  writingPath_ = path;
  return UseBuffer();
}

bool OutputFile::CreateWhole(const std::string& path) {
  Discard();
  failed_ = false;
  std::string target;
  bool regular = false;
  ResolveOutputTarget(path, target, regular);
  if (!regular) return Create(path);
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  if (fd < 0) return false;
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    RemoveFile(temporary);
    return false;
  }
  writingPath_ = temporary;
  finalPath_ = target;
  return UseBuffer();
}

bool OutputFile::UseBuffer() {
  buffer_ = std::make_unique<char[]>(kBufferSize);
  if (std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize) != 0) {
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::Commit() {
  if (finalPath_.empty()) return Close();
  bool ok = file_ != nullptr && !failed_ && std::fflush(file_) == 0 && std::ferror(file_) == 0 &&
            SyncToDisk(::fileno(file_));
  if (file_ != nullptr && std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  buffer_.reset();
  if (ok && MoveIntoPlace(writingPath_, finalPath_)) {
    writingPath_ = finalPath_;
    finalPath_.clear();
    return true;
  }
  failed_ = true;
  Discard();
  return false;
}

void OutputFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  buffer_.reset();
  if (!finalPath_.empty()) {
    RemoveFile(writingPath_);
    finalPath_.clear();
  }
}

bool OutputFile::Write(const void* data, std::size_t n) {
  if (failed_) return false;
  if (file_ == nullptr) {
    failed_ = true;
    return false;
  }
  if (n == 0) return true;
  if (std::fwrite(data, 1, n, file_) != n) {
    failed_ = true;
    return false;
  }
  return true;
}

bool OutputFile::Flush() {
  if (file_ == nullptr || std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool OutputFile::IsRegularFile() const {
  struct stat info {};
  return file_ != nullptr && ::fstat(::fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
}

bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t n) const {
  if (file_ == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX) - n) return false;
  const int fd = ::fileno(file_);
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const std::size_t piece = std::min<std::size_t>(n - done, std::size_t{1} << 30);
    const ssize_t put = ::pwrite(fd, bytes + done, piece, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool OutputFile::Close() {
  if (!finalPath_.empty()) return Commit();
  if (file_ != nullptr) {
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  buffer_.reset();
  return !failed_;
}

}  // namespace zentrel
