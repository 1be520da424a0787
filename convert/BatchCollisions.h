// Keeps the files of one batch from writing over each other: a file whose output
// would land on the output of an earlier file of the batch, or on any input of the
// batch, is refused before anything is opened. The same file named again with the
// same output is told apart from a collision, so that it can be converted once.
// Every path is looked at once, so a batch of any length is planned in linear time.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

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
  std::vector<std::string> inputs_;
  std::vector<std::string> inputKeys_;
  // The first input of each key, and the input whose output took each key.
  std::unordered_map<std::string, std::size_t> firstInput_;
  std::unordered_map<std::string, std::size_t> outputOf_;
};

}  // namespace zentrel
