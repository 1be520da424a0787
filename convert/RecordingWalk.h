// The block walk of the readers that work on a recording outside a conversion
// (the preview's and the averages' gathering, the triggers, the Python module's
// reader): the file at a path opened and its headers read, then BlockWalk from
// its first block on, with the walk's message kept for the reader to return.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "convert/BlockWalk.h"
#include "datafile/BinaryFile.h"
#include "datafile/HeaderSet.h"

namespace zentrel {

class RecordingWalk final : private BlockWalk::Owner {
 public:
  // error receives the user's message of a walk that fails; cancelled, when given,
  // is asked before each block, and when it says yes the walk ends with false and
  // error empty.
  RecordingWalk(std::string& error, BlockWalk::Payloads payloads, BlockWalk::Reads reads,
                BlockWalk::Channels channels, std::function<bool()> cancelled = {});

  // Opens the file at path and reads its headers. False with the user's message.
  bool Open(const std::string& path);
  const HeaderSet& Headers() const { return headers_; }
  // After Open: BlockWalk::Walk over the file's blocks.
  template <class... Keep>
  bool Walk(auto onBlock, Keep... keep) {
    return Begin() && walk_->Walk(onBlock, keep...);
  }
  const std::uint8_t* Payload() const { return walk_->Payload(); }

 private:
  void Refuse(const std::string& message) override { error_ = message; }
  bool Stopped() override;
  // Readies the walk from the first block on. False after the message.
  bool Begin();

  std::string& error_;
  BlockWalk::Payloads payloads_;
  BlockWalk::Reads reads_;
  BlockWalk::Channels channels_;
  std::function<bool()> cancelled_;
  InputFile input_;
  HeaderSet headers_;
  std::optional<BlockWalk> walk_;
};

}  // namespace zentrel
