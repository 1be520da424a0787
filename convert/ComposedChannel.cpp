// The layout and bytes of an aligned channel's composed blocks.
#include "convert/ComposedChannel.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zentrel {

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

std::uint64_t ComposedChannel::Bytes() const {
  const std::uint32_t full = samples_ / blockSize_;
  const std::uint32_t rest = samples_ % blockSize_;
  return BlockOffset(full) - offset_ + (rest != 0 ? DataBlockHeader::kSize + 2 * static_cast<std::uint64_t>(rest) : 0);
}

DataBlockHeader ComposedChannel::Header(std::uint32_t b) const {
  DataBlockHeader header = template_;
  const std::uint32_t full = samples_ / blockSize_;
  header.setWords(static_cast<std::int16_t>(b < full ? blockSize_ : samples_ % blockSize_));
  header.setTimestamp(template_.timestamp() + b * ticksPerBlock_);
  return header;
}

DataBlockHeader ComposedChannel::FinalTemplate() const {
  const std::uint32_t full = samples_ / blockSize_;
  const std::uint32_t rest = samples_ % blockSize_;
  DataBlockHeader header = template_;
  header.setWords(static_cast<std::int16_t>(rest != 0 ? rest : blockSize_));
  header.setTimestamp(template_.timestamp() + full * ticksPerBlock_);
  return header;
}

std::uint64_t ComposedChannel::OffsetOf(std::uint32_t start) const {
  const std::uint32_t b = start / blockSize_;
  const std::uint32_t within = start % blockSize_;
  return within == 0 ? BlockOffset(b) : BlockOffset(b) + DataBlockHeader::kSize + 2 * static_cast<std::uint64_t>(within);
}

std::size_t ComposedChannel::ComposedBytes(std::uint32_t count, std::uint32_t blockSize) {
  const std::size_t headers = count / std::max<std::uint32_t>(blockSize, 1) + 1;
  return 2 * static_cast<std::size_t>(count) + headers * DataBlockHeader::kSize;
}

std::size_t ComposedChannel::Compose(const std::int16_t* samples, std::uint32_t start, std::uint32_t count,
                                     std::uint8_t* out) const {
  std::uint8_t* at = out;
  std::uint32_t p = start;
  const std::uint32_t end = start + count;
  while (p < end) {
    const std::uint32_t b = p / blockSize_;
    const std::uint32_t within = p % blockSize_;
    if (within == 0) {
      const DataBlockHeader header = Header(b);
      std::memcpy(at, header.bytes.data(), DataBlockHeader::kSize);
      at += DataBlockHeader::kSize;
    }
    const std::uint32_t n = std::min(blockSize_ - within, end - p);
    const std::int16_t* from = samples + (p - start);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at, from, 2 * static_cast<std::size_t>(n));
    } else {
      for (std::uint32_t i = 0; i < n; ++i) le::WriteI16(at + 2 * static_cast<std::size_t>(i), from[i]);
    }
    at += 2 * static_cast<std::size_t>(n);
    p += n;
  }
  return static_cast<std::size_t>(at - out);
}

std::size_t ComposedChannel::Pieces(const std::int16_t* samples, std::uint32_t start, std::uint32_t count,
                                    std::span<DataBlockHeader> headers,
                                    std::span<platform::WritePiece> pieces) const {
  if constexpr (std::endian::native != std::endian::little) return 0;
  std::size_t made = 0;
  std::size_t headed = 0;
  std::uint32_t p = start;
  const std::uint32_t end = start + count;
  while (p < end) {
    const std::uint32_t b = p / blockSize_;
    const std::uint32_t within = p % blockSize_;
    if (within == 0) {
      if (headed == headers.size() || made == pieces.size()) return 0;
      headers[headed] = Header(b);
      pieces[made++] = {headers[headed].bytes.data(), DataBlockHeader::kSize};
      ++headed;
    }
    if (made == pieces.size()) return 0;
    const std::uint32_t n = std::min(blockSize_ - within, end - p);
    pieces[made++] = {samples + (p - start), 2 * static_cast<std::size_t>(n)};
    p += n;
  }
  return made;
}

std::uint32_t ComposedChannel::SamplesFitting(std::size_t room) const {
  // s samples from any start meet at most s / blockSize + 1 block starts, so
  // 2 s + (s / blockSize + 1) kSize bytes; s (2 blockSize + kSize) <= (room - kSize)
  // blockSize keeps that within room.
  if (room <= 2 * DataBlockHeader::kSize) return 1;
  const std::uint64_t fit = static_cast<std::uint64_t>(room - DataBlockHeader::kSize) * blockSize_ /
                            (2 * static_cast<std::uint64_t>(blockSize_) + DataBlockHeader::kSize);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(fit, 1, UINT32_MAX));
}

}  // namespace zentrel
