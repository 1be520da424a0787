// One walk over the blocks (RecordingWalk), payloads passed over.
#include "convert/TriggerScan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <utility>

#include "convert/ConversionMessages.h"
#include "convert/RecordingWalk.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

namespace {

// Calls visit with each block header that is not a continuous block. The
// continuous blocks' channel numbers are not the triggers' concern.
bool WalkOtherBlocks(const std::string& path, const std::function<void(const DataBlockHeader&)>& visit,
                     std::string& error) {
  // Payloads can be skipped because type, channel and timestamp all come from the header.
  RecordingWalk walk(error, BlockWalk::Payloads::Skipped, BlockWalk::Reads::Ahead, BlockWalk::Channels::Passed);
  // Walk runs only when Open succeeded, and either failure comes back as false.
  return walk.Open(path) && walk.Walk([&](const DataBlockHeader& header, std::uint64_t, std::int32_t) {
    // The visitor sees no continuous block and cannot influence the walk, since the lambda returns
    // true whatever visit did.
    if (header.type() != kContinuousBlockType) visit(header);
    return true;
  });
}

// The whole text has to be one decimal number: "3x" fails because strtol stops before the end. The
// empty text is refused first, since there strtol would stop at the end too and pass as 0. errno
// is cleared beforehand because strtol sets it on overflow but never resets it. value may be
// overwritten even when the result is false.
bool ReadWhole(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}

}  // namespace

std::string TriggerName(const TriggerSource& source) {
  const std::string channel = std::to_string(source.channel);
  if (source.type == kSpikeBlockType) return "spike " + channel;
  if (source.type == kEventBlockType) return "event " + channel;
  return "type " + std::to_string(source.type) + " channel " + channel;
}

// ParseTrigger reads this form back to an equal source; the count is not part of the text.
std::string TriggerText(const TriggerSource& source) {
  const std::string channel = std::to_string(source.channel);
  if (source.type == kSpikeBlockType) return "spike:" + channel;
  if (source.type == kEventBlockType) return "event:" + channel;
  return std::to_string(source.type) + ":" + channel;
}

std::optional<TriggerSource> ParseTrigger(const std::string& text, std::string& error) {
  const auto colon = text.find(':');
  // Set before any check so that each failing return below carries the message; success clears it.
  error = "expects TYPE:CHANNEL (TYPE spike, event or a block type number; CHANNEL the blocks' channel), not \"" +
          text + "\"";
  if (colon == std::string::npos) return std::nullopt;
  const std::string type = text.substr(0, colon);
  TriggerSource source;
  long number = 0;
  if (type == "spike") {
    source.type = kSpikeBlockType;
  } else if (type == "event") {
    source.type = kEventBlockType;
  } else if (ReadWhole(type, number) && number >= -32768 && number <= 32767 && number != kContinuousBlockType) {
    source.type = static_cast<std::int16_t>(number);
  } else {
    return std::nullopt;
  }
  // With the colon last, substr yields the empty text, which ReadWhole refuses; "spike:3:4" fails
  // at its second colon.
  if (!ReadWhole(text.substr(colon + 1), number) || number < -32768 || number > 32767) return std::nullopt;
  source.channel = static_cast<std::int32_t>(number);
  error.clear();
  return source;
}

bool ListTriggers(const std::string& path, std::vector<TriggerSource>& sources, std::string& error) {
  sources.clear();
  // The map's key order gives the promised order by type, then channel, without a sort.
  std::map<std::pair<std::int16_t, std::int32_t>, std::uint64_t> counts;
  const bool read = WalkOtherBlocks(
      path, [&](const DataBlockHeader& h) { ++counts[{h.type(), static_cast<std::int32_t>(h.channel())}]; }, error);
  if (!read) return false;
  for (const auto& [key, count] : counts) sources.push_back({key.first, key.second, count});
  return true;
}

bool ReadTriggerTimes(const std::string& path, const TriggerSource& source, std::vector<std::uint32_t>& ticks,
                      std::string& error) {
  ticks.clear();
  // The list grows by one entry per matching block, so memory can run out in the middle of the
  // walk. If the walk itself fails, ticks keeps the times met so far, so go by the result and not
  // by the list.
  try {
    return WalkOtherBlocks(
        path,
        [&](const DataBlockHeader& h) {
          if (h.type() == source.type && h.channel() == source.channel) ticks.push_back(h.timestamp());
        },
        error);
  } catch (const std::bad_alloc&) {
    ticks.clear();
    error = text::kOutOfMemory3;
    return false;
  }
}

}  // namespace zentrel
