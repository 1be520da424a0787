// The step-by-step engine's writer: appends aligned channels to the output one
// after another, each block by block in the layout of composed continuous blocks
// (ComposedChannel), reporting the writing phase's progress across all channels
// of a file.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/ConversionFeedback.h"
#include "datafile/BinaryFile.h"
#include "datafile/KdrRecords.h"

namespace zentrel::test {

class AlignedWriter {
 public:
  // blockSize: samples per full block (1..32768); ticksPerBlock: the timestamp step
  // from one block to the next.
  AlignedWriter(OutputFile& output, ConversionFeedback& feedback, std::int32_t blockSize,
                std::uint32_t ticksPerBlock);

  // Writes samples[0..n-1] as blocks made from blockTemplate, and leaves the
  // template as a writer that changes it in place does: bytes 2..3 cleared, the
  // words of the last block, the timestamp advanced once per full block. False as
  // soon as a write fails.
  bool WriteChannel(DataBlockHeader& blockTemplate, const std::int16_t* samples, std::uint32_t n);

 private:
  OutputFile& output_;
  ConversionFeedback& feedback_;
  std::uint32_t blockSize_;
  std::uint32_t ticksPerBlock_;
  // Progress updates so far; carried on from one channel to the next.
  std::uint32_t progressCount_ = 0;
  std::vector<std::uint8_t> block_;  // one composed block
};

}  // namespace zentrel::test
