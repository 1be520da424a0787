// The file layer: reading and writing whole files in large sequential buffers,
// with every failure recorded so that a failed read or write fails the run, and
// positional reads and writes that several threads may make at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "datafile/BackgroundSync.h"
#include "datafile/PairCommit.h"
#include "platform/Platform.h"

namespace zentrel {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a regular file for reading; false for a missing, unreadable or
  // non-regular file (a folder, say).
  bool Open(const std::string& path);
  // Opens the file another handle has open (an output being written), for reading.
  bool OpenSameAs(const platform::File& file);
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads up to n bytes; returns how many were read (fewer only at the end of the
  // file or on a read error, which Failed() then reports).
  std::size_t Read(void* data, std::size_t n);
  std::uint64_t Position() const { return position_; }
  bool Seek(std::uint64_t position);
  std::uint64_t Length() const { return length_; }
  bool Failed() const { return failed_; }
  void Close();

  // Reads up to n bytes at offset, leaving the stream where it is; safe to call
  // from several threads at once. Returns the count read, fewer than n only at the
  // end of the file, or -1 on a read error (Failed() is not changed).
  std::int64_t ReadAt(std::uint64_t offset, void* data, std::size_t n) const;
  // Tells the system that n bytes at offset will be read soon, so that they can
  // come from the disk meanwhile (reads going backwards get no read-ahead).
  void WillNeed(std::uint64_t offset, std::uint64_t n) const;

 private:
  // Learns the length of a newly opened file and readies the buffer.
  bool Opened();
  platform::File file_;
  std::unique_ptr<char[]> buffer_;  // the bytes read ahead
  std::uint64_t bufferStart_ = 0;   // the file offset of buffer_[0]
  std::size_t buffered_ = 0;        // how many bytes buffer_ holds
  std::uint64_t position_ = 0;      // where the next Read starts
  std::uint64_t length_ = 0;
  bool failed_ = false;
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file, truncating an existing one.
  bool Create(const std::string& path);
  // Starts a whole output for path: while it is written it lives in a temporary
  // file beside path (without a name where the system allows, so that a killed
  // run leaves nothing), and only Commit() gives it the name path, so that a run
  // that fails or is killed never leaves a partial file there nor harms the file
  // that had the name. A symbolic link at path is replaced, never followed. A path
  // that names a pipe or a device (or /dev/stdout and its kind) is written
  // directly. False for a folder, or when no temporary can be made.
  bool CreateWhole(const std::string& path);
  // Whether the output is a whole one (else it is written directly).
  bool IsWhole() const { return whole_; }
  // Starts an output that lives only in a new temporary file in folder (without a
  // name where the system allows), for bytes to be copied elsewhere once complete
  // (ReadAt reads them back). It never gets a name of its own: Discard, Close and
  // the destructor remove it. False when no such file can be made there.
  bool CreateTemporary(const std::string& folder);
  // Ends a whole output: flushes it and forces it to the disk, and hands it over
  // to be put in place (CommitPair), still open. False, with the temporary
  // removed, when any of it fails.
  bool Seal(SealedFile& sealed);
  // Seals a whole output and gives it its name alone (for a directly written
  // output: closes it). False, with nothing renamed and the temporary removed,
  // when any of it fails.
  bool Commit();
  // Closes the file and removes a whole output's temporary; the file that has the
  // output's name stays as it was. The destructor and Create do the same.
  void Discard();
  // The file being written: the temporary of a whole output (empty while it has no
  // name), else the path given.
  const std::string& WritingPath() const { return writingPath_; }
  // Bytes that can still be written where the output is being written.
  std::uint64_t SpaceAvailable() const;
  // Opens the output being written again for reading (for its hash).
  bool OpenReader(InputFile& reader) const;
  bool IsOpen() const { return file_.IsOpen(); }
  // Writes n bytes; false when they could not all be written. Once a write has
  // failed every later call fails too.
  bool Write(const void* data, std::size_t n);
  // Flushes and closes; false when anything written could not reach the file. A
  // whole output is committed.
  bool Close();
  bool Failed() const { return failed_; }

  // Hands everything written so far to the file; false (and Failed()) when it
  // cannot be written.
  bool Flush();
  // True for a regular file, which WriteAt can fill in any order; false for a
  // device, a pipe or a closed file.
  bool IsRegularFile() const;
  // Writes all n bytes at offset, apart from the stream (Flush() first); safe to
  // call from several threads at once for different ranges. False when they could
  // not all be written (Failed() is not changed).
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) const;
  // Reads up to n bytes at offset of what was written and handed to the file
  // (Flush() first): the count, fewer than n only at its end, or -1 on an error.
  std::int64_t ReadAt(std::uint64_t offset, void* data, std::size_t n) const;
  // The size of what was handed to the file (Flush() first); false when it cannot
  // be found out.
  bool Size(std::uint64_t& size) const { return file_.Size(size); }
  // The pieces one after another from offset on, as WriteAt writes one.
  bool WriteGatherAt(std::uint64_t offset, const platform::WritePiece* pieces, std::size_t count) const;
  // Lets the system start putting what is written so far on the disk while the
  // conversion goes on (for a whole output, forces it there on a thread of its
  // own), so that Commit() waits less, and never waits for the disk itself. A
  // force that fails makes Commit() fail. Nothing for a temporary of
  // CreateTemporary, which is read back soon.
  void StartWriteBack() const;

 private:
  // Readies the buffer of a newly opened file.
  bool Opened();
  // Opens a new temporary beside target, to be named target (once complete, for a
  // whole output).
  bool OpenTemporaryFor(const std::string& target);
  // Hands the buffered bytes to the file; false when they cannot all be written.
  bool Drain();
  // Ends the forcing thread; false when a force failed.
  bool EndSync();

  platform::File file_;
  // A whole output's forcing thread; ended before the file is closed.
  std::unique_ptr<BackgroundSync> sync_;
  bool regular_ = false;            // written by offset (else in sequence)
  std::unique_ptr<char[]> buffer_;  // the bytes not yet handed to the file
  std::size_t buffered_ = 0;
  std::uint64_t drained_ = 0;       // bytes handed to the file so far
  bool failed_ = false;
  std::string writingPath_;
  // The name Commit() gives the temporary of a whole output.
  std::string finalPath_;
  bool whole_ = false;
  bool temporary_ = false;  // made by CreateTemporary
};

}  // namespace zentrel
