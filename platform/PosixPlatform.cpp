// The platform layer on POSIX systems: descriptors with pread and pwrite, fsync,
// sysinfo and statvfs, and signal handlers (temporaries and names: PosixNames.cpp).
#include <fcntl.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Platform.h"

namespace zentrel::platform {

namespace {

// One call moves at most this much, so the count always fits a ssize_t.
constexpr std::size_t kPiece = std::size_t{1} << 30;

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Writes all n bytes in pieces of at most kPiece through put(bytes, done, piece),
// a write or pwrite that returns what it wrote; tries again when interrupted.
template <class Put>
bool PutAll(const void* data, std::size_t n, const Put& put) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t written = put(bytes, done, std::min(n - done, kPiece));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

namespace {

// Set when OpenForReading refused a pipe, a device or a socket: no call failed, so
// errno has no text for it (it is left 0 then).
thread_local bool refusedNotRegular = false;

}  // namespace

bool File::OpenForReading(const std::string& path, bool* notAFile) {
  Close();
  refusedNotRegular = false;
  if (notAFile != nullptr) *notAFile = false;
  // Non-blocking, so that opening a FIFO cannot hang before it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    const int error = errno;
    if (notAFile != nullptr) *notAFile = true;
    ::close(fd);
    // The reason LastErrorText gives: the failed fstat's, or what the file is.
    if (!known) {
      errno = error;
    } else if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
    } else {
      refusedNotRegular = true;
      errno = 0;
    }
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

bool File::OpenStream(const std::string& path, bool& isFolder) {
  Close();
  isFolder = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    isFolder = true;
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

bool File::OpenForWriting(const std::string& path) {
  Close();
  // 0666 with the user's mask, as any newly made file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool File::CreateNew(const std::string& path, bool& exists) {
  Close();
  exists = false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    exists = errno == EEXIST;
    return false;
  }
  handle_ = fd;
  return true;
}

bool File::IsOpen() const { return handle_ >= 0; }

bool File::IsRegular() const {
  struct stat info {};
  return handle_ >= 0 && ::fstat(Fd(handle_), &info) == 0 && S_ISREG(info.st_mode);
}

bool File::Size(std::uint64_t& size) const {
  struct stat info {};
  if (handle_ < 0 || ::fstat(Fd(handle_), &info) != 0) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

std::int64_t File::ReadAt(std::uint64_t offset, void* data, std::size_t n) const {
  if (handle_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX) - n) return -1;
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const std::size_t piece = std::min(n - done, kPiece);
    const ssize_t got = ::pread(Fd(handle_), bytes + done, piece, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool File::WriteAt(std::uint64_t offset, const void* data, std::size_t n) const {
  if (handle_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX) - n) return false;
  const int fd = Fd(handle_);
  return PutAll(data, n, [fd, offset](const char* bytes, std::size_t done, std::size_t piece) {
    return ::pwrite(fd, bytes + done, piece, static_cast<off_t>(offset + done));
  });
}

bool File::GathersInOneCall() { return true; }

bool File::WriteGatherAt(std::uint64_t offset, const WritePiece* pieces, std::size_t count) const {
  if (handle_ < 0) return false;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += pieces[i].size;
  if (total > static_cast<std::uint64_t>(INT64_MAX) || offset > static_cast<std::uint64_t>(INT64_MAX) - total) {
    return false;
  }
  const int fd = Fd(handle_);
  // A call takes at most IOV_MAX pieces and kPiece bytes (so that its count fits a
  // ssize_t), and may write fewer bytes than asked: the rest goes in the next call.
  constexpr std::size_t kMostPieces = IOV_MAX < 1024 ? IOV_MAX : 1024;
  std::array<iovec, kMostPieces> vectors;
  std::size_t next = 0;    // the first piece not wholly written
  std::size_t within = 0;  // bytes of it written already
  while (next < count) {
    std::size_t n = 0;
    std::size_t asked = 0;
    for (std::size_t i = next; i < count && n < kMostPieces && asked < kPiece; ++i) {
      const std::size_t skip = i == next ? within : 0;
      const std::size_t size = std::min(pieces[i].size - skip, kPiece - asked);
      if (size == 0) continue;
      vectors[n].iov_base = const_cast<char*>(static_cast<const char*>(pieces[i].data) + skip);
      vectors[n].iov_len = size;
      asked += size;
      ++n;
    }
    if (n == 0) return true;  // only pieces of no bytes were left
    const ssize_t written = ::pwritev(fd, vectors.data(), static_cast<int>(n), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    offset += static_cast<std::uint64_t>(written);
    // Past what was written, and past pieces of no bytes.
    auto left = static_cast<std::size_t>(written);
    while (next < count && (left > 0 || pieces[next].size == within)) {
      const std::size_t rest = pieces[next].size - within;
      if (left < rest) {
        within += left;
        left = 0;
      } else {
        left -= rest;
        ++next;
        within = 0;
      }
    }
  }
  return true;
}

namespace {

std::int64_t ReadFrom(int fd, void* data, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, data, std::min(n, kPiece));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace

std::int64_t File::Read(void* data, std::size_t n) { return handle_ < 0 ? -1 : ReadFrom(Fd(handle_), data, n); }

bool File::Write(const void* data, std::size_t n) {
  if (handle_ < 0) return false;
  const int fd = Fd(handle_);
  return PutAll(data, n, [fd](const char* bytes, std::size_t done, std::size_t piece) {
    return ::write(fd, bytes + done, piece);
  });
}

void File::WillNeed(std::uint64_t offset, std::uint64_t n) const {
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (handle_ < 0 || offset > kLargest || n > kLargest) return;
  // Only advice: a failure changes nothing but the speed.
  (void)::posix_fadvise(Fd(handle_), static_cast<off_t>(offset), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
}

void File::StartWriteBack() const {
#if defined(__linux__)
  if (handle_ < 0) return;
  // Only advice, like WillNeed: the final fsync still makes the bytes durable. A
  // length of 0 reaches to the end of the file.
  (void)::sync_file_range(Fd(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool File::SyncToDisk() const {
  if (handle_ < 0) return false;
  while (::fsync(Fd(handle_)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool File::Close() {
  if (handle_ < 0) return true;
  const int fd = Fd(handle_);
  handle_ = -1;
  // After an interrupted close the descriptor is gone on Linux: never retry.
  return ::close(fd) == 0 || errno == EINTR;
}

TextCapture::TextCapture() : stream_(::open_memstream(&buffer_, &size_)) {}

TextCapture::~TextCapture() {
  if (stream_ != nullptr) std::fclose(stream_);
  std::free(buffer_);
}

std::string TextCapture::Finish() {
  if (stream_ == nullptr) return {};
  std::fclose(stream_);
  stream_ = nullptr;
  std::string text(buffer_ != nullptr ? buffer_ : "", size_);
  std::free(buffer_);
  buffer_ = nullptr;
  size_ = 0;
  return text;
}

std::string LastErrorText() {
  if (errno == 0 && refusedNotRegular) return "not a regular file (a pipe, a device or a socket)";
  return std::strerror(errno);
}

bool ReadStandardInput(std::string& text) {
  char buffer[65536];
  for (;;) {
    const std::int64_t got = ReadFrom(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

FolderCheck CheckOutputFolder(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? FolderCheck::kMissing : FolderCheck::kUnreachable;
  }
  if (!S_ISDIR(status.st_mode)) return FolderCheck::kNotAFolder;
  if (::access(path.c_str(), W_OK | X_OK) != 0) return FolderCheck::kNotWritable;
  return FolderCheck::kUsable;
}

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.number = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

void* AllocateLarge(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes < kHugePage) return std::malloc(std::max<std::size_t>(bytes, 1));
  if (bytes > SIZE_MAX - kHugePage) return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
#if defined(MADV_HUGEPAGE)
  // Only advice: where the system keeps huge pages off, the memory is as any other.
  if (memory != nullptr) (void)::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}

void FreeLarge(void* memory) { std::free(memory); }

std::uint64_t MachineMemory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::numeric_limits<std::uint64_t>::max();
  return (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

std::uint64_t SpaceAvailableFor(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && folder[0] != '\0' ? std::string(folder) : std::string("/tmp");
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

const char* TemporaryFolderVariable() { return "TMPDIR"; }

bool UtcTime(std::time_t when, std::tm& utc) { return ::gmtime_r(&when, &utc) != nullptr; }

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

std::vector<std::string> Arguments(int argc, char** argv) {
  return argc > 0 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void PrepareConsole() {}

bool IsProgressTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

namespace {

std::atomic<bool> stopRequested{false};
volatile std::sig_atomic_t stopSignal = 0;

static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free atomics");

extern "C" void OnStopSignal(int signal) {
  if (stopSignal == 0) stopSignal = signal;
  stopRequested.store(true);
}

}  // namespace

const std::atomic<bool>& CatchStopRequests() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on after the handler; the flag is looked at between them.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the program was started with ignored (SIGHUP under nohup, SIGINT
    // for a background job of a script) stays ignored: whoever started it asked so.
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  return stopRequested;
}

int StopRequestSignal() { return static_cast<int>(stopSignal); }

std::string StopRequestName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace zentrel::platform
