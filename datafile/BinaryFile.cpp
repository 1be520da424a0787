// Whole-file streams with 1 MiB buffers over the platform's files, every failed
// call recorded, and positional reads and writes on the same files.
#include "datafile/BinaryFile.h"

#include <algorithm>
#include <cstring>

namespace zentrel {

namespace {

// Buffers sequential reads and writes over platform files and keeps a failure flag for each
// stream. InputFile serves reads from one buffer of read-ahead bytes, while OutputFile collects
// small writes and hands them on through Drain. A whole output is written to a temporary, which
// Seal forces to the disk and passes to CommitPair, or which Discard removes. The forcing thread
// uses the same open file, so EndSync comes before the file is closed or handed over. Positional
// calls bypass the buffers and the failure flags.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
  Close();
  failed_ = false;
  length_ = 0;
  position_ = 0;
  if (!file_.OpenForReading(path)) return false;
  return Opened();
}

bool InputFile::OpenSameAs(const platform::File& file) {
  Close();
  failed_ = false;
  length_ = 0;
  position_ = 0;
  if (!file_.OpenSameAs(file)) return false;
  return Opened();
}

bool InputFile::Opened() {
  if (!file_.Size(length_)) {
    Close();
    return false;
  }
  buffer_ = std::make_unique<char[]>(kBufferSize);
  return true;
}

std::size_t InputFile::Read(void* data, std::size_t n) {
  if (!file_.IsOpen()) {
    failed_ = true;
    return 0;
  }
  auto* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < n) {
    // Testing position_ against bufferStart_ first keeps the subtraction from wrapping after a
    // seek backwards. With bufferStart_ 1048576 and position_ 1048676, copying begins at byte 100
    // of the buffer.
    if (position_ >= bufferStart_ && position_ - bufferStart_ < buffered_) {
      const auto at = static_cast<std::size_t>(position_ - bufferStart_);
      const std::size_t take = std::min(n - done, buffered_ - at);
      std::memcpy(out + done, buffer_.get() + at, take);
      done += take;
      position_ += take;
      continue;
    }
    if (n - done >= kBufferSize) {
      // A large read goes straight to the caller; it is short only at the end.
      const std::int64_t got = file_.ReadAt(position_, out + done, n - done);
      if (got < 0) {
        failed_ = true;
        break;
      }
      done += static_cast<std::size_t>(got);
      position_ += static_cast<std::uint64_t>(got);
      break;
    }
    const std::int64_t got = file_.ReadAt(position_, buffer_.get(), kBufferSize);
    if (got < 0) {
      failed_ = true;
      // The failed read may have overwritten part of the buffer, so nothing in it may be served
      // any more.
      buffered_ = 0;
      break;
    }
    bufferStart_ = position_;
    buffered_ = static_cast<std::size_t>(got);
    // Only a read of 0 bytes ends the loop here; after a shorter one the loop copies what came and
    // asks again.
    if (got == 0) break;  // the end of the file
  }
  return done;
}

// Only position_ moves: the buffer stays, so a seek within it costs no new read. Positions above
// INT64_MAX are refused and mark the stream as failed.
bool InputFile::Seek(std::uint64_t position) {
  if (!file_.IsOpen() || position > static_cast<std::uint64_t>(INT64_MAX)) {
    failed_ = true;
    return false;
  }
  position_ = position;
  return true;
}

std::int64_t InputFile::ReadAt(std::uint64_t offset, void* data, std::size_t n) const {
  return file_.ReadAt(offset, data, n);
}

void InputFile::WillNeed(std::uint64_t offset, std::uint64_t n) const { file_.WillNeed(offset, n); }

// Leaves failed_, length_ and position_ as they were, so Failed() still answers after closing; the
// next open resets them.
void InputFile::Close() {
  file_.Close();
  buffer_.reset();
  bufferStart_ = 0;
  buffered_ = 0;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const std::string& path) {
  Discard();
  failed_ = false;
  if (!file_.OpenForWriting(path)) return false;
  writingPath_ = path;
  return Opened();
}

bool OutputFile::CreateWhole(const std::string& path) {
  Discard();
  failed_ = false;
  switch (platform::ClassifyName(path)) {
    case platform::NameKind::kStream:
    case platform::NameKind::kFolder:
      // A folder is refused by the system, with its own reason.
      return Create(path);
    case platform::NameKind::kAbsent:
    case platform::NameKind::kFile:
    case platform::NameKind::kLink:
      break;
  }
  if (!OpenTemporaryFor(path)) return false;
  whole_ = true;
  sync_ = std::make_unique<BackgroundSync>(file_);
  return Opened();
}

bool OutputFile::CreateTemporary(const std::string& folder) {
  Discard();
  failed_ = false;
  // Named after this where it must have a name, so that those of ended runs are
  // recognised and swept.
  if (!OpenTemporaryFor(platform::Utf8FromPath(platform::PathFromUtf8(folder) / "zentrel-output"))) return false;
  temporary_ = true;
  return Opened();
}

bool OutputFile::OpenTemporaryFor(const std::string& target) {
  SweepStaleTemporariesOnce(target);
  std::string temporary;
  if (!platform::CreateTemporaryBeside(target, file_, temporary)) return false;
  writingPath_ = temporary;
  finalPath_ = target;
  return true;
}

bool OutputFile::Opened() {
  regular_ = file_.IsRegular();
  buffer_ = std::make_unique<char[]>(kBufferSize);
  buffered_ = 0;
  drained_ = 0;
  return true;
}

// For a regular file drained_ is also the offset of the next stream byte. The buffer counts as
// empty even after a failure, so Write, Flush and Close must record the false result in failed_.
bool OutputFile::Drain() {
  if (buffered_ == 0) return true;
  const bool ok = regular_ ? file_.WriteAt(drained_, buffer_.get(), buffered_) : file_.Write(buffer_.get(), buffered_);
  if (ok) drained_ += buffered_;
  buffered_ = 0;
  return ok;
}

bool OutputFile::Seal(SealedFile& sealed) {
  bool ok = whole_ && file_.IsOpen() && !failed_ && Drain();
  // A force that failed on the way may not be reported again by the last one.
  if (!EndSync()) ok = false;
  ok = ok && file_.SyncToDisk();
  buffer_.reset();
  if (!ok) {
    failed_ = true;
    Discard();
    return false;
  }
  // From here the sealed file owns the handle and the temporary. Clearing whole_ keeps a later
  // Discard, the destructor's included, from removing a temporary that is no longer this object's.
  sealed.Discard();
  sealed.file = std::move(file_);
  sealed.temporaryPath = writingPath_;
  sealed.target = finalPath_;
  writingPath_ = finalPath_;
  whole_ = false;
  return true;
}

bool OutputFile::Commit() {
  if (!whole_) return Close();
  SealedFile sealed;
  std::string why;
  if (Seal(sealed) && CommitPair(sealed, nullptr, std::string(), why)) return true;
  failed_ = true;
  return false;
}

void OutputFile::Discard() {
  // A directly written file keeps what was written to it, as a closed stream would.
  if (!whole_ && !temporary_ && file_.IsOpen()) (void)Drain();
  (void)EndSync();
  file_.Close();
  buffer_.reset();
  buffered_ = 0;
  if (whole_ || temporary_) {
    // A temporary without a name went with its handle.
    platform::RemoveFile(writingPath_);
    whole_ = false;
    temporary_ = false;
  }
}

// A temporary without a name has no path to ask about, so the folder of the final name is used
// instead; for a bare name such as "out" that folder is ".".
std::uint64_t OutputFile::SpaceAvailable() const {
  if (!writingPath_.empty()) return platform::SpaceAvailableFor(writingPath_);
  const std::string folder = platform::Utf8FromPath(platform::PathFromUtf8(finalPath_).parent_path());
  return platform::SpaceAvailableFor(folder.empty() ? std::string(".") : folder);
}

bool OutputFile::OpenReader(InputFile& reader) const { return reader.OpenSameAs(file_); }

bool OutputFile::Write(const void* data, std::size_t n) {
  if (failed_) return false;
  if (!file_.IsOpen()) {
    failed_ = true;
    return false;
  }
  if (n == 0) return true;
  // Earlier bytes go out first to keep the order. With 1048000 bytes buffered, 1000 more would
  // exceed 1048576, so the buffer is drained and then holds just the 1000.
  if (buffered_ + n > kBufferSize && !Drain()) {
    failed_ = true;
    return false;
  }
  // The buffer is empty here: had it held even one byte, the sum above would have exceeded
  // kBufferSize and drained it. The data can therefore go straight to the file at drained_.
  if (n >= kBufferSize) {
    const bool ok = regular_ ? file_.WriteAt(drained_, data, n) : file_.Write(data, n);
    if (!ok) {
      failed_ = true;
      return false;
    }
    drained_ += n;
    return true;
  }
  std::memcpy(buffer_.get() + buffered_, data, n);
  buffered_ += n;
  return true;
}

bool OutputFile::Flush() {
  if (!file_.IsOpen() || !Drain()) failed_ = true;
  return !failed_;
}

// Reports a failed force once: with sync_ gone, a second call returns true, so Seal must take the
// result into account the first time.
bool OutputFile::EndSync() {
  if (!sync_) return true;
  const bool ok = sync_->Finish();
  sync_.reset();
  return ok;
}

void OutputFile::StartWriteBack() const {
  // A whole output's force starts the writing itself, on its own thread: starting
  // it here as well would make the caller wait whenever the disk's queue is full.
  if (sync_) {
    sync_->Request();
  } else if (!temporary_) {
    file_.StartWriteBack();
  }
}

bool OutputFile::IsRegularFile() const { return file_.IsOpen() && regular_; }

// Leaves drained_ alone: later stream writes go on where the stream stood, over whatever was put
// there by offset.
bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t n) const {
  return file_.WriteAt(offset, data, n);
}

std::int64_t OutputFile::ReadAt(std::uint64_t offset, void* data, std::size_t n) const {
  return file_.ReadAt(offset, data, n);
}

bool OutputFile::WriteGatherAt(std::uint64_t offset, const platform::WritePiece* pieces, std::size_t count) const {
  return file_.WriteGatherAt(offset, pieces, count);
}

bool OutputFile::Close() {
  if (whole_) return Commit();
  if (temporary_) {
    Discard();
    return !failed_;
  }
  if (file_.IsOpen()) {
    if (!Drain()) failed_ = true;
    if (!file_.Close()) failed_ = true;
  }
  buffer_.reset();
  return !failed_;
}

}  // namespace zentrel
