// Loading a file into the converter, and the converter's per-file reset.
#include "convert/Converter.h"

#include "convert/ChannelSelection.h"
#include "convert/ConversionJob.h"
#include "convert/ConversionMessages.h"
#include "platform/Platform.h"

namespace zentrel {

int Converter::ConvertFile(bool batch) {
  if (inputPath_.empty()) {
    return -1;
  }
  // Kept in a member, so OutputPath() still gives the name after the run.
  outputPath_ = outputOverride_ ? *outputOverride_ : AlignedPathFor(inputPath_);
  // The values must follow the order of ConversionRequest's fields. Headers, state, settings,
  // chain and its configured flag go by reference, so a chain the run configures is still there
  // for the next file.
  ConversionRequest request{inputPath_, outputPath_,  headers_,     state_, settings_,
                            chain_,     filterChainConfigured_,    feedback_, engine_,
                            jobs_,      windowBytes_, outputLimit_, stop_,  record_ ? &*record_ : nullptr,
                            fileWarnings_, sweepOptions_};
  ConversionJob job(request);
  return job.Run(batch);
}

Converter::Converter(ConversionFeedback& feedback) : feedback_(feedback), memoryLimit_(platform::MachineMemory()) {
  // The tables start with no channel selected; the reset selects them all.
  state_.ResetFileState();
}

// Settings, chain and output override are kept, since they outlive a file.
void Converter::ResetFileState() {
  state_.ResetFileState();
  inputPath_.clear();
  fileWarnings_.clear();
}

int Converter::LoadFile(const std::string& path) {
  inputPath_ = path;
  InputFile input;
  if (!input.Open(path)) {
    // The system's error text is fetched before the reset, which could otherwise change it.
    feedback_.ShowOpenFailure(text::kCantOpenInput, platform::LastErrorText());
    ResetFileState();
    return -1;
  }
  std::string error;
  if (!ReadHeaders(input, headers_, error)) {
    feedback_.ShowMessage(error);
    ResetFileState();
    return -1;
  }
  ApplyLoadSelection(headers_, channelChoice_, state_.selected);
  return 0;
}

std::string Converter::AlignedPathFor(const std::string& inputPath) {
  // Only the name's own ending counts, whatever its case; any other name keeps
  // every character (a path has no extension to cut in its folders).
  const std::size_t n = inputPath.size();
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The length test comes first so that n - 4 cannot wrap below zero. "rec.KDR" gives
  // "rec-aligned.kdr", "rec.bin" gives "rec.bin-aligned.kdr".
  const bool kdr = n >= 4 && inputPath[n - 4] == '.' && lower(inputPath[n - 3]) == 'k' &&
                   lower(inputPath[n - 2]) == 'd' && lower(inputPath[n - 1]) == 'r';
  return (kdr ? inputPath.substr(0, n - 4) : inputPath) + "-aligned.kdr";
}

}  // namespace zentrel
