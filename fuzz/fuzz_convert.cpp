// Fuzzes a whole conversion of a damaged recording, output to a scratch file: it
// must end with success or a message, never a crash, an overrun or a hang.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "convert/Converter.h"

namespace {

class QuietFeedback : public zentrel::ConversionFeedback {
 public:
  void ShowMessage(const std::string& text) override { messages += text.empty() ? 0 : 1; }
  void SetStatus(const std::string&) override {}
  void SetProgress(int) override {}
  int messages = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentrel;
  const std::string input = fuzz::ScratchFolder() + "/input.kdr";
  if (!fuzz::WriteFile(input, data, size)) std::abort();

  QuietFeedback feedback;
  Converter converter(feedback);
  converter.SetOutputPath(fuzz::ScratchFolder() + "/output.kdr");
  if (converter.LoadFile(input) != 0) {
    if (feedback.messages == 0) std::abort();  // a refused file always says why
    return 0;
  }
  const int before = feedback.messages;
  if (converter.ConvertFile(true) != 0 && feedback.messages == before) std::abort();
  return 0;
}
