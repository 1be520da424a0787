// Keeps the files of one batch from writing over each other: a file whose output
// would land on the output of an earlier file of the batch, or on any input of the
// batch, is refused before anything is opened. The same file named again with the
// same output is told apart from a collision, so that it can be converted once.
// Every path is looked at once, so a batch of any length is planned in linear time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/OutputGuard.h"

namespace zentrel {

struct BatchClaim {
  enum class Kind {
    Taken,      // the output is this file's
    Repeat,     // the same input with the same output as an earlier file
    Collision,  // refused: the output is another file's output or input
  };
  Kind kind = Kind::Taken;
  // For a collision, the refusal, which names the other file; for a repeat, the
  // refusal a second conversion would get (the window shows it).
  std::string message;
  // For a repeat, the earlier file as the batch names it.
  std::string earlierInput;
};

class BatchCollisions {
 public:
  // Each input of the batch, in its order, before the first Claim.
  void AddInput(const std::string& input);

  // Checks the output of the input added index-th. Unless it collides or repeats,
  // the output is kept as taken for the files that follow. An output that names the
  // input itself is left to the conversion, which refuses it with its own message.
  BatchClaim Claim(std::size_t index, const std::string& output);

 private:
  // Files by their keys: the first one added under each path and each identity.
  class KeyIndex {
   public:
    void Add(const FileKeys& keys, std::size_t index);
    // The first file added that matches keys by path or by identity.
    std::optional<std::size_t> Find(const FileKeys& keys) const;

   private:
    std::unordered_map<std::string, std::size_t> byPath_;
    std::unordered_map<std::string, std::size_t> byIdentity_;
  };

  std::vector<std::string> inputs_;
  std::vector<FileKeys> inputKeys_;
  KeyIndex inputIndex_;
  // The taken outputs, each under the input whose output it is.
  KeyIndex outputIndex_;
};

}  // namespace zentrel
