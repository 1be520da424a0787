// Walks a file's block sequence in large positional reads: each block header with
// the offset it lies at, its payload passed over without a copy. Used for the
// conversion's scan pass, which needs every header but no sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "datafile/BinaryFile.h"
#include "datafile/ContentHash.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

class BlockScanner {
 public:
  enum class Step { Block, End, Failed };

  // Reads file from offset start on, bufferBytes at a time (at least one largest
  // block with its header).
  BlockScanner(const InputFile& file, std::uint64_t start, std::size_t bufferBytes = kDefaultBufferBytes);
  BlockScanner(const BlockScanner&) = delete;
  BlockScanner& operator=(const BlockScanner&) = delete;

  // False when the read buffer could not be had.
  bool Ready() const { return buffer_ != nullptr; }

  // The next block header and the offset of its first byte. End when fewer than
  // 16 bytes are left; Failed on a read error.
  Step NextHeader(DataBlockHeader& header, std::uint64_t& offset);
  // Passes over bytes of payload (at most one largest block's) after the header.
  // End when the file stops first: the block is cut short; Failed on a read error.
  Step SkipPayload(std::size_t bytes);
  // Feeds every byte read from now on to hash, in file order (the reads follow one
  // another from start to the end of the file).
  void SetHash(ContentHash* hash) { hash_ = hash; }
  // The offset after the last header or payload passed over.
  std::uint64_t Position() const { return bufferStart_ + position_; }

  static constexpr std::size_t kDefaultBufferBytes = std::size_t{4} << 20;

 private:
  // Makes at least need bytes from the position available; false at the end of the
  // file (or on a read error, with failed_ set).
  bool Fill(std::size_t need);

  const InputFile& file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::uint64_t bufferStart_;  // file offset of buffer_[0]
  std::size_t position_ = 0;   // next unread byte in buffer_
  std::size_t end_ = 0;        // bytes held in buffer_
  bool failed_ = false;
  ContentHash* hash_ = nullptr;
};

}  // namespace zentrel
