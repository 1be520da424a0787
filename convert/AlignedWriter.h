// Appends aligned channels to the output file as composed continuous blocks of one
// fixed size, reporting the writing phase's progress across all channels of a file.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/ConversionFeedback.h"
#include "datafile/BinaryFile.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

class AlignedWriter {
 public:
  // blockSize: samples per full block (1..32767); ticksPerBlock: the timestamp step
  // from one block to the next.
  AlignedWriter(OutputFile& output, ConversionFeedback& feedback, std::int32_t blockSize,
                std::uint32_t ticksPerBlock);

  // Writes samples[0..n-1] as blocks made from blockTemplate, which is changed in
  // place: bytes 2..3 cleared, words set, timestamp advanced block by block. False
  // as soon as a write fails.
  bool WriteChannel(DataBlockHeader& blockTemplate, const std::int16_t* samples, std::uint32_t n);

 private:
  bool WriteBlock(const DataBlockHeader& header, const std::int16_t* samples, std::uint32_t count);

  OutputFile& output_;
  ConversionFeedback& feedback_;
  std::uint32_t blockSize_;
  std::uint32_t ticksPerBlock_;
  // Progress updates so far; carried on from one channel to the next.
  std::uint32_t progressCount_ = 0;
  std::vector<std::uint8_t> payload_;
};

}  // namespace zentrel
