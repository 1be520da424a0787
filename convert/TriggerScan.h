// The moments a recording offers for triggered averages: every block that is not a
// continuous block, grouped by its type and channel (the spike units and event
// channels of the file), and the timestamps of one such group.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentrel {

// The block types the acquisition system writes for spikes and events.
inline constexpr std::int16_t kSpikeBlockType = 1;
inline constexpr std::int16_t kEventBlockType = 4;

struct TriggerSource {
  std::int16_t type = 0;     // the blocks' type
  std::int32_t channel = 0;  // the blocks' channel field, as the file holds it
  std::uint64_t count = 0;   // blocks of this type and channel

  bool operator==(const TriggerSource& other) const { return type == other.type && channel == other.channel; }
};

// "spike 3", "event 1", or "type 7 channel 2" for a type of another kind.
std::string TriggerName(const TriggerSource& source);
// "spike:3", "event:1" or "7:2": the form --average reads.
std::string TriggerText(const TriggerSource& source);
// Reads TYPE:CHANNEL, TYPE being spike, event or a block type number other than 5.
// Empty with the user's message when the text is not of that form.
std::optional<TriggerSource> ParseTrigger(const std::string& text, std::string& error);

// Every type and channel of the file's blocks other than continuous ones, ordered
// by type, then channel. False with the user's message when the file cannot be
// read or its headers or blocks are refused as a conversion refuses them.
bool ListTriggers(const std::string& path, std::vector<TriggerSource>& sources, std::string& error);

// The timestamps of the blocks of source's type and channel, in file order.
bool ReadTriggerTimes(const std::string& path, const TriggerSource& source, std::vector<std::uint32_t>& ticks,
                      std::string& error);

}  // namespace zentrel
