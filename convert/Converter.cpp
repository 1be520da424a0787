// Loading a file into the converter, and the converter's per-file reset.
#include "convert/Converter.h"

#include <sys/sysinfo.h>

#include <limits>

#include "convert/ConversionMessages.h"
#include "convert/SlowRateRules.h"

namespace zentrel {

namespace {

std::uint64_t MachineMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

}  // namespace

Converter::Converter(ConversionFeedback& feedback) : feedback_(feedback), memoryLimit_(MachineMemory()) {
  state_.ResetFileState();
}

void Converter::ResetFileState() {
  state_.ResetFileState();
  inputPath_.clear();
  fileWarnings_.clear();
}

int Converter::LoadFile(const std::string& path) {
  inputPath_ = path;
  InputFile input;
  if (!input.Open(path)) {
    feedback_.ShowMessage(text::kCantOpenInput);
    ResetFileState();
    return -1;
  }
  std::string error;
  if (!ReadHeaders(input, headers_, error)) {
    feedback_.ShowMessage(error);
    ResetFileState();
    return -1;
  }
  if (channelChoice_) {
    state_.selected.fill(false);
    for (const std::int32_t channel : *channelChoice_) {
      if (ConversionState::IsChannelNumber(channel)) state_.selected[static_cast<std::size_t>(channel)] = true;
    }
    return 0;
  }
  // Rates of 0 and below are selected here; the conversion drops them.
  for (const SlowChannelHeader& header : headers_.slowHeaders) {
    if (!ConversionState::IsChannelNumber(header.channel())) {
      continue;
    }
    state_.selected[static_cast<std::size_t>(header.channel())] = header.freq() <= kHighestAlignedRate;
  }
  return 0;
}

std::string Converter::AlignedPathFor(const std::string& inputPath) {
  const std::string stem = inputPath.size() < 4 ? std::string() : inputPath.substr(0, inputPath.size() - 4);
  return stem + "-aligned.kdr";
}

}  // namespace zentrel
