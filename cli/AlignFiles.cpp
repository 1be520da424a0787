// The per-file loop of kdr-align: load, select channels, convert.
#include "cli/AlignFiles.h"

#include <array>

#include "convert/ConversionMessages.h"
#include "convert/Converter.h"

namespace zentrel::cli {

namespace {

void Note(Converter& converter, TerminalFeedback& feedback, const std::string& text) {
  feedback.ShowMessage(text);
  converter.AddFileWarning(text);
}

}  // namespace

void SelectChannels(Converter& converter, const std::vector<std::int32_t>& channels, TerminalFeedback& feedback) {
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
      Note(converter, feedback,
           text::FormatMessage("channel %d is not a slow channel of this file; ignored.", channel + 1));
      continue;
    }
    if (header->freq() < 1 || header->freq() > 2000) {
      Note(converter, feedback,
           text::FormatMessage("channel %d runs at %d Hz, outside 1 to 2000 Hz; it is copied unchanged.",
                               channel + 1, header->freq()));
    }
    state.selected[static_cast<std::size_t>(channel)] = true;
  }
}

int AlignFiles(const AlignRequest& request, TerminalFeedback& feedback) {
  Converter converter(feedback);
  converter.Settings() = request.profile.Filters();
  converter.SettingsChanged();
  converter.SetOutputPath(request.output);
  converter.SetJobs(request.jobs);
  if (request.profile.records) {
    converter.SetRecord(RecordRequest{"kdr-align", request.profile});
  }
  int successes = 0;
  for (const std::string& file : request.files) {
    feedback.SetFile(file);
    converter.ResetFileState();
    if (converter.LoadFile(file) == 0) {
      if (request.profile.channels) {
        SelectChannels(converter, *request.profile.channels, feedback);
      }
      if (converter.ConvertFile(false) == 0) {
        ++successes;
      }
    }
    feedback.EndFile();
  }
  const int count = static_cast<int>(request.files.size());
  if (count > 1) {
    feedback.ShowLine(text::FormatMessage(text::kBatchSummary, successes, count));
  }
  return successes == count ? kExitSuccess : kExitFileFailed;
}

}  // namespace zentrel::cli
