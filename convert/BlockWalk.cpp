// The walk over a file's blocks that every reader of them makes.
#include "convert/BlockWalk.h"

#include "convert/ConversionMessages.h"
#include "convert/GatherRules.h"

namespace zentrel {

namespace {

// Two bytes for each sample of the largest block that Examine lets through, so one payload always
// fits the buffer. It is also the size of the pieces read when the walk reads in turn.
constexpr std::size_t kPayloadBytes = 2 * static_cast<std::size_t>(kMaxBlockSamples);

}  // namespace

BlockWalk::BlockWalk(const InputFile& input, std::uint64_t start, Owner& owner, Payloads payloads, Reads reads,
                     Channels channels)
    : owner_(owner),
      channels_(channels),
      scanner_(input, start, reads == Reads::Ahead ? ReadAhead::kDefaultPieceBytes : kPayloadBytes,
               reads == Reads::Ahead ? ReadAhead::kReaders : 0) {
  // With Payloads::Skipped the buffer stays empty, and Walk takes an empty buffer to mean that no
  // payload is copied, whatever keep says.
  if (payloads == Payloads::Kept) payload_.resize(kPayloadBytes);
}

bool BlockWalk::Refuse(const std::string& message) {
  owner_.Refuse(message);
  return false;
}

bool BlockWalk::Start() { return scanner_.Ready() || Refuse(text::kOutOfMemory3); }

bool BlockWalk::Examine(const DataBlockHeader& header, std::int32_t& samples) {
  const BlockCounts counts = CountSamples(header, samples);
  if (counts != BlockCounts::Fine) {
    return Refuse(counts == BlockCounts::Negative ? text::kNegativeBlockCounts : text::kBlockTooLarge);
  }
  const std::int32_t channel = header.channel();
  // Blocks of other types, and continuous blocks without samples, pass with any channel number.
  // The message counts channels from 1, so a block of channel 1024 is reported as 1025.
  if (channels_ == Channels::Checked && header.type() == kContinuousBlockType && samples > 0 &&
      (channel < 0 || channel >= kSlowChannelNumbers)) {
    return Refuse(text::FormatMessage(text::kChannelOutOfRange, channel + 1));
  }
  return true;
}

BlockWalk::Step BlockWalk::NextHeader(DataBlockHeader& header, std::uint64_t& offset, std::int32_t& samples) {
  // A stop ends the walk as Failed but without a message, so a caller that sees false cannot
  // assume there is one.
  if (owner_.Stopped()) return Step::Failed;
  const BlockScanner::Step step = scanner_.NextHeader(header, offset);
  if (step == BlockScanner::Step::End) return Step::End;
  if (step == BlockScanner::Step::Failed) {
    Refuse(text::kCantReadInput);
    return Step::Failed;
  }
  return Examine(header, samples) ? Step::Block : Step::Failed;
}

BlockWalk::Step BlockWalk::PassPayload(std::int32_t samples, bool keep) {
  const std::size_t bytes = 2 * static_cast<std::size_t>(samples);
  const BlockScanner::Step step = scanner_.SkipPayload(bytes, keep ? payload_.data() : nullptr);
  // The file ended within this payload. Walk then returns true without handing the block to
  // onBlock, and only CutShort tells this from an end between blocks.
  if (step == BlockScanner::Step::End) {
    cutShort_ = true;
    return Step::End;
  }
  if (step == BlockScanner::Step::Failed) {
    Refuse(text::kCantReadInput);
    return Step::Failed;
  }
  return Step::Block;
}

}  // namespace zentrel
