// Where the engine hands a message for the user. The engine never shows anything
// itself: the desktop window turns a message into a message box, the command line
// prints it on standard error.
#pragma once

#include <string>

namespace zentrel {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // text is the message exactly as the user is to read it.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace zentrel
