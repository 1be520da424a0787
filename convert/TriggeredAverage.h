// Averages of a slow channel around the moments of a trigger (spike- or
// event-triggered averages), of the samples as recorded and as a conversion with
// the given settings writes them, so that what the alignment does to the timing of
// a response can be seen and measured. One channel is held at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/ChannelGather.h"
#include "convert/TriggerScan.h"
#include "filters/FilterSettings.h"

namespace zentrel {

// The stretch of time around each trigger, in ms (from before to after it).
struct AverageWindow {
  double fromMs = -200.0;
  double toMs = 800.0;
};

// Reads FROM:TO in ms, FROM below TO and at most 60000 ms apart, as in -200:800.
// Empty with the user's message when the text is not of that form.
std::optional<AverageWindow> ParseAverageWindow(const std::string& text, std::string& error);

// The window's samples at rate: offsets from the trigger's sample, first..last
// (FROM rounded up and TO rounded down to whole samples). False when the window
// holds no sample at that rate or spans more than 60000 ms.
bool WindowOffsets(const AverageWindow& window, std::int32_t rate, std::int64_t& first, std::int64_t& last);

// The largest deviation of an average from its mean before the trigger (the mean
// of the values before time 0; the first value when the window starts at or after
// the trigger).
struct AveragePeak {
  std::size_t index = 0;
  double latencyMs = 0.0;  // its time from the trigger
  double deviation = 0.0;  // its value less the pre-trigger mean
};
AveragePeak LargestDeviation(const std::vector<double>& timeMs, const std::vector<double>& values);

struct ChannelAverage {
  std::int32_t channel = -1;   // slow channel number, from 0
  std::int32_t slowRate = 0;
  std::vector<double> timeMs;  // each sample of the window, from the trigger
  std::vector<double> original;
  std::vector<double> aligned;
  std::uint64_t used = 0;        // triggers averaged
  std::uint64_t outside = 0;     // left out: the window leaves the recording
  std::uint64_t inGap = 0;       // left out: the window meets a gap
  AveragePeak originalPeak;
  AveragePeak alignedPeak;
};

// Averages the gathered channel and its aligned samples (as long as the channel)
// over window around each trigger time (timestamps of the file's clock). A
// trigger's sample is the channel's sample nearest to it. False with the user's
// message when no trigger's window lies wholly inside the recording and off its
// gaps (the counts are filled all the same).
bool AverageAroundTriggers(const GatheredSlowChannel& channel, const std::vector<std::int16_t>& aligned,
                           const std::vector<std::uint32_t>& triggerTicks, const AverageWindow& window,
                           ChannelAverage& average, std::string& error);

// Gathers channel of the file at path, aligns it with settings as a conversion
// does and averages both around the triggers. False with the user's message.
bool AverageChannel(const std::string& path, std::int32_t channel, const FilterSettings& settings,
                    const std::vector<std::uint32_t>& triggerTicks, const AverageWindow& window,
                    ChannelAverage& average, std::string& error);
// The same with the channel gathered through the file's index (for many channels
// of one file).
bool AverageChannel(const SlowBlockIndex& index, std::int32_t channel, const FilterSettings& settings,
                    const std::vector<std::uint32_t>& triggerTicks, const AverageWindow& window,
                    ChannelAverage& average, std::string& error);

}  // namespace zentrel
