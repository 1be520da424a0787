// What the engine and the programs need from the operating system, in one place:
// files read and written by offset, the whole-output replace with its temporaries
// and lock, the machine's memory and free disk space, requests to stop, and the
// console. PosixPlatform.cpp (with PosixNames.cpp for temporaries, names and
// locks) and WindowsPlatform.cpp implement it; no other source of the engine
// includes a system header. Every path is UTF-8 (on Windows it is converted to UTF-16 before
// it reaches the system, so any file name opens).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace zentrel::platform {

// A stretch of bytes that WriteGatherAt writes after the one before it.
struct WritePiece {
  const void* data = nullptr;
  std::size_t size = 0;
};

// An open file of the system, closed with its object. Reads and writes by offset
// leave no position behind them, so several threads may use one file at once.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file for reading. False for a missing or unreadable
  // path, and for anything that is not a regular file (then notAFile, when given,
  // is set): a folder, a pipe or a device is refused without blocking.
  bool OpenForReading(const std::string& path, bool* notAFile = nullptr);
  // Opens any file but a folder for reading from its start to its end, a pipe
  // too (then waiting for its writer). False for a folder (with isFolder set) or a
  // path that cannot be opened.
  bool OpenStream(const std::string& path, bool& isFolder);
  // Opens path for writing, creating it or cutting an existing file to nothing.
  // A pipe or a device opens too.
  bool OpenForWriting(const std::string& path);
  // Creates a new, empty file for writing and reading; false, with exists set,
  // when the name is taken already. Readable and writable as any new file of the
  // user.
  bool CreateNew(const std::string& path, bool& exists);
  // Creates a file without a name in folder, for writing and reading, that goes
  // away with its handle (with the process, however it ends) unless LinkAs gives
  // it a name first. False where the system or the file system has no such files.
  bool CreateUnnamed(const std::string& folder);
  // Gives a file made by CreateUnnamed the new name path (which must be free).
  bool LinkAs(const std::string& path) const;
  // Opens other's file again, for reading by offset alongside it.
  bool OpenSameAs(const File& other);

  bool IsOpen() const;
  // True for a regular file (false for a pipe, a device or a closed file).
  bool IsRegular() const;
  // The file's size in bytes; false when it cannot be found out.
  bool Size(std::uint64_t& size) const;

  // Reads up to n bytes at offset: the count read, fewer than n only at the end of
  // the file, or -1 on an error.
  std::int64_t ReadAt(std::uint64_t offset, void* data, std::size_t n) const;
  // Writes all n bytes at offset; false when they could not all be written.
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) const;
  // Writes the pieces one after another from offset on, in as few calls to the
  // system as it takes (bytes gathered from several places without copying them
  // into one first); false when they could not all be written.
  bool WriteGatherAt(std::uint64_t offset, const WritePiece* pieces, std::size_t count) const;
  // Whether WriteGatherAt hands many pieces to the system in one call; where it
  // cannot, small pieces are cheaper copied into one buffer and written at once.
  static bool GathersInOneCall();
  // Reads up to n bytes where the last sequential read ended: the count, 0 at the
  // end, or -1 on an error.
  std::int64_t Read(void* data, std::size_t n);
  // Writes all n bytes where the last sequential write ended (for pipes and devices).
  bool Write(const void* data, std::size_t n);
  // Tells the system that n bytes at offset will be read soon (only advice).
  void WillNeed(std::uint64_t offset, std::uint64_t n) const;
  // Asks the system to start writing what was written to the file so far to the
  // disk now, in the file's order, without waiting for it (only advice): a later
  // SyncToDisk then has less to wait for.
  void StartWriteBack() const;
  // Forces everything written to the disk.
  bool SyncToDisk() const;
  // Closes the file; false when the system reports that closing failed.
  bool Close();

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle
};

// A stream whose text is kept for the program (in memory, or in a temporary file
// that goes away with it where the system has no memory streams).
class TextCapture {
 public:
  TextCapture();
  ~TextCapture();
  TextCapture(const TextCapture&) = delete;
  TextCapture& operator=(const TextCapture&) = delete;

  // The stream to write to; null when none could be made.
  std::FILE* Stream() const { return stream_; }
  // Closes the stream and returns everything written to it.
  std::string Finish();

 private:
  std::FILE* stream_ = nullptr;
  char* buffer_ = nullptr;  // the memory stream's text
  std::size_t size_ = 0;
};

// A description of the last failed call of this thread (for messages).
std::string LastErrorText();

// Appends everything the program's standard input holds to text; false on a read
// error.
bool ReadStandardInput(std::string& text);

// Whether outputs can be made in the folder path: kUsable, or why not (details
// in LastErrorText() for kUnreachable and kNotWritable).
enum class FolderCheck { kUsable, kMissing, kUnreachable, kNotAFolder, kNotWritable };
FolderCheck CheckOutputFolder(const std::string& path);

// What a name stands for, as an output: nothing yet; a regular file; a symbolic
// link (which an output replaces as a name, never following it); a stream (a
// pipe, a device, or a name of this process's own descriptors such as
// /dev/stdout), which is written through; a folder.
enum class NameKind { kAbsent, kFile, kLink, kStream, kFolder };
NameKind ClassifyName(const std::string& path);

// Creates a new, empty file in the folder of target for writing and reading:
// without a name where the system allows (temporaryPath then empty; a killed run
// leaves nothing), else named by TemporaryNameFor. False when no such file can be
// made.
bool CreateTemporaryBeside(const std::string& target, File& file, std::string& temporaryPath);

// A free name beside target for a temporary of this process:
// target + ".part-HOST-PROCESS-N" (so never ending in ".kdr"), which
// RemoveStaleTemporaries recognises once the process is gone.
std::string TemporaryNameFor(const std::string& target);

// Gives the open file of CreateTemporaryBeside a name of TemporaryNameFor when it
// has none yet (temporaryPath empty), so that MoveIntoPlace can move it.
bool NameTemporary(const File& file, const std::string& target, std::string& temporaryPath);

// Removes the temporaries (of TemporaryNameFor) in folder that processes of this
// host left behind when they ended without removing them; never one of another
// host or of a process still running.
void RemoveStaleTemporaries(const std::string& folder);

// Gives the closed file temporaryPath the name target in one step, replacing a
// file or link of that name, and makes the new name durable.
bool MoveIntoPlace(const std::string& temporaryPath, const std::string& target);

// What tells files apart: the same for every name of one file (hard and symbolic
// links too), different for different files that exist at the same time.
struct FileIdentity {
  std::uint64_t device = 0;  // the file system (a volume on Windows)
  std::uint64_t number = 0;  // the file on it (inode, file index)
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file that path names, through links; false when there is no
// such file (or it cannot be reached).
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// Gives the file or link from the new name to (a free one) in one step.
bool RenameFile(const std::string& from, const std::string& to);

// Gives the regular file path a second name, newName (a free one).
bool LinkFile(const std::string& path, const std::string& newName);

// Removes the file at path; nothing happens when it is gone already.
void RemoveFile(const std::string& path);

// A lock on a name, held by one process (and one holder in it) at a time, across
// the hosts that share the folder where the system allows: a lock file at path,
// removed again when it is released.
class NameLock {
 public:
  NameLock() = default;
  ~NameLock() { Unlock(); }
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;

  // Waits until the lock is had; false when the lock file cannot be made.
  bool Lock(const std::string& path);
  void Unlock();

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle
  std::string path_;
};

// A write to a pipe whose reader has gone fails with an error, instead of ending
// the program (SIGPIPE on POSIX systems; nothing to do on Windows).
void IgnoreBrokenPipes();
// Whether the last failed call of this thread wrote to a pipe whose reader had gone.
bool LastErrorWasClosedPipe();

// The machine's memory (with its swap or page file) in bytes; the largest value
// when unknown.
std::uint64_t MachineMemory();

// Bytes that can still be written to the file system holding the file or folder
// at path; the largest value when unknown.
std::uint64_t SpaceAvailableFor(const std::string& path);

// The folder for this user's temporary files: $TMPDIR (else /tmp) on POSIX
// systems, the folder GetTempPath names (%TMP%, else %TEMP%, ...) on Windows.
std::string TemporaryFolder();
// The environment variable that moves it ("TMPDIR", "TMP"), for messages.
const char* TemporaryFolderVariable();

// Memory for a large buffer that is used over and over (a window of the file, a
// worker's chunks), in huge pages where the system gives them on request: its
// first touch then costs a few page faults instead of one per 4 KiB, which the
// start of a conversion would wait for. Null when it cannot be had. Free it with
// FreeLarge (LargeArray does).
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* memory);

struct LargeDeleter {
  void operator()(void* memory) const { FreeLarge(memory); }
};
template <class T>
using LargeArray = std::unique_ptr<T[], LargeDeleter>;

// count elements of a trivial type, uninitialised; null when they cannot be had.
template <class T>
LargeArray<T> MakeLargeArray(std::size_t count) {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return LargeArray<T>(static_cast<T*>(AllocateLarge(count * sizeof(T))));
}

// The calendar time of when in UTC; false when it cannot be given.
bool UtcTime(std::time_t when, std::tm& utc);

// The identity of this process, for the names of temporary files.
unsigned long ProcessId();

// A UTF-8 path as the standard library's path, and back.
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

// The program's arguments after its name, in UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);
// Readies the console for UTF-8 text (Windows); nothing elsewhere.
void PrepareConsole();
// True when stream is a terminal that understands the cursor controls of the
// progress line.
bool IsProgressTerminal(std::FILE* stream);

// Requests to stop from outside: SIGINT, SIGTERM and SIGHUP on POSIX systems;
// Ctrl+C (as SIGINT), Ctrl+Break and closing the console (as SIGTERM) on
// Windows. The handlers only store; installed once, they return the flag they
// raise. A signal that the program inherited as ignored stays ignored (on
// Windows, Ctrl+C ignored by the starting process stays ignored by the system).
const std::atomic<bool>& CatchStopRequests();
// The signal number of the request that raised the flag; 0 while none came.
int StopRequestSignal();
// "SIGTERM", "Ctrl+C" and the like, for the message naming the interrupted file.
std::string StopRequestName(int signal);

}  // namespace zentrel::platform
