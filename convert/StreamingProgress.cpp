// Spreading the status texts over the streaming engine's work.
#include "convert/StreamingProgress.h"

#include "convert/ConversionMessages.h"

namespace zentrel {

StreamingProgress::StreamingProgress(const std::vector<std::int32_t>& userChannels, int start)
    : start_(start), percentage_(start) {
  statuses_.push_back(text::kReadingData);
  statuses_.push_back(text::kDoneReadingData);
  for (const std::int32_t channel : userChannels) {
    statuses_.push_back(text::FormatMessage(text::kAligningChannel, channel));
    statuses_.push_back(text::FormatMessage(text::kWritingChannel, channel));
  }
}

void StreamingProgress::Report(std::uint64_t done, std::uint64_t total, ConversionFeedback& feedback) {
  if (ready_) {
    return;
  }
  const bool finished = total == 0 || done >= total;
  // Status k of n is due once k/n of the work is done. (done is far below 2^40
  // and the statuses below 2^12, so the products fit.)
  const std::size_t n = statuses_.size();
  const std::size_t due =
      finished ? n : static_cast<std::size_t>(done * n / total) + 1;
  while (shown_ < due && shown_ < n) {
    feedback.SetStatus(statuses_[shown_++]);
  }
  const auto rest = static_cast<std::uint64_t>(100 - start_);
  const int percentage = finished ? 100 : start_ + static_cast<int>(done * rest / total);
  if (percentage > percentage_) {
    percentage_ = percentage;
    feedback.SetProgress(percentage);
  }
  feedback.PumpMessages();
  if (finished) {
    feedback.SetStatus(text::kReady);
    ready_ = true;
  }
}

}  // namespace zentrel
