// The conversion's engine: a scan pass that also indexes the block sequence in
// windows, then a backward pass over the file in those windows (StreamingPass)
// that copies the passed-through blocks and aligns every channel in parallel,
// several per core, in bounded memory, writing each piece in place; a pipe or a
// device then gets the finished output copied from its temporary file. It reports
// its own progress (StreamingProgress) over all of that work.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/ConversionEngine.h"
#include "convert/ConversionJob.h"
#include "convert/WindowIndex.h"

namespace zentrel {

class StreamingEngine : public ConversionEngine {
 public:
  explicit StreamingEngine(ConversionJob& job);

  // The scan pass with the window index.
  bool Scan() override;
  // Once the scan is checked and the chain configured: the backward pass.
  int Run() override;

 private:
  // The channel that, first in file order, gathers more samples than its span: 1
  // when there is one, 0 when not, -1 after a read failure's message.
  int FindSpanProblem(std::int32_t& channel);

  ConversionJob& job_;
  ConversionRequest& request_;
  ConversionState& state_;
  ConversionFeedback& feedback_;
  WindowIndex index_;
  // The largest gathered block of each slot of the index.
  std::vector<std::int32_t> largestOfSlot_;
};

}  // namespace zentrel
