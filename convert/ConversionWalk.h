// The block walk of a conversion's passes (the scan, the window walk, the
// reference engine's): the job's input from its first block on, its messages
// shown by the job, the front end's stop request ending it, the record's input
// hash fed as it reads, and a file cut short inside its last block marked on the
// job.
#pragma once

#include "convert/BlockWalk.h"

namespace zentrel {

class ConversionJob;

class ConversionWalk final : private BlockWalk::Owner {
 public:
  ConversionWalk(ConversionJob& job, BlockWalk::Payloads payloads, BlockWalk::Reads reads = BlockWalk::Reads::Ahead);

  // Readies the walk; hashInput also feeds every byte of the input, in order, to
  // the record's input hash. False after the message.
  bool Start(bool hashInput);
  // BlockWalk::Walk.
  template <class OnBlock>
  bool Walk(OnBlock onBlock) {
    const bool walked = walk_.Walk(onBlock);
    if (walk_.CutShort()) MarkCutShort();
    return walked;
  }
  const std::uint8_t* Payload() const { return walk_.Payload(); }

 private:
  void Refuse(const std::string& message) override;
  bool Stopped() override;
  void MarkCutShort();

  ConversionJob& job_;
  BlockWalk walk_;
};

}  // namespace zentrel
