// Test helpers for the filter chain: a message sink that records what it is given.
#pragma once

#include <string>
#include <vector>

#include "filters/MessageSink.h"

namespace zentrel::testing {

class RecordingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

}  // namespace zentrel::testing
