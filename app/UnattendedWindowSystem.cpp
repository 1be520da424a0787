// Messages of an unwatched run, written as lines on a stream.
#include "app/UnattendedWindowSystem.h"

namespace zentrel::app {

MessageAnswer UnattendedWindowSystem::MessageBox(const std::string& text, MessageButtons buttons) {
  messages_ << "zentrel: " << text;
  if (buttons == MessageButtons::YesNo) {
    messages_ << " No (--exit-after-load answers no question).";
  }
  messages_ << '\n' << std::flush;
  return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::OK;
}

}  // namespace zentrel::app
