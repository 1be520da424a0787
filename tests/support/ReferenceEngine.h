// The step-by-step engine, the literal reference that the streaming engine is held
// against (the engine comparison and the fuzz targets): a scan pass that counts
// each channel's blocks and span, a gather pass that copies the passed-through
// blocks and gathers every selected channel into a buffer of its own
// (channelSamples, with zeros in its gaps), then each channel aligned through two
// work arrays and written as re-blocked continuous blocks, in the order of the
// slow channel headers (AlignAndWrite). It holds every channel whole in memory.
#pragma once

#include <array>
#include <cstdint>

#include "convert/ConversionEngine.h"
#include "convert/ConversionJob.h"
#include "platform/Platform.h"

namespace zentrel::test {

class ReferenceEngine : public ConversionEngine {
 public:
  // memoryLimit: the most bytes the channel buffers and the work arrays of one file
  // may take together; a file that needs more is refused with "Error: out of
  // memory (3)" before any is allocated.
  ReferenceEngine(ConversionJob& job, std::uint64_t memoryLimit);
  // Releases every channel buffer.
  ~ReferenceEngine() override;
  ReferenceEngine(const ReferenceEngine&) = delete;
  ReferenceEngine& operator=(const ReferenceEngine&) = delete;

  bool Scan() override;
  // Gathers, aligns and writes every channel.
  int Run() override;

 private:
  bool AllocateBuffers();
  // Bytes of the channel buffers and the two work arrays this file will take.
  std::uint64_t MemoryNeeded() const;
  bool GatherBlocks();
  bool GatherContinuousBlock(const DataBlockHeader& header, const std::uint8_t* payload, std::int32_t samples);
  // Aligns every channel with gathered samples and appends it to the output, in
  // the order of the slow channel headers. 0, or -1 after a message.
  int AlignAndWrite();
  void ReleaseBuffers();

  ConversionJob& job_;
  ConversionRequest& request_;
  ConversionState& state_;
  ConversionFeedback& feedback_;
  std::uint64_t memoryLimit_;
  // A selected channel's first block with samples has been read in the gather pass.
  std::array<bool, ConversionState::kChannels> started_{};
};

// Makes conversions use the reference engine (Converter::SetEngine), by default
// within the machine's memory.
EngineMaker ReferenceEngineMaker(std::uint64_t memoryLimit = platform::MachineMemory());

// The engines a test can run a conversion with: the conversion's own, or the
// reference it is held against.
enum class TestedEngine { Streaming, Reference };
EngineMaker MakerFor(TestedEngine engine);

}  // namespace zentrel::test
