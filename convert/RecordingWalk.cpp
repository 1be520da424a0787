// A reader's walk over a recording's blocks, its message kept.
#include "convert/RecordingWalk.h"

#include <utility>

#include "convert/ConversionMessages.h"

namespace zentrel {

RecordingWalk::RecordingWalk(std::string& error, BlockWalk::Payloads payloads, BlockWalk::Reads reads,
                             BlockWalk::Channels channels, std::function<bool()> cancelled)
    : error_(error), payloads_(payloads), reads_(reads), channels_(channels), cancelled_(std::move(cancelled)) {}

bool RecordingWalk::Open(const std::string& path) {
  if (!input_.Open(path)) {
    error_ = text::kCantOpenInput;
    return false;
  }
  return ReadHeaders(input_, headers_, error_);
}

bool RecordingWalk::Begin() {
  // The headers leave the file at its first block.
  BlockWalk::Owner& owner = *this;
  walk_.emplace(input_, input_.Position(), owner, payloads_, reads_, channels_);
  return walk_->Start();
}

bool RecordingWalk::Stopped() {
  if (!cancelled_ || !cancelled_()) return false;
  error_.clear();
  return true;
}

}  // namespace zentrel
