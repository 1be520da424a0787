// Output names compared with the batch's earlier outputs and with its inputs, by
// their file keys in hash tables.
#include "convert/BatchCollisions.h"

#include <algorithm>

#include "convert/ConversionMessages.h"

namespace zentrel {

// Files are known by path and, where there is one, by identity. An empty identity is left out here
// and in Find, or unrelated files without one would match each other. Claim looks an output up
// among the earlier outputs first, then among the inputs, and records it only when it is free;
// every input must be added before the first claim, or an output that overwrites a later input
// goes unnoticed.
void BatchCollisions::KeyIndex::Add(const FileKeys& keys, std::size_t index) {
  byPath_.emplace(keys.path, index);
  if (!keys.identity.empty()) byIdentity_.emplace(keys.identity, index);
}

std::optional<std::size_t> BatchCollisions::KeyIndex::Find(const FileKeys& keys) const {
  std::optional<std::size_t> found;
  if (const auto at = byPath_.find(keys.path); at != byPath_.end()) found = at->second;
  if (!keys.identity.empty()) {
    if (const auto at = byIdentity_.find(keys.identity); at != byIdentity_.end()) {
      // Path and identity may lead to different entries; the earlier one is reported.
      found = found ? std::min(*found, at->second) : at->second;
    }
  }
  return found;
}

void BatchCollisions::AddInput(const std::string& input) {
  inputs_.push_back(input);
  inputKeys_.push_back(KeysOf(input));
  inputIndex_.Add(inputKeys_.back(), inputs_.size() - 1);
}

BatchClaim BatchCollisions::Claim(std::size_t index, const std::string& output) {
  const FileKeys keys = KeysOf(output);
  BatchClaim claim;
  if (const std::optional<std::size_t> taken = outputIndex_.Find(keys)) {
    const std::string& earlier = inputs_[*taken];
    claim.message = text::FormatMessage(text::kOutputOfEarlierFile, output.c_str(), earlier.c_str());
    if (SameFile(inputKeys_[*taken], inputKeys_[index])) {
      claim.kind = BatchClaim::Kind::Repeat;
      claim.earlierInput = earlier;
    } else {
      claim.kind = BatchClaim::Kind::Collision;
    }
    return claim;
  }
  // An output that is its own input passes here; only another input of the batch counts as a
  // collision.
  if (const std::optional<std::size_t> input = inputIndex_.Find(keys); input && !SameFile(keys, inputKeys_[index])) {
    claim.kind = BatchClaim::Kind::Collision;
    claim.message = text::FormatMessage(text::kOutputIsBatchInput, output.c_str(), inputs_[*input].c_str());
    return claim;
  }
  outputIndex_.Add(keys, index);
  return claim;
}

}  // namespace zentrel
