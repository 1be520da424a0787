// The streaming engine's feedback. It shows the status texts of a conversion in
// their order ("Reading data...", "Done reading data", then "Aligning channel
// %d..." and "Writing channel %d..." for each channel, "Ready"), spread over its
// own work, since it reads, aligns and writes all channels at once; its
// percentage is the share of that work done, which only grows, and each report of
// the work is a point where the front end handles its events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/ConversionFeedback.h"

namespace zentrel {

class StreamingProgress {
 public:
  // The statuses for these channels (as users count them), in conversion order;
  // the percentage runs on from start, where the front end's bar stands.
  StreamingProgress(const std::vector<std::int32_t>& userChannels, int start);

  // Shows what the share done of total reaches: the statuses due by then and the
  // percentage when it grew. Everything, "Ready" last, once done reaches total.
  void Report(std::uint64_t done, std::uint64_t total, ConversionFeedback& feedback);

 private:
  std::vector<std::string> statuses_;  // without "Ready"
  std::size_t shown_ = 0;
  int start_ = 0;
  int percentage_ = 0;
  bool ready_ = false;
};

}  // namespace zentrel
