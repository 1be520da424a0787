// Output names compared with the batch's earlier outputs and with its inputs.
#include "convert/BatchCollisions.h"

#include "convert/ConversionMessages.h"
#include "convert/OutputGuard.h"

namespace zentrel {

BatchCollisions::BatchCollisions(std::vector<std::string> inputs) : inputs_(std::move(inputs)) {}

bool BatchCollisions::Claim(const std::string& input, const std::string& output, std::string& message) {
  for (const Taken& earlier : taken_) {
    if (SameFilePath(output, earlier.output)) {
      message = text::FormatMessage(text::kOutputOfEarlierFile, output.c_str(), earlier.input.c_str());
      return false;
    }
  }
  for (const std::string& other : inputs_) {
    if (!SameFilePath(other, input) && SameFilePath(output, other)) {
      message = text::FormatMessage(text::kOutputIsBatchInput, output.c_str(), other.c_str());
      return false;
    }
  }
  taken_.push_back({output, input});
  return true;
}

}  // namespace zentrel
