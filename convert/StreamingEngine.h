// The streaming engine: a scan pass that also indexes the block sequence in
// windows, then a backward pass over the file in those windows (StreamingPass)
// that copies the passed-through blocks and aligns every channel in parallel,
// several per core, in bounded memory, writing each piece in place. It reports
// its own progress (StreamingProgress). Outputs that cannot be filled in place
// take the step-by-step engine instead.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/ConversionJob.h"
#include "convert/WindowIndex.h"

namespace zentrel {

class StreamingEngine {
 public:
  explicit StreamingEngine(ConversionJob& job);

  // The scan pass with the window index. False after a message.
  bool Scan();
  // Once the scan is checked and the chain configured: the backward pass. 0, or
  // -1 after a message (none when the run was asked to stop).
  int Run();

 private:
  // The first block, in file order, at which a channel gathers more samples than
  // its span: 1 when there is one, 0 when not, -1 after a read failure's message.
  int FindSpanProblem(std::int32_t& channel, std::uint64_t& blockStart);

  ConversionJob& job_;
  ConversionRequest& request_;
  ConversionState& state_;
  ConversionFeedback& feedback_;
  WindowIndex index_;
  // The largest gathered block of each slot of the index.
  std::vector<std::int32_t> largestOfSlot_;
};

}  // namespace zentrel
