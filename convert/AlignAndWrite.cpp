// Converter::AlignAndWrite: aligns each gathered channel and appends it to the
// output as re-blocked continuous blocks, in the order of the slow channel headers.
#include <array>

#include "convert/AlignedWriter.h"
#include "convert/ChannelAligner.h"
#include "convert/ConversionMessages.h"
#include "convert/Converter.h"

namespace zentrel {

// Takes the channels one at a time through two steps that share the gathered sample array: the
// aligner changes it in place, then the writer appends it to output as blocks. Room for the
// longest span is reserved before the first channel, so running out of memory is reported before
// anything is written here. A stop, a refused channel or a failed write returns -1 at once,
// leaving the channels already written in output.
int Converter::AlignAndWrite(OutputFile& output) {
  ChannelAligner aligner(chain_, kOversampling);
  switch (aligner.Reserve(state_.maxSpan)) {
    case ChannelAligner::ReserveResult::FirstArrayFailed:
      feedback_.ShowMessage(text::kOutOfMemory1);
      return -1;
    case ChannelAligner::ReserveResult::SecondArrayFailed:
      feedback_.ShowMessage(text::kOutOfMemory2);
      return -1;
    case ChannelAligner::ReserveResult::Ok:
      break;
  }
  // Time covered by one full block: 40 ticks per sample and 512 samples per block make 20480
  // ticks.
  const std::uint32_t ticksPerBlock =
      static_cast<std::uint32_t>(state_.ticksPerSample) * static_cast<std::uint32_t>(state_.largestBlock);
  AlignedWriter writer(output, feedback_, state_.largestBlock, ticksPerBlock);
  // A channel number that two headers carry is written once, at its first header.
  std::array<bool, ConversionState::kChannels> written{};
  for (const SlowChannelHeader& header : headers_.slowHeaders) {
    const std::int32_t channel = header.channel();
    if (!ConversionState::IsChannelNumber(channel)) {
      continue;
    }
    const auto c = static_cast<std::size_t>(channel);
    const std::uint32_t n = state_.gatheredCount[c];
    if (n == 0 || written[c]) {
      continue;
    }
    // Looked at only between channels, so a channel once begun is aligned and written whole unless
    // it fails.
    if (StopRequested()) {
      return -1;
    }
    written[c] = true;
    feedback_.SetStatus(text::FormatMessage(text::kAligningChannel, channel + 1));
    feedback_.SetProgress(1);
    // The count is compared with the array first; the short circuit keeps Align from running past
    // the samples that are really there.
    if (n > state_.channelSamples[c].size() || !aligner.Align(state_.channelSamples[c].data(), n)) {
      feedback_.ShowMessage(text::FormatMessage(text::kMoreThanSpan, channel + 1));
      return -1;
    }
    feedback_.SetProgress(95);
    feedback_.SetStatus(text::FormatMessage(text::kWritingChannel, channel + 1));
    if (!writer.WriteChannel(state_.blockTemplate[c], state_.channelSamples[c].data(), n)) {
      feedback_.ShowMessage(text::FormatMessage(text::kCantWriteOutput, outputPath_.c_str()));
      return -1;
    }
  }
  feedback_.SetProgress(1);
  feedback_.SetStatus(text::kReady);
  return 0;
}

}  // namespace zentrel
