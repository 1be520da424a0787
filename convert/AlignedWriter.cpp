// Re-blocking of an aligned channel into composed continuous blocks.
#include "convert/AlignedWriter.h"

#include <algorithm>

namespace zentrel {

// Cuts a channel into full blocks and one shorter last block, encoding each into payload_ before
// header and samples go to the output. The buffer is sized once from blockSize_, which must
// therefore stay declared before it, and a size of zero or less becomes 1 so that the divisions
// hold.
AlignedWriter::AlignedWriter(OutputFile& output, ConversionFeedback& feedback,
                             std::int32_t blockSize, std::uint32_t ticksPerBlock)
    : output_(output),
      feedback_(feedback),
      blockSize_(blockSize > 0 ? static_cast<std::uint32_t>(blockSize) : 1),
      ticksPerBlock_(ticksPerBlock),
      payload_(static_cast<std::size_t>(blockSize_) * 2) {}

bool AlignedWriter::WriteChannel(DataBlockHeader& blockTemplate, const std::int16_t* samples,
                                 std::uint32_t n) {
  const std::uint32_t full = n / blockSize_;
  // With 512 samples per block, 1300 samples give two full blocks and a last one of 276, stamped
  // two steps after the first.
  const std::uint32_t rest = n % blockSize_;
  blockTemplate.clearReservedBytes();
  blockTemplate.setWords(static_cast<std::int16_t>(blockSize_));
  // About a hundred updates per channel: 250 full blocks report at every second one, 125 times,
  // and the position starts over after 99.
  const std::uint32_t step = std::max<std::uint32_t>(full / 100, 1);
  for (std::uint32_t b = 0; b < full; ++b) {
    if (!WriteBlock(blockTemplate, samples + static_cast<std::size_t>(b) * blockSize_, blockSize_)) {
      return false;
    }
    blockTemplate.setTimestamp(blockTemplate.timestamp() + ticksPerBlock_);
    if (b % step == 0) {
      feedback_.SetProgress(static_cast<int>(progressCount_ % 100));
      ++progressCount_;
      feedback_.PumpMessages();
    }
  }
  if (rest != 0) {
    blockTemplate.setWords(static_cast<std::int16_t>(rest));
    if (!WriteBlock(blockTemplate, samples + static_cast<std::size_t>(full) * blockSize_, rest)) {
      return false;
    }
  }
  return true;
}

bool AlignedWriter::WriteBlock(const DataBlockHeader& header, const std::int16_t* samples,
                               std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    le::WriteI16(&payload_[2 * static_cast<std::size_t>(i)], samples[i]);
  }
  return output_.Write(header.bytes.data(), DataBlockHeader::kSize) &&
         output_.Write(payload_.data(), 2 * static_cast<std::size_t>(count));
}

}  // namespace zentrel
