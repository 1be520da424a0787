// Fuzzes a whole conversion of a damaged recording, output to a scratch file: it
// must end with success or a message, never a crash, an overrun or a hang; it
// never changes the input, and a converted file starts with the input's headers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "convert/Converter.h"
#include "datafile/KdrRecords.h"

namespace {

class QuietFeedback : public zentrel::ConversionFeedback {
 public:
  void ShowMessage(const std::string& text) override { messages += text.empty() ? 0 : 1; }
  void SetStatus(const std::string&) override {}
  void SetProgress(int) override {}
  int messages = 0;
};

// Far more than any input of the fuzzer's length needs unless its timestamps jump
// far ahead; such inputs are refused with the out-of-memory message instead of
// spending the fuzzer's memory and time on gigabytes of zeros.
constexpr std::uint64_t kMemoryLimit = std::uint64_t{64} << 20;

// Bytes of the file header and the three header arrays of a file whose counts
// were accepted.
std::size_t HeadersLength(const std::uint8_t* data) {
  const auto count = [data](std::size_t offset) {
    return static_cast<std::size_t>(zentrel::le::ReadI32(data + offset));
  };
  return zentrel::FileHeader::kSize + zentrel::SpikeChannelHeader::kSize * count(140) +
         zentrel::EventChannelHeader::kSize * count(144) + zentrel::SlowChannelHeader::kSize * count(148);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentrel;
  const std::string input = fuzz::ScratchFolder() + "/input.kdr";
  const std::string output = fuzz::ScratchFolder() + "/output.kdr";
  if (!fuzz::WriteFile(input, data, size)) std::abort();

  QuietFeedback feedback;
  Converter converter(feedback);
  converter.SetOutputPath(output);
  converter.SetMemoryLimit(kMemoryLimit);
  if (converter.LoadFile(input) != 0) {
    if (feedback.messages == 0) std::abort();  // a refused file always says why
    return 0;
  }
  const int before = feedback.messages;
  const int result = converter.ConvertFile(true);
  if (result != 0 && feedback.messages == before) std::abort();
  if (fuzz::ReadFile(input) != std::vector<std::uint8_t>(data, data + size)) std::abort();
  if (result == 0) {
    const std::vector<std::uint8_t> written = fuzz::ReadFile(output);
    const std::size_t headers = HeadersLength(data);
    if (written.size() < headers || std::memcmp(written.data(), data, headers) != 0) std::abort();
  }
  return 0;
}
