// One walk over the input's block sequence, as every pass of a conversion makes it:
// from the first block to the end of the file over large reads made ahead
// (BlockScanner), each header checked as the conversion requires
// (ConversionJob::ExamineBlock), its payload passed over or, when asked, copied
// out. The end of the file ends the walk, also inside a block (which the run then
// reports as cut short); a stop request, a read error or a refused block end it
// with Failed, after the message.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/BlockScanner.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

class ConversionJob;

class BlockWalk {
 public:
  enum class Payloads { Skipped, Kept };
  // Ahead: large pieces read by threads ahead of the walk. InTurn: pieces of a
  // block's size read by the walk itself, which take little memory and no thread.
  enum class Reads { Ahead, InTurn };

  BlockWalk(ConversionJob& job, Payloads payloads, Reads reads = Reads::Ahead);
  BlockWalk(const BlockWalk&) = delete;
  BlockWalk& operator=(const BlockWalk&) = delete;

  // Readies the walk; hashInput also feeds every byte of the input, in order, to
  // the record's input hash. False after the message.
  bool Start(bool hashInput);
  // Calls onBlock(header, offset, samples) for every block, with the file offset
  // it starts at and its payload's sample count (with Payloads::Kept the payload
  // is at Payload() meanwhile); false from onBlock stops the walk. True once the
  // walk reached the end of the blocks; false after the message, or when onBlock
  // stopped it.
  template <class OnBlock>
  bool Walk(OnBlock onBlock) {
    DataBlockHeader header;
    std::uint64_t offset = 0;
    std::int32_t samples = 0;
    for (;;) {
      switch (Next(header, offset, samples)) {
        case Step::Failed: return false;
        case Step::End: return true;
        case Step::Block: break;
      }
      if (!onBlock(static_cast<const DataBlockHeader&>(header), offset, samples)) return false;
    }
  }
  const std::uint8_t* Payload() const { return payload_.data(); }

 private:
  enum class Step { Block, End, Failed };
  Step Next(DataBlockHeader& header, std::uint64_t& offset, std::int32_t& samples);

  ConversionJob& job_;
  BlockScanner scanner_;
  std::vector<std::uint8_t> payload_;
};

}  // namespace zentrel
