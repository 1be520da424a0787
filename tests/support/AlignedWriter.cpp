// Re-blocking of an aligned channel into composed continuous blocks, one at a time.
#include "tests/support/AlignedWriter.h"

#include <algorithm>

#include "convert/ComposedChannel.h"

namespace zentrel::test {

// Cuts one channel's samples into blocks of blockSize_ and writes them through output_. The
// constructor sizes block_ once, for a full block, and WriteChannel composes block after block
// into it. A block size of 0 or less becomes 1, so the divisions by it hold.
AlignedWriter::AlignedWriter(OutputFile& output, ConversionFeedback& feedback, std::int32_t blockSize,
                             std::uint32_t ticksPerBlock)
    : output_(output),
      feedback_(feedback),
      blockSize_(blockSize > 0 ? static_cast<std::uint32_t>(blockSize) : 1),
      ticksPerBlock_(ticksPerBlock),
      block_(ComposedChannel::ComposedBytes(blockSize_, blockSize_)) {}

bool AlignedWriter::WriteChannel(DataBlockHeader& blockTemplate, const std::int16_t* samples, std::uint32_t n) {
  const ComposedChannel layout(blockTemplate, 0, n, blockSize_, ticksPerBlock_);
  const std::uint32_t full = n / blockSize_;
  const std::uint32_t step = std::max<std::uint32_t>(full / 100, 1);
  for (std::uint32_t b = 0; b <= full; ++b) {
    const std::uint32_t start = b * blockSize_;
    // With n = 10 and blocks of 4, full is 2 and the counts are 4, 4 and 2; with n = 8 the last
    // count is 0.
    const std::uint32_t count = std::min(blockSize_, n - start);
    if (count == 0) {
      break;  // no empty block after the last full one
    }
    const std::size_t bytes = layout.Compose(samples + start, start, count, block_.data());
    if (!output_.Write(block_.data(), bytes)) {
      return false;
    }
    if (b < full && b % step == 0) {
      feedback_.SetProgress(static_cast<int>(progressCount_ % 100));
      ++progressCount_;
      feedback_.PumpMessages();
    }
  }
  DataBlockHeader after = layout.Header(full);
  // Header(full) describes the partial block; when n divides evenly there is none, so the words of
  // a full block go in.
  if (n % blockSize_ == 0) {
    after.setWords(static_cast<std::int16_t>(blockSize_));
  }
  blockTemplate = after;
  return true;
}

}  // namespace zentrel::test
