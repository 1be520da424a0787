// The layout and bytes of an aligned channel's composed blocks.
#include "convert/ComposedChannel.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zentrel {

// Works out the offsets, headers and bytes of a channel's blocks from its start, length and block
// size alone, so no call depends on an earlier one. Compose and Pieces both walk a stretch through
// WalkBlocks, one copying into a buffer and the other pointing at the samples, while OffsetOf says
// where the result goes. The constructor raises a block size of 0 to 1, because the methods divide
// by it.
ComposedChannel::ComposedChannel(const DataBlockHeader& blockTemplate, std::uint64_t offset,
                                 std::uint32_t samples, std::uint32_t blockSize, std::uint32_t ticksPerBlock)
    : template_(blockTemplate),
      offset_(offset),
      samples_(samples),
      blockSize_(blockSize > 0 ? blockSize : 1),
      ticksPerBlock_(ticksPerBlock) {
  template_.clearReservedBytes();
}

std::uint64_t ComposedChannel::BlockOffset(std::uint32_t b) const {
  return offset_ + static_cast<std::uint64_t>(b) * (DataBlockHeader::kSize + 2 * static_cast<std::uint64_t>(blockSize_));
}

// The full blocks end where block number full would start; a remainder adds one more header and
// its samples. 250 samples in blocks of 100 take 3 headers plus 500 bytes.
std::uint64_t ComposedChannel::Bytes() const {
  const std::uint32_t full = samples_ / blockSize_;
  const std::uint32_t rest = samples_ % blockSize_;
  return BlockOffset(full) - offset_ + (rest != 0 ? DataBlockHeader::kSize + 2 * static_cast<std::uint64_t>(rest) : 0);
}

DataBlockHeader ComposedChannel::Header(std::uint32_t b) const {
  DataBlockHeader header = template_;
  const std::uint32_t full = samples_ / blockSize_;
  header.setWords(static_cast<std::int16_t>(b < full ? blockSize_ : samples_ % blockSize_));
  // Only full blocks lie before block b, so this product also holds for the shorter last block.
  header.setTimestamp(template_.timestamp() + b * ticksPerBlock_);
  return header;
}

std::uint64_t ComposedChannel::OffsetOf(std::uint32_t start) const {
  const std::uint32_t b = start / blockSize_;
  const std::uint32_t within = start % blockSize_;
  // A stretch that starts on a block boundary begins with that block's header, so the header's
  // offset is the answer. From inside a block, the header lies before the stretch and has to be
  // skipped.
  return within == 0 ? BlockOffset(b) : BlockOffset(b) + DataBlockHeader::kSize + 2 * static_cast<std::uint64_t>(within);
}

std::size_t ComposedChannel::ComposedBytes(std::uint32_t count, std::uint32_t blockSize) {
  // The extra header covers a stretch that starts just before a boundary: 120 samples from sample
  // 90, in blocks of 100, meet the headers at 100 and 200, and 120 / 100 + 1 is 2.
  const std::size_t headers = count / std::max<std::uint32_t>(blockSize, 1) + 1;
  return 2 * static_cast<std::size_t>(count) + headers * DataBlockHeader::kSize;
}

namespace {

// Walks samples [start, start + count) of a channel in blocks of blockSize in the
// file's order: onHeader(b) for each block b that begins among them, before
// onSamples(first, n) for each stretch of n samples within one block (first
// counted from start). Stops as soon as either returns false, and returns whether
// it went through.
template <class OnHeader, class OnSamples>
bool WalkBlocks(std::uint32_t blockSize, std::uint32_t start, std::uint32_t count, OnHeader onHeader,
                OnSamples onSamples) {
  // With blockSize 100, start 150 and count 120, the walk gives 50 samples, then header 2, then 70
  // samples. start + count must fit in 32 bits.
  std::uint32_t p = start;
  const std::uint32_t end = start + count;
  while (p < end) {
    const std::uint32_t within = p % blockSize;
    if (within == 0 && !onHeader(p / blockSize)) return false;
    const std::uint32_t n = std::min(blockSize - within, end - p);
    if (!onSamples(p - start, n)) return false;
    p += n;
  }
  return true;
}

}  // namespace

std::size_t ComposedChannel::Compose(const std::int16_t* samples, std::uint32_t start, std::uint32_t count,
                                     std::uint8_t* out) const {
  std::uint8_t* at = out;
  WalkBlocks(
      blockSize_, start, count,
      [&](std::uint32_t b) {
        const DataBlockHeader header = Header(b);
        std::memcpy(at, header.bytes.data(), DataBlockHeader::kSize);
        at += DataBlockHeader::kSize;
        return true;
      },
      [&](std::uint32_t first, std::uint32_t n) {
        const std::int16_t* from = samples + first;
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(at, from, 2 * static_cast<std::size_t>(n));
        } else {
          for (std::uint32_t i = 0; i < n; ++i) le::WriteI16(at + 2 * static_cast<std::size_t>(i), from[i]);
        }
        at += 2 * static_cast<std::size_t>(n);
        return true;
      });
  return static_cast<std::size_t>(at - out);
}

std::size_t ComposedChannel::Pieces(const std::int16_t* samples, std::uint32_t start, std::uint32_t count,
                                    std::span<DataBlockHeader> headers,
                                    std::span<platform::WritePiece> pieces) const {
  if constexpr (std::endian::native != std::endian::little) return 0;
  std::size_t made = 0;
  std::size_t headed = 0;
  const bool fitted = WalkBlocks(
      blockSize_, start, count,
      [&](std::uint32_t b) {
        if (headed == headers.size() || made == pieces.size()) return false;
        headers[headed] = Header(b);
        // The piece points into headers, so that array, like samples, must stay in place and
        // unchanged until the pieces are written.
        pieces[made++] = {headers[headed++].bytes.data(), DataBlockHeader::kSize};
        return true;
      },
      [&](std::uint32_t first, std::uint32_t n) {
        if (made == pieces.size()) return false;
        pieces[made++] = {samples + first, 2 * static_cast<std::size_t>(n)};
        return true;
      });
  // A list that ran out of room is given up whole, so that a partial stretch is not taken for a
  // complete one.
  return fitted ? made : 0;
}

std::uint32_t ComposedChannel::SamplesFitting(std::size_t room) const {
  // s samples from any start meet at most s / blockSize + 1 block starts, so
  // 2 s + (s / blockSize + 1) kSize bytes; s (2 blockSize + kSize) <= (room - kSize)
  // blockSize keeps that within room.
  if (room <= 2 * DataBlockHeader::kSize) return 1;
  const std::uint64_t fit = static_cast<std::uint64_t>(room - DataBlockHeader::kSize) * blockSize_ /
                            (2 * static_cast<std::uint64_t>(blockSize_) + DataBlockHeader::kSize);
  // The clamp comes before the narrowing to 32 bits, so a very large room gives the largest count
  // and not a wrapped one.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(fit, 1, UINT32_MAX));
}

}  // namespace zentrel
