// One walk over a KDR file's block sequence, as every reader of the blocks makes
// it (the passes of a conversion, the gathering of the preview and the averages,
// the triggers, the Python module's reader): from the first block to the end of
// the file over reads made by BlockScanner, each header checked as a conversion
// checks it (CountSamples; a continuous block with samples must be of a channel
// 0..1023, unless the reader passes over those), its payload passed over or, when
// asked, copied out. The end of the file ends the walk, also inside a block
// (CutShort then says so); a stop, a read error or a refused block end it with
// false, after the owner's message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/BinaryFile.h"
#include "datafile/BlockScanner.h"
#include "datafile/ContentHash.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

class BlockWalk {
 public:
  enum class Payloads { Skipped, Kept };
  // Ahead: large pieces read by threads ahead of the walk. InTurn: pieces of a
  // block's size read by the walk itself, which take little memory and no thread.
  enum class Reads { Ahead, InTurn };
  // Checked: a continuous block with samples of a channel beyond 0..1023 is
  // refused, as a conversion refuses it. Passed: it is walked like any other.
  enum class Channels { Checked, Passed };

  // Where the walk's message goes, and whether it is to stop.
  class Owner {
   public:
    // The message of the read or the block that ends the walk.
    virtual void Refuse(const std::string& message) = 0;
    // Asked before each block: true ends the walk without a message.
    virtual bool Stopped() = 0;

   protected:
    ~Owner() = default;
  };

  // Walks input's blocks from the offset start on.
  BlockWalk(const InputFile& input, std::uint64_t start, Owner& owner, Payloads payloads, Reads reads = Reads::Ahead,
            Channels channels = Channels::Checked);
  BlockWalk(const BlockWalk&) = delete;
  BlockWalk& operator=(const BlockWalk&) = delete;

  // Readies the walk. False after the message.
  bool Start();
  // Before the first block: feeds every byte of the walk, in order, to hash too.
  void FeedHash(ContentHash& hash) { scanner_.SetHash(&hash); }
  // Calls onBlock(header, offset, samples) for every block, with the file offset
  // it starts at and its payload's sample count (with Payloads::Kept the payload
  // is at Payload() meanwhile, when keep(header) asked for it); false from onBlock
  // stops the walk. True once the walk reached the end of the blocks; false after
  // the message, or when onBlock stopped it.
  template <class OnBlock, class Keep = bool (*)(const DataBlockHeader&)>
  bool Walk(OnBlock onBlock, Keep keep = KeepEvery) {
    DataBlockHeader header;
    std::uint64_t offset = 0;
    std::int32_t samples = 0;
    for (;;) {
      Step step = NextHeader(header, offset, samples);
      if (step == Step::Block) step = PassPayload(samples, !payload_.empty() && keep(header));
      switch (step) {
        case Step::Failed: return false;
        case Step::End: return true;
        case Step::Block: break;
      }
      if (!onBlock(static_cast<const DataBlockHeader&>(header), offset, samples)) return false;
    }
  }
  const std::uint8_t* Payload() const { return payload_.data(); }
  // The file ended inside the last block, which was left out.
  bool CutShort() const { return cutShort_; }

 private:
  enum class Step { Block, End, Failed };
  static bool KeepEvery(const DataBlockHeader&) { return true; }
  // The next header, checked; then its payload passed over, copied when keep.
  Step NextHeader(DataBlockHeader& header, std::uint64_t& offset, std::int32_t& samples);
  Step PassPayload(std::int32_t samples, bool keep);
  // The block's checks; samples gets its payload's sample count.
  bool Examine(const DataBlockHeader& header, std::int32_t& samples);
  bool Refuse(const std::string& message);

  Owner& owner_;
  Channels channels_;
  BlockScanner scanner_;
  std::vector<std::uint8_t> payload_;
  bool cutShort_ = false;
};

}  // namespace zentrel
