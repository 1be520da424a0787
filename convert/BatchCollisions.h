// Keeps the files of one batch from writing over each other: a file whose output
// would land on the output of an earlier file of the batch, or on any input of the
// batch, is refused before anything is opened.
#pragma once

#include <string>
#include <vector>

namespace zentrel {

class BatchCollisions {
 public:
  // inputs: every file of the batch, in its order.
  explicit BatchCollisions(std::vector<std::string> inputs);

  // Checks the output of input; when it collides, message gets the refusal (which
  // names the other file) and false is returned. Otherwise the output is kept as
  // taken for the files that follow. An output that names input itself is left to
  // the conversion, which refuses it with its own message.
  bool Claim(const std::string& input, const std::string& output, std::string& message);

 private:
  struct Taken {
    std::string output;
    std::string input;
  };
  std::vector<std::string> inputs_;
  std::vector<Taken> taken_;
};

}  // namespace zentrel
