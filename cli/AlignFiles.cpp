// The per-file loop of kdr-align: load, select channels, convert.
#include "cli/AlignFiles.h"

#include <array>

#include "cli/StopSignals.h"
#include "convert/BatchCollisions.h"
#include "convert/ConversionMessages.h"
#include "convert/Converter.h"

namespace zentrel::cli {

namespace {

constexpr const char* kInterrupted = "interrupted by %s; its output was not written.";

// Selects exactly the listed channels, and says which of them this file cannot
// align: numbers without a slow channel header, and rates the conversion refuses.
void SelectChannels(Converter& converter, const std::vector<std::int32_t>& channels,
                    TerminalFeedback& feedback) {
  std::array<const SlowChannelHeader*, ConversionState::kChannels> headers{};
  for (const SlowChannelHeader& header : converter.Headers().slowHeaders) {
    if (ConversionState::IsChannelNumber(header.channel()) && !headers[static_cast<std::size_t>(header.channel())]) {
      headers[static_cast<std::size_t>(header.channel())] = &header;
    }
  }
  ConversionState& state = converter.State();
  state.selected.fill(false);
  for (const std::int32_t channel : channels) {
    const SlowChannelHeader* header = headers[static_cast<std::size_t>(channel)];
    if (header == nullptr) {
      feedback.ShowMessage(text::FormatMessage("channel %d is not a slow channel of this file; ignored.",
                                               channel + 1));
      continue;
    }
    if (header->freq() < 1 || header->freq() > 2000) {
      feedback.ShowMessage(text::FormatMessage(
          "channel %d runs at %d Hz, outside 1 to 2000 Hz; it is copied unchanged.", channel + 1,
          header->freq()));
    }
    state.selected[static_cast<std::size_t>(channel)] = true;
  }
}

}  // namespace

int AlignFiles(const AlignRequest& request, TerminalFeedback& feedback, const StopRequest& stop) {
  Converter converter(feedback);
  converter.Settings() = SettingsFrom(request.chain);
  converter.SettingsChanged();
  converter.SetOutputPath(request.output);
  converter.SetJobs(request.jobs);
  converter.SetStopRequest(stop.raised);
  const auto stopped = [&] { return stop.raised != nullptr && stop.raised->load(); };
  BatchCollisions collisions(request.files);
  int successes = 0;
  for (const std::string& file : request.files) {
    if (stopped()) {
      break;
    }
    feedback.SetFile(file);
    converter.ResetFileState();
    std::string refusal;
    const std::string output = request.output ? *request.output : Converter::AlignedPathFor(file);
    if (!collisions.Claim(file, output, refusal)) {
      feedback.ShowMessage(refusal);
    } else if (converter.LoadFile(file) == 0) {
      if (request.channels) {
        SelectChannels(converter, *request.channels, feedback);
      }
      if (converter.ConvertFile(false) == 0) {
        ++successes;
      } else if (stopped()) {
        feedback.ShowMessage(text::FormatMessage(kInterrupted, SignalName(stop.signal ? stop.signal() : 0).c_str()));
      }
    }
    feedback.EndFile();
  }
  if (stopped()) {
    return kExitSignalBase + (stop.signal ? stop.signal() : 0);
  }
  const int count = static_cast<int>(request.files.size());
  if (count > 1) {
    feedback.ShowLine(text::FormatMessage(text::kBatchSummary, successes, count));
  }
  return successes == count ? kExitSuccess : kExitFileFailed;
}

}  // namespace zentrel::cli
