// Walks a file's block sequence over large reads made ahead by threads of their
// own: each block header with the offset it lies at, its payload passed over
// without a copy or copied out. Used for the conversion's walks over the blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "datafile/BinaryFile.h"
#include "datafile/ContentHash.h"
#include "datafile/KdrRecords.h"
#include "datafile/ReadAhead.h"

namespace zentrel {

class BlockScanner {
 public:
  enum class Step { Block, End, Failed };

  // Reads file from offset start on, pieceBytes at a time, readers threads ahead
  // of the walk.
  BlockScanner(const InputFile& file, std::uint64_t start,
               std::size_t pieceBytes = ReadAhead::kDefaultPieceBytes, int readers = ReadAhead::kReaders);
  BlockScanner(const BlockScanner&) = delete;
  BlockScanner& operator=(const BlockScanner&) = delete;

  // False when the read buffers could not be had.
  bool Ready() const { return reader_.Ready(); }

  // The next block header and the offset of its first byte. End when fewer than
  // 16 bytes are left; Failed on a read error.
  Step NextHeader(DataBlockHeader& header, std::uint64_t& offset);
  // Passes over bytes of payload (at most one largest block's) after the header,
  // copying them to copy when it is not null. End when the file stops first: the
  // block is cut short; Failed on a read error.
  Step SkipPayload(std::size_t bytes, std::uint8_t* copy = nullptr);
  // Feeds every byte read from now on to hash, in file order (the reads follow one
  // another from start to the end of the file).
  void SetHash(ContentHash* hash) { hash_ = hash; }
  // The offset after the last header or payload passed over.
  std::uint64_t Position() const { return position_; }

 private:
  // Takes the next piece; false at the end of the file or on a read error
  // (failed_ set).
  bool NextPiece();

  ReadAhead reader_;
  std::span<const std::uint8_t> piece_;  // the piece that holds position_, if any
  std::uint64_t pieceStart_;             // the file offset of piece_[0]
  std::uint64_t position_;               // the file offset of the next byte to walk
  bool atEnd_ = false;
  bool failed_ = false;
  ContentHash* hash_ = nullptr;
};

}  // namespace zentrel
