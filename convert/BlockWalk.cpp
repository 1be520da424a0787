// The walk over the input's blocks that every pass of a conversion makes.
#include "convert/BlockWalk.h"

#include "convert/ConversionJob.h"
#include "convert/ConversionMessages.h"

namespace zentrel {

namespace {

constexpr std::size_t kPayloadBytes = 2 * static_cast<std::size_t>(kMaxBlockSamples);

}  // namespace

BlockWalk::BlockWalk(ConversionJob& job, Payloads payloads, Reads reads)
    : job_(job),
      scanner_(job.Input(), job.FirstBlockPosition(),
               reads == Reads::Ahead ? ReadAhead::kDefaultPieceBytes : kPayloadBytes,
               reads == Reads::Ahead ? ReadAhead::kReaders : 0) {
  if (payloads == Payloads::Kept) payload_.resize(kPayloadBytes);
}

bool BlockWalk::Start(bool hashInput) {
  if (!scanner_.Ready()) return job_.Fail(text::kOutOfMemory3);
  if (hashInput) {
    // The record's input hash costs no read of its own: the walk reads every byte
    // after the headers in order.
    if (!job_.StartInputHash()) return job_.Fail(text::kCantReadInput);
    scanner_.SetHash(&job_.InputHash());
  }
  return true;
}

BlockWalk::Step BlockWalk::Next(DataBlockHeader& header, std::uint64_t& offset, std::int32_t& samples) {
  if (job_.Stopped()) return Step::Failed;
  BlockScanner::Step step = scanner_.NextHeader(header, offset);
  if (step == BlockScanner::Step::End) return Step::End;
  if (step == BlockScanner::Step::Failed) {
    job_.Fail(text::kCantReadInput);
    return Step::Failed;
  }
  if (!job_.ExamineBlock(header, samples)) return Step::Failed;
  const std::size_t bytes = 2 * static_cast<std::size_t>(samples);
  step = scanner_.SkipPayload(bytes, payload_.empty() ? nullptr : payload_.data());
  if (step == BlockScanner::Step::End) {
    job_.MarkCutShort();
    return Step::End;
  }
  if (step == BlockScanner::Step::Failed) {
    job_.Fail(text::kCantReadInput);
    return Step::Failed;
  }
  return Step::Block;
}

}  // namespace zentrel
