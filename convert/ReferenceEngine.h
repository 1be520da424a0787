// The step-by-step engine: a scan pass that counts each channel's blocks and span,
// a gather pass that copies the passed-through blocks and gathers every selected
// channel into a buffer of its own, then each channel aligned through two work
// arrays and written as re-blocked continuous blocks, in the order of the slow
// channel headers (AlignAndWrite). It writes the output in order, so it also
// serves outputs that cannot be filled in place (devices and pipes).
#pragma once

#include <array>
#include <cstdint>

#include "convert/ConversionJob.h"

namespace zentrel {

class ReferenceEngine {
 public:
  explicit ReferenceEngine(ConversionJob& job);

  // The scan pass. False after a message.
  bool Scan();
  // Once the scan is checked and the chain configured: gathers, aligns and writes
  // every channel. 0, or -1 after a message.
  int Run();

 private:
  bool AllocateBuffers();
  // Bytes of the channel buffers and the two work arrays this file will take.
  std::uint64_t MemoryNeeded() const;
  bool GatherBlocks();
  bool GatherContinuousBlock(const DataBlockHeader& header, std::int32_t samples);
  // Aligns every channel with gathered samples and appends it to the output, in
  // the order of the slow channel headers. 0, or -1 after a message.
  int AlignAndWrite();

  ConversionJob& job_;
  ConversionRequest& request_;
  ConversionState& state_;
  ConversionFeedback& feedback_;
  // A selected channel's first block with samples has been read in the gather pass.
  std::array<bool, ConversionState::kChannels> started_{};
};

}  // namespace zentrel
