// What a conversion run hands the blocks of its input to: a scan that learns each
// channel's length, then, once the run has checked what the scan found and
// configured the chain, the pass that copies the passed-through blocks and aligns
// and writes the selected channels. Every conversion uses the streaming engine
// (StreamingEngine); a run may be handed another one to hold it against (the
// tests' step-by-step reference).
#pragma once

#include <functional>
#include <memory>

namespace zentrel {

class ConversionJob;

class ConversionEngine {
 public:
  virtual ~ConversionEngine() = default;

  // The scan pass, through the run's scan bookkeeping. False after a message
  // (none when the run was asked to stop).
  virtual bool Scan() = 0;
  // Copies, aligns and writes every block into the run's output. 0, or -1 after a
  // message (none when the run was asked to stop).
  virtual int Run() = 0;
};

// Makes the engine of one run; empty for the streaming engine.
using EngineMaker = std::function<std::unique_ptr<ConversionEngine>(ConversionJob& job)>;

}  // namespace zentrel
