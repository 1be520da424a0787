// The before/after preview of one slow channel: which channels it offers, the
// channel's samples gathered as a conversion gathers them, the same samples aligned
// in memory with the current settings (no file is written), and the stretch of
// time the preview shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ResponsePlot.h"
#include "convert/ChannelGather.h"
#include "datafile/HeaderSet.h"
#include "filters/FilterSettings.h"

namespace zentrel::app {

struct PreviewChoice {
  std::int32_t channel = -1;  // slow channel number, from 0
  std::string label;          // as users count channels, from 1, with the name
};

// The channels a conversion can align: the slow channels whose rate is the file's
// slow rate (its first of 1..2000 Hz), in header order, each channel number once.
std::vector<PreviewChoice> PreviewChoices(const HeaderSet& headers);

// The channel as the engine gathers it, with the first block's time in seconds.
struct GatheredChannel : GatheredSlowChannel {
  double startSeconds = 0.0;
};

// Reads the continuous blocks of channel from the file at path and puts their
// samples one after the other, with zero samples for each gap between blocks,
// exactly as a conversion gathers them. False with the user's message when the
// file cannot be read or a conversion would refuse it; a channel without samples
// is refused too, and so is a channel whose buffer, aligned copy and work arrays
// would take more than memoryLimit bytes ("Error: out of memory (3)", before the
// memory is asked for). cancelled is asked between blocks; when it says yes the
// gathering ends with false and no message. Nothing is kept of a refused channel.
bool GatherChannel(const std::string& path, std::int32_t channel, GatheredChannel& gathered, std::string& error,
                   std::uint64_t memoryLimit = UINT64_MAX, const std::function<bool()>& cancelled = {});

// The bytes the preview takes for a channel of n samples: its buffer, its aligned
// copy and the work arrays that align it.
std::uint64_t PreviewBytes(std::uint64_t n);

// The samples as a conversion with these settings writes them: oversampled,
// filtered in reverse time through the modelled chain at slowRate, decimated.
// False with the chain's message when the settings cannot be built at that rate.
// cancelled is asked between stretches of samples; when it says yes the aligning
// ends with false and no message.
bool AlignSamples(const std::vector<std::int16_t>& samples, const FilterSettings& settings,
                  std::int32_t slowRate, std::vector<std::int16_t>& aligned, std::string& error,
                  const std::function<bool()>& cancelled = {});

// The stretches of time the preview offers, in seconds, and their list texts.
inline constexpr std::array<double, 7> kPreviewSpans = {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0};
inline constexpr int kDefaultPreviewSpan = 3;  // 1 s
std::vector<std::string> PreviewSpanTexts();

// Samples in a stretch of spanSeconds at slowRate (at least 2), but no more than
// the channel has.
std::size_t SpanSamples(double spanSeconds, std::int32_t slowRate, std::size_t channelSamples);
// The latest first sample that still fills a stretch of span samples.
std::size_t LastStart(std::size_t channelSamples, std::size_t span);

struct PreviewSegment {
  std::size_t first = 0;  // first sample shown
  std::size_t count = 0;
  // x: seconds of recording time, y: sample values.
  std::vector<PlotPoint> original;
  std::vector<PlotPoint> aligned;
  AxisRange timeAxis;   // the stretch itself, with a round tick step
  AxisRange valueAxis;  // the values of both, widened to round steps
};

// The stretch of span samples from first (moved back when it would run past the
// end) of the original and the aligned channel.
PreviewSegment MakeSegment(const GatheredChannel& channel, const std::vector<std::int16_t>& aligned,
                           std::size_t first, std::size_t span);

}  // namespace zentrel::app
