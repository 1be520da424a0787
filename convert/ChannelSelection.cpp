// The selection on loading and the channels a record lists.
#include "convert/ChannelSelection.h"

#include <algorithm>

#include "convert/SlowRateRules.h"

namespace zentrel {

// Marks the channels to align when a file is loaded, then reads those marks together with the
// headers to list the channels for a record. Both directions test a channel number before using it
// as an array index.
void ApplyLoadSelection(const HeaderSet& headers, const std::optional<std::vector<std::int32_t>>& listed,
                        ChannelFlags& selected) {
  if (listed) {
    selected.fill(false);
    for (const std::int32_t channel : *listed) {
      // Numbers outside the table are skipped silently, since they would index past the array.
      if (ConversionState::IsChannelNumber(channel)) selected[static_cast<std::size_t>(channel)] = true;
    }
    return;
  }
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    if (ConversionState::IsChannelNumber(header.channel())) {
      selected[static_cast<std::size_t>(header.channel())] = header.freq() <= kHighestAlignedRate;
    }
  }
}

std::vector<std::int32_t> RecordedChannels(const HeaderSet& headers, const ChannelFlags& selected) {
  std::vector<std::int32_t> channels;
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    const std::int32_t c = header.channel();
    if (ConversionState::IsChannelNumber(c) && selected[static_cast<std::size_t>(c)] && IsAlignedRate(header.freq())) {
      channels.push_back(c);
    }
  }
  // unique drops only neighbouring equals, so the sort must come first: 5, 2, 5 becomes 2, 5.
  std::sort(channels.begin(), channels.end());
  channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
  return channels;
}

}  // namespace zentrel
