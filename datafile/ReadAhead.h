// Reads a file from an offset to its end, in order, one piece at a time, while
// threads of its own read the next pieces: the caller's work on a piece (hashing
// it, walking its block headers) overlaps the system's copying of the next ones,
// and a piece is still in the processor's cache when the caller takes it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "datafile/BinaryFile.h"

namespace zentrel {

class ReadAhead {
 public:
  static constexpr std::size_t kDefaultPieceBytes = std::size_t{256} << 10;
  // Pieces read or held at once.
  static constexpr std::size_t kSlots = 8;
  // Threads reading; with none (asked for or to spare), Next reads each piece itself.
  static constexpr int kReaders = 2;

  ReadAhead(const InputFile& file, std::uint64_t start, std::size_t pieceBytes = kDefaultPieceBytes,
            int readers = kReaders);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // False when the buffers could not be had.
  bool Ready() const { return ready_; }
  // Gives the next piece, which stays valid until the next call: pieceBytes bytes,
  // fewer for the last, none at the end of the file. False on a read error.
  bool Next(std::span<const std::uint8_t>& piece);

 private:
  struct Slot {
    std::uint8_t* bytes = nullptr;  // pieceBytes_ of memory_
    std::uint64_t piece = 0;
    std::int64_t got = 0;
    bool filled = false;
  };

  void ReaderLoop();
  // Reads piece number k into its slot (no lock held).
  std::int64_t ReadPiece(std::uint64_t k);

  const InputFile& file_;
  const std::uint64_t start_;
  const std::size_t pieceBytes_;
  bool ready_ = false;
  // Every slot's bytes in one allocation: a few page faults when first filled.
  platform::LargeArray<std::uint8_t> memory_;
  std::vector<Slot> slots_;
  std::vector<std::thread> readers_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t claimed_ = 0;   // pieces handed to readers so far
  std::uint64_t given_ = 0;     // pieces handed to the caller so far
  std::uint64_t lastPiece_ = UINT64_MAX;  // the first piece found short or failed
  bool holding_ = false;        // the caller holds piece given_ - 1
  bool stopping_ = false;
  bool finished_ = false;       // the last piece was given
  bool failed_ = false;         // a read failed: every later Next fails
};

}  // namespace zentrel
