// The file that a running batch's messages are about. While one is set, every
// message of the conversion is shown with that file's path in front, so that no
// message of a batch can be taken for one about another file.
#pragma once

#include <string>

namespace zentrel::app {

class MessageSubject {
 public:
  void Set(const std::string& file) { file_ = file; }
  void Clear() { file_.clear(); }
  // "FILE: text" while a file is set, text alone otherwise.
  std::string Decorate(const std::string& text) const { return file_.empty() ? text : file_ + ": " + text; }

 private:
  std::string file_;
};

}  // namespace zentrel::app
