// The readers and the hand-over of pieces in file order.
#include "datafile/ReadAhead.h"

#include <system_error>

namespace zentrel {

// Threads start last, once memory_ and slots_ are in place, because a reader may claim a piece at
// once. The early returns leave ready_ false, and Next then fails.
ReadAhead::ReadAhead(const InputFile& file, std::uint64_t start, std::size_t pieceBytes, int readers)
    : file_(file), start_(start), pieceBytes_(pieceBytes > 0 ? pieceBytes : kDefaultPieceBytes) {
  // Keeps kSlots * pieceBytes_ from wrapping round to a small allocation.
  if (pieceBytes_ > SIZE_MAX / kSlots) return;
  memory_ = platform::MakeLargeArray<std::uint8_t>(kSlots * pieceBytes_);
  if (!memory_) return;
  slots_.resize(kSlots);
  for (std::size_t i = 0; i < kSlots; ++i) slots_[i].bytes = memory_.get() + i * pieceBytes_;
  ready_ = true;
  for (int i = 0; i < readers; ++i) {
    try {
      readers_.emplace_back(&ReadAhead::ReaderLoop, this);
    } catch (const std::system_error&) {
      break;  // fewer readers; with none, Next reads
    }
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // A reader in the middle of a read finishes that piece before it sees stopping_, so the join can
  // wait for one read. The buffers must outlive it.
  for (std::thread& reader : readers_) reader.join();
}

std::int64_t ReadAhead::ReadPiece(std::uint64_t k) {
  Slot& slot = slots_[k % kSlots];
  return file_.ReadAt(start_ + k * pieceBytes_, slot.bytes, pieceBytes_);
}

void ReadAhead::ReaderLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Piece k's slot is free once the caller has let go of piece k - kSlots.
    changed_.wait(lock, [&] {
      // A held piece still occupies its slot. With given_ at 3 and piece 2 held, released is 2 and
      // claims stop at piece 9, since piece 10 would overwrite slot 2.
      const std::uint64_t released = holding_ ? given_ - 1 : given_;
      return stopping_ || (claimed_ <= lastPiece_ && claimed_ < released + kSlots);
    });
    if (stopping_) return;
    const std::uint64_t k = claimed_++;
    lock.unlock();
    const std::int64_t got = ReadPiece(k);
    lock.lock();
    Slot& slot = slots_[k % kSlots];
    slot.piece = k;
    slot.got = got;
    slot.filled = true;
    // A short piece ends the file; nothing after it is read.
    if (got != static_cast<std::int64_t>(pieceBytes_) && k < lastPiece_) lastPiece_ = k;
    changed_.notify_all();
  }
}

bool ReadAhead::Next(std::span<const std::uint8_t>& piece) {
  piece = {};
  if (!ready_) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (holding_) {
    slots_[(given_ - 1) % kSlots].filled = false;
    holding_ = false;
    changed_.notify_all();
  }
  if (finished_) return !failed_;
  const std::uint64_t k = given_;
  Slot& slot = slots_[k % kSlots];
  if (readers_.empty()) {
    slot.got = ReadPiece(k);
    slot.piece = k;
    slot.filled = true;
  } else {
    // Readers may finish out of order, so the slot must hold piece k itself.
    changed_.wait(lock, [&] { return slot.filled && slot.piece == k; });
  }
  ++given_;
  holding_ = true;
  // When the length is an exact multiple of pieceBytes_, the last piece has 0 bytes and Next still
  // returns true.
  if (slot.got != static_cast<std::int64_t>(pieceBytes_)) finished_ = true;
  if (slot.got < 0) {
    failed_ = true;
    return false;
  }
  piece = {slot.bytes, static_cast<std::size_t>(slot.got)};
  return true;
}

}  // namespace zentrel
