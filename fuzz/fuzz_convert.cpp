// Fuzzes a whole conversion of a damaged recording, output to a scratch file, with
// both engines: each must end with success or a message, never a crash, an overrun
// or a hang; neither changes the input; a converted file starts with the input's
// headers; and the streaming engine gives the step-by-step engine's result,
// messages and output bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "convert/ConversionMessages.h"
#include "convert/Converter.h"
#include "datafile/KdrRecords.h"
#include "tests/support/ReferenceEngine.h"

namespace {

using namespace zentrel;
using test::TestedEngine;

class RecordingFeedback : public ConversionFeedback {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetStatus(const std::string&) override {}
  void SetProgress(int) override {}
  std::vector<std::string> messages;
};

// Far more than any input of the fuzzer's length needs unless its timestamps jump
// far ahead; such inputs are refused instead of spending the fuzzer's memory, disk
// and time on gigabytes of zeros.
constexpr std::uint64_t kLimit = std::uint64_t{64} << 20;

// Small windows, so that the fuzzer's short files still span several of them.
constexpr std::uint64_t kWindowBytes = 4096;

struct Outcome {
  bool loaded = false;
  int result = 0;
  std::vector<std::string> messages;
  std::vector<std::uint8_t> output;
  bool limited = false;  // refused for its size, where the engines' limits differ
};

Outcome Convert(const std::string& input, const std::string& output, TestedEngine engine) {
  std::remove(output.c_str());
  RecordingFeedback feedback;
  Converter converter(feedback);
  // The reference engine holds whole channels, within the memory limit; the
  // streaming engine writes within the output limit.
  converter.SetEngine(engine == TestedEngine::Reference ? test::ReferenceEngineMaker(kLimit) : EngineMaker{});
  converter.SetJobs(2);
  converter.SetWindowBytes(kWindowBytes);
  converter.SetOutputLimit(kLimit);
  converter.SetOutputPath(output);
  Outcome outcome;
  outcome.loaded = converter.LoadFile(input) == 0;
  if (outcome.loaded) outcome.result = converter.ConvertFile(true);
  outcome.messages = feedback.messages;
  outcome.output = fuzz::ReadFile(output);
  const std::string diskFull = text::FormatMessage(text::kCantWriteOutput, output.c_str());
  for (const std::string& message : outcome.messages) {
    outcome.limited = outcome.limited || message == text::kOutOfMemory3 || message == diskFull;
  }
  return outcome;
}

// Bytes of the file header and the three header arrays of a file whose counts
// were accepted.
std::size_t HeadersLength(const std::uint8_t* data) {
  const auto count = [data](std::size_t offset) { return static_cast<std::size_t>(le::ReadI32(data + offset)); };
  return FileHeader::kSize + SpikeChannelHeader::kSize * count(140) + EventChannelHeader::kSize * count(144) +
         SlowChannelHeader::kSize * count(148);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzz::ScratchFolder() + "/input.kdr";
  if (!fuzz::WriteFile(input, data, size)) std::abort();
  const std::vector<std::uint8_t> bytes(data, data + size);

  const Outcome streaming = Convert(input, fuzz::ScratchFolder() + "/streaming.kdr", TestedEngine::Streaming);
  const Outcome reference = Convert(input, fuzz::ScratchFolder() + "/reference.kdr", TestedEngine::Reference);
  for (const Outcome* outcome : {&streaming, &reference}) {
    if (outcome->result != 0 && outcome->messages.empty()) std::abort();  // a refusal always says why
    if (!outcome->loaded) continue;
    if (outcome->result == 0) {
      const std::size_t headers = HeadersLength(data);
      if (outcome->output.size() < headers || std::memcmp(outcome->output.data(), data, headers) != 0) std::abort();
    }
  }
  if (!reference.loaded && reference.messages.empty()) std::abort();
  if (fuzz::ReadFile(input) != bytes) std::abort();
  if (streaming.limited || reference.limited) return 0;
  if (streaming.loaded != reference.loaded || streaming.result != reference.result ||
      streaming.messages != reference.messages || streaming.output != reference.output) {
    std::abort();
  }
  return 0;
}
