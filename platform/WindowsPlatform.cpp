// The platform layer on Windows: handles opened by UTF-16 name, reads and writes
// by offset through OVERLAPPED, MoveFileExW to put an output in place, the memory
// status, the free space of a volume, and the console's control events.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// The declarations of Windows 10 (the rename flags); older systems refuse those
// calls at run time and get the older ones.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0A00
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <limits>

#include "platform/Platform.h"

namespace zentrel::platform {

namespace {

// One call moves at most this much, so the count always fits a DWORD.
constexpr std::size_t kPiece = std::size_t{1} << 30;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t Stored(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  utf8.pop_back();  // the terminating zero
  return utf8;
}

// Opens path with the given access and creation; a name that is not valid UTF-8
// opens nothing. Other programs may read, write, rename and remove the file
// meanwhile, as they could on POSIX systems.
HANDLE OpenHandle(const std::string& path, DWORD access, DWORD creation, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       creation, flags, nullptr);
}

bool IsRegularHandle(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(handle, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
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

bool File::OpenForReading(const std::string& path, bool* notAFile) {
  Close();
  if (notAFile != nullptr) *notAFile = false;
  // A pipe's name opens without waiting for a writer; a folder does not open
  // without backup semantics, and anything else is refused below.
  const HANDLE handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    if (notAFile != nullptr) {
      const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
      *notAFile = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    return false;
  }
  if (!IsRegularHandle(handle)) {
    if (notAFile != nullptr) *notAFile = true;
    ::CloseHandle(handle);
    ::SetLastError(ERROR_BAD_FILE_TYPE);
    return false;
  }
  handle_ = Stored(handle);
  return true;
}

bool File::OpenStream(const std::string& path, bool& isFolder) {
  Close();
  isFolder = false;
  const HANDLE handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::SetLastError(error);
    return false;
  }
  handle_ = Stored(handle);
  return true;
}

bool File::OpenForWriting(const std::string& path) {
  Close();
  HANDLE handle = OpenHandle(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    // Devices (NUL, say) cannot be created, only opened.
    handle = OpenHandle(path, GENERIC_WRITE, OPEN_EXISTING);
  }
  handle_ = Stored(handle);
  return handle_ != -1;
}

bool File::CreateNew(const std::string& path, bool& exists) {
  Close();
  exists = false;
  const HANDLE handle = OpenHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return false;
  }
  handle_ = Stored(handle);
  return true;
}

bool File::CreateUnnamed(const std::string&) {
  // Windows has no unnamed files: temporaries are named after host and process.
  Close();
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool File::LinkAs(const std::string&) const {
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool File::OpenSameAs(const File& other) {
  Close();
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (other.handle_ == -1 || ::DuplicateHandle(::GetCurrentProcess(), Handle(other.handle_), ::GetCurrentProcess(),
                                               &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    return false;
  }
  handle_ = Stored(copy);
  return handle_ != -1;
}

bool File::IsOpen() const { return handle_ != -1; }

bool File::IsRegular() const { return handle_ != -1 && IsRegularHandle(Handle(handle_)); }

bool File::Size(std::uint64_t& size) const {
  LARGE_INTEGER length{};
  if (handle_ == -1 || ::GetFileSizeEx(Handle(handle_), &length) == 0 || length.QuadPart < 0) return false;
  size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

std::int64_t File::ReadAt(std::uint64_t offset, void* data, std::size_t n) const {
  if (handle_ == -1 || offset > static_cast<std::uint64_t>(INT64_MAX) - n) return -1;
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const auto piece = static_cast<DWORD>(std::min(n - done, kPiece));
    OVERLAPPED where = At(offset + done);
    DWORD got = 0;
    if (::ReadFile(Handle(handle_), bytes + done, piece, &got, &where) == 0) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;  // the end of the file
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

bool File::WriteAt(std::uint64_t offset, const void* data, std::size_t n) const {
  if (handle_ == -1 || offset > static_cast<std::uint64_t>(INT64_MAX) - n) return false;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const auto piece = static_cast<DWORD>(std::min(n - done, kPiece));
    OVERLAPPED where = At(offset + done);
    DWORD put = 0;
    if (::WriteFile(Handle(handle_), bytes + done, piece, &put, &where) == 0 || put == 0) return false;
    done += put;
  }
  return true;
}

bool File::GathersInOneCall() { return false; }

bool File::WriteGatherAt(std::uint64_t offset, const WritePiece* pieces, std::size_t count) const {
  // WriteFileGather wants whole pages of unbuffered files: each piece in turn.
  for (std::size_t i = 0; i < count; ++i) {
    if (!WriteAt(offset, pieces[i].data, pieces[i].size)) return false;
    offset += pieces[i].size;
  }
  return true;
}

namespace {

std::int64_t ReadFrom(HANDLE handle, void* data, std::size_t n) {
  DWORD got = 0;
  if (::ReadFile(handle, data, static_cast<DWORD>(std::min(n, kPiece)), &got, nullptr) == 0) {
    // A pipe whose writer has gone has simply ended.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return got;
}

}  // namespace

std::int64_t File::Read(void* data, std::size_t n) { return handle_ == -1 ? -1 : ReadFrom(Handle(handle_), data, n); }

bool File::Write(const void* data, std::size_t n) {
  if (handle_ == -1) return false;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const auto piece = static_cast<DWORD>(std::min(n - done, kPiece));
    DWORD put = 0;
    if (::WriteFile(Handle(handle_), bytes + done, piece, &put, nullptr) == 0 || put == 0) return false;
    done += put;
  }
  return true;
}

void File::WillNeed(std::uint64_t, std::uint64_t) const {
  // Windows reads ahead of sequential reads by itself and has no per-range advice.
}

void File::StartWriteBack() const {
  // Windows has no call that starts writing a range without waiting for it;
  // SyncToDisk (FlushFileBuffers) does it, on the output's forcing thread and at
  // the end.
}

bool File::SyncToDisk() const { return handle_ != -1 && ::FlushFileBuffers(Handle(handle_)) != 0; }

bool File::Close() {
  if (handle_ == -1) return true;
  const HANDLE handle = Handle(handle_);
  handle_ = -1;
  return ::CloseHandle(handle) != 0;
}

TextCapture::TextCapture() {
  // The "D" mode removes the file when the stream is closed.
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH || ::GetTempFileNameW(folder, L"kdr", 0, name) == 0) return;
  stream_ = ::_wfopen(name, L"w+bD");
  if (stream_ == nullptr) ::DeleteFileW(name);
}

TextCapture::~TextCapture() {
  if (stream_ != nullptr) std::fclose(stream_);
}

std::string TextCapture::Finish() {
  if (stream_ == nullptr) return {};
  std::string text;
  if (std::fflush(stream_) == 0 && std::fseek(stream_, 0, SEEK_SET) == 0) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream_)) > 0) text.append(buffer, got);
  }
  std::fclose(stream_);
  stream_ = nullptr;
  return text;
}

std::string LastErrorText() {
  const DWORD error = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? Utf8(text) : std::string{};
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(error) : message;
}

bool ReadStandardInput(std::string& text) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return true;  // none: nothing to read
  char buffer[65536];
  for (;;) {
    const std::int64_t got = ReadFrom(input, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

FolderCheck CheckOutputFolder(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderCheck::kMissing
                                                                          : FolderCheck::kUnreachable;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderCheck::kNotAFolder;
  // Windows decides by access lists, which only trying tells: a file that goes
  // away when it is closed.
  const std::wstring probe = wide + L"\\.zentrel-probe-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE handle = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FolderCheck::kNotWritable;
  ::CloseHandle(handle);
  return FolderCheck::kUsable;
}

NameKind ClassifyName(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Nothing there yet; a device name (NUL, CON) has no attributes either.
    const HANDLE handle = OpenHandle(path, 0, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return NameKind::kAbsent;
    ::CloseHandle(handle);
    return NameKind::kStream;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameKind::kFolder;
  // A link is replaced as a name, wherever it leads.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NameKind::kLink;
  const HANDLE handle = OpenHandle(path, 0, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return NameKind::kFile;
  const bool regular = IsRegularHandle(handle);
  ::CloseHandle(handle);
  return regular ? NameKind::kFile : NameKind::kStream;
}

namespace {

// This computer's name as it goes into temporaries' names: letters, digits, dots
// and underscores only, so that the name can be read back from its end.
const std::string& HostTag() {
  static const std::string tag = [] {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    std::string host = ::GetComputerNameW(name, &size) != 0 ? Utf8(name) : std::string();
    for (char& c : host) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
      if (!plain) c = '_';
    }
    return host.empty() ? std::string("host") : host;
  }();
  return tag;
}

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 10) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process that made the temporary name, when the name is one of
// TemporaryNameFor made on this computer; 0 otherwise.
DWORD OwnHostMaker(const std::string& name) {
  const std::size_t part = name.rfind(".part-");
  if (part == std::string::npos) return 0;
  const std::string rest = name.substr(part + 6);  // HOST-PROCESS-N
  const std::size_t lastDash = rest.rfind('-');
  if (lastDash == std::string::npos || lastDash == 0) return 0;
  const std::size_t pidDash = rest.rfind('-', lastDash - 1);
  if (pidDash == std::string::npos) return 0;
  const std::string pid = rest.substr(pidDash + 1, lastDash - pidDash - 1);
  if (rest.substr(0, pidDash) != HostTag() || !AllDigits(pid) || !AllDigits(rest.substr(lastDash + 1))) return 0;
  const unsigned long long number = std::strtoull(pid.c_str(), nullptr, 10);
  return number <= 0xFFFFFFFFull ? static_cast<DWORD>(number) : 0;
}

bool ProcessRuns(DWORD id) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to open
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long tag =
      (clock + static_cast<unsigned long long>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull) % 1000000000ull;
  return target + ".part-" + HostTag() + "-" + std::to_string(ProcessId()) + "-" + std::to_string(tag);
}

bool CreateTemporaryBeside(const std::string& target, File& file, std::string& temporaryPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = TemporaryNameFor(target);
    bool exists = false;
    if (file.CreateNew(temporaryPath, exists)) return true;
    if (!exists) break;
  }
  temporaryPath.clear();
  return false;
}

bool NameTemporary(const File&, const std::string&, std::string& temporaryPath) { return !temporaryPath.empty(); }

void RemoveStaleTemporaries(const std::string& folder) {
  const std::wstring pattern = Wide(folder + "\\*.part-*");
  if (pattern.empty()) return;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    const std::string name = Utf8(found.cFileName);
    const DWORD maker = OwnHostMaker(name);
    if (maker == 0 || maker == ::GetCurrentProcessId() || ProcessRuns(maker)) continue;
    RemoveFile(folder + "\\" + name);
  } while (::FindNextFileW(search, &found) != 0);
  ::FindClose(search);
}

namespace {

// The rename of Windows 10 and later that replaces a file even while others have
// it open (when they share its removal, as readers commonly do): they keep reading
// the old bytes, and the name leads to the new file at once.
bool RenameReplacingOpenFile(const std::wstring& from, const std::wstring& to) {
  const DWORD full = ::GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
  if (full == 0) return false;
  std::wstring target(full, L'\0');
  const DWORD length = ::GetFullPathNameW(to.c_str(), full, target.data(), nullptr);
  if (length == 0 || length >= full) return false;
  target.resize(length);
  const HANDLE handle = ::CreateFileW(from.c_str(), DELETE | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + nameBytes;
  std::vector<std::uint64_t> buffer((bytes + 7) / 8, 0);  // aligned as the record needs
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.data(), nameBytes);
  // FileRenameInfoEx, which MinGW's headers declare only for a later target.
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  bool ok = ::SetFileInformationByHandle(handle, kFileRenameInfoEx, info, static_cast<DWORD>(bytes)) != 0;
  const DWORD error = ::GetLastError();
  // The rename reaches the disk with the file's own metadata (only a speed-up of
  // what the system does anyway, so its failure changes nothing).
  if (ok) (void)::FlushFileBuffers(handle);
  ::CloseHandle(handle);
  ::SetLastError(ok ? ERROR_SUCCESS : error);
  return ok;
}

// The same effect in three steps for systems without that rename: the open file is
// renamed aside (which its readers' sharing allows), the new file takes the name,
// and the old one is removed once its readers close it. When the second step
// fails, the old file gets its name back.
bool ReplaceByMovingAside(const std::wstring& from, const std::wstring& to) {
  // Only a file is replaced: a folder at the name stays, and the replace fails.
  const DWORD attributes = ::GetFileAttributesW(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::SetLastError(attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_ACCESS_DENIED);
    return false;
  }
  static std::atomic<unsigned> counter{0};
  const std::wstring aside =
      to + L".old-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter.fetch_add(1));
  if (::MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) == 0) return false;
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
    const DWORD error = ::GetLastError();
    (void)::MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    ::SetLastError(error);
    return false;
  }
  (void)::DeleteFileW(aside.c_str());
  return true;
}

}  // namespace

bool MoveIntoPlace(const std::string& temporaryPath, const std::string& target) {
  const std::wstring from = Wide(temporaryPath);
  const std::wstring to = Wide(target);
  if (from.empty() || to.empty()) return false;
  // A program that has the old file open without sharing its removal (a virus
  // scanner looking at it, say) blocks the replace for a moment: try again a few
  // times before giving up.
  for (int attempt = 0;; ++attempt) {
    if (RenameReplacingOpenFile(from, to)) return true;
    // Write-through: the call returns once the new name is on the disk.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
      return true;
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
      if (ReplaceByMovingAside(from, to)) return true;
      error = ::GetLastError();
    }
    if (attempt == 20 || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
                          error != ERROR_LOCK_VIOLATION)) {
      return false;
    }
    ::Sleep(50);
  }
}

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  // No access asked: only the file's information is read. A folder opens only with
  // the backup flag.
  const HANDLE handle = OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!known) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

void RemoveFile(const std::string& path) {
  if (path.empty()) return;
  const std::wstring wide = Wide(path);
  if (!wide.empty()) (void)::DeleteFileW(wide.c_str());
}

bool RenameFile(const std::string& from, const std::string& to) {
  const std::wstring wideFrom = Wide(from);
  const std::wstring wideTo = Wide(to);
  return !wideFrom.empty() && !wideTo.empty() &&
         ::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool LinkFile(const std::string& path, const std::string& newName) {
  const std::wstring wide = Wide(path);
  const std::wstring wideNew = Wide(newName);
  return !wide.empty() && !wideNew.empty() && ::CreateHardLinkW(wideNew.c_str(), wide.c_str(), nullptr) != 0;
}

bool NameLock::Lock(const std::string& path) {
  Unlock();
  const std::wstring wide = Wide(path);
  if (wide.empty()) return false;
  // A file nobody else may open, gone when its handle closes (with the process,
  // however it ends); the next holder waits until then.
  for (int denied = 0;;) {
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = Stored(handle);
      path_ = path;
      return true;
    }
    const DWORD error = ::GetLastError();
    // Held, or for a moment being removed by the holder before (access denied,
    // which a folder that may not be written says for good).
    if (error == ERROR_ACCESS_DENIED ? ++denied > 50 : error != ERROR_SHARING_VIOLATION) return false;
    ::Sleep(20);
  }
}

void NameLock::Unlock() {
  if (handle_ == -1) return;
  ::CloseHandle(Handle(handle_));
  handle_ = -1;
  path_.clear();
}

void IgnoreBrokenPipes() {}

bool LastErrorWasClosedPipe() {
  const DWORD error = ::GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA;
}

void* AllocateLarge(std::size_t bytes) { return std::malloc(std::max<std::size_t>(bytes, 1)); }

void FreeLarge(void* memory) { std::free(memory); }

std::uint64_t MachineMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (::GlobalMemoryStatusEx(&status) == 0) return std::numeric_limits<std::uint64_t>::max();
  // The commit limit: the memory and the page file together.
  return status.ullTotalPageFile;
}

std::uint64_t SpaceAvailableFor(const std::string& path) {
  std::wstring where = Wide(path);
  const DWORD attributes = where.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(where.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    where = Wide(FolderOf(path));  // the volume is asked through a folder on it
  }
  ULARGE_INTEGER available{};
  if (where.empty() || ::GetDiskFreeSpaceExW(where.c_str(), &available, nullptr, nullptr) == 0) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return available.QuadPart;
}

std::string TemporaryFolder() {
  wchar_t folder[MAX_PATH + 2] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, folder);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  // Without its closing backslash, unless it is a drive's root ("C:\\").
  std::wstring path(folder, n);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return Utf8(path.c_str());
}

const char* TemporaryFolderVariable() { return "TMP"; }

bool UtcTime(std::time_t when, std::tm& utc) { return ::gmtime_s(&utc, &when) == 0; }

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

std::vector<std::string> Arguments(int argc, char** argv) {
  // argv holds the arguments in the system's code page, which cannot spell every
  // file name: take the UTF-16 command line instead.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return argc > 0 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void PrepareConsole() {
  ::SetConsoleOutputCP(CP_UTF8);
}

bool IsProgressTerminal(std::FILE* stream) {
  const int fd = ::_fileno(stream);
  if (fd < 0 || ::_isatty(fd) == 0) return false;
  const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || ::GetConsoleMode(console, &mode) == 0) return false;
  // The progress line needs the cursor controls; consoles too old for them get none.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT: signal = SIGINT; break;
    case CTRL_BREAK_EVENT: signal = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = SIGTERM; break;
    default: return FALSE;
  }
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
  stopRequested.store(true);
  if (signal == SIGTERM) {
    // The process ends as soon as this returns: give the conversion the moment it
    // needs to stop and remove its temporary file (the system allows a few seconds).
    ::Sleep(4000);
  }
  return TRUE;
}

}  // namespace

const std::atomic<bool>& CatchStopRequests() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  return stopRequested;
}

int StopRequestSignal() { return stopSignal.load(); }

std::string StopRequestName(int signal) {
  switch (signal) {
    case SIGINT: return "Ctrl+C";
    case SIGBREAK: return "Ctrl+Break";
    case SIGTERM: return "closing the console";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace zentrel::platform
