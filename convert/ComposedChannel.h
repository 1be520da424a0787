// Where an aligned channel's composed blocks lie in the output file and what their
// bytes are, for any stretch of the channel's samples: blocks of blockSize samples
// and a shorter last one, each headed by the channel's block template with its
// timestamp advanced. Lets a channel be written in pieces, in any order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "datafile/KdrRecords.h"
#include "platform/Platform.h"

namespace zentrel {

class ComposedChannel {
 public:
  ComposedChannel() = default;
  // blockTemplate: the header of the channel's first gathered block; offset: where
  // its first block goes; samples: the channel's length; blockSize: 1..32768.
  ComposedChannel(const DataBlockHeader& blockTemplate, std::uint64_t offset, std::uint32_t samples,
                  std::uint32_t blockSize, std::uint32_t ticksPerBlock);

  std::uint32_t Samples() const { return samples_; }
  // All bytes of the channel's blocks.
  std::uint64_t Bytes() const;
  // The header of block b.
  DataBlockHeader Header(std::uint32_t b) const;

  // Output offset of the bytes Compose gives for a stretch starting at sample start.
  std::uint64_t OffsetOf(std::uint32_t start) const;
  // Room Compose needs for count samples.
  static std::size_t ComposedBytes(std::uint32_t count, std::uint32_t blockSize);
  // Writes the bytes of samples [start, start + count) to out: the samples in
  // little-endian order with the header of every block that begins among them in
  // front of its first sample. Returns the byte count.
  std::size_t Compose(const std::int16_t* samples, std::uint32_t start, std::uint32_t count,
                      std::uint8_t* out) const;
  // The same bytes as pieces to write one after another, without copying the
  // samples: each block's header (made in headers) and the samples straight from
  // samples. Returns how many pieces, or 0 when they take more headers or pieces
  // than the room given, or when this machine does not keep 16-bit values in the
  // file's byte order.
  std::size_t Pieces(const std::int16_t* samples, std::uint32_t start, std::uint32_t count,
                     std::span<DataBlockHeader> headers, std::span<platform::WritePiece> pieces) const;
  // The most samples from any start whose Compose bytes fit in room bytes (at
  // least 1).
  std::uint32_t SamplesFitting(std::size_t room) const;

 private:
  std::uint64_t BlockOffset(std::uint32_t b) const;

  DataBlockHeader template_;
  std::uint64_t offset_ = 0;
  std::uint32_t samples_ = 0;
  std::uint32_t blockSize_ = 1;
  std::uint32_t ticksPerBlock_ = 0;
};

}  // namespace zentrel
