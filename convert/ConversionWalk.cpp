// A conversion's walk over the blocks, reporting to its job.
#include "convert/ConversionWalk.h"

#include "convert/ConversionJob.h"
#include "convert/ConversionMessages.h"

namespace zentrel {

ConversionWalk::ConversionWalk(ConversionJob& job, BlockWalk::Payloads payloads, BlockWalk::Reads reads)
    : job_(job), walk_(job.Input(), job.FirstBlockPosition(), *this, payloads, reads) {}

bool ConversionWalk::Start(bool hashInput) {
  if (!walk_.Start()) return false;
  if (hashInput) {
    // The record's input hash costs no read of its own: the walk reads every byte
    // after the headers in order.
    if (!job_.StartInputHash()) return job_.Fail(text::kCantReadInput);
    walk_.FeedHash(job_.InputHash());
  }
  return true;
}

void ConversionWalk::Refuse(const std::string& message) { job_.Fail(message); }

bool ConversionWalk::Stopped() { return job_.Stopped(); }

void ConversionWalk::MarkCutShort() { job_.MarkCutShort(); }

}  // namespace zentrel
