// Output names compared with the batch's earlier outputs and with its inputs, by
// their file keys in hash tables.
#include "convert/BatchCollisions.h"

#include "convert/ConversionMessages.h"
#include "convert/OutputGuard.h"

namespace zentrel {

void BatchCollisions::AddInput(const std::string& input) {
  inputs_.push_back(input);
  inputKeys_.push_back(FileKey(input));
  firstInput_.emplace(inputKeys_.back(), inputs_.size() - 1);
}

BatchClaim BatchCollisions::Claim(std::size_t index, const std::string& output) {
  const std::string key = FileKey(output);
  BatchClaim claim;
  if (const auto taken = outputOf_.find(key); taken != outputOf_.end()) {
    const std::string& earlier = inputs_[taken->second];
    claim.message = text::FormatMessage(text::kOutputOfEarlierFile, output.c_str(), earlier.c_str());
    if (inputKeys_[taken->second] == inputKeys_[index]) {
      claim.kind = BatchClaim::Kind::Repeat;
      claim.earlierInput = earlier;
    } else {
      claim.kind = BatchClaim::Kind::Collision;
    }
    return claim;
  }
  if (const auto input = firstInput_.find(key); input != firstInput_.end() && key != inputKeys_[index]) {
    claim.kind = BatchClaim::Kind::Collision;
    claim.message = text::FormatMessage(text::kOutputIsBatchInput, output.c_str(), inputs_[input->second].c_str());
    return claim;
  }
  outputOf_.emplace(key, index);
  return claim;
}

}  // namespace zentrel
