// Test fixtures for the window's tests: a scratch folder that removes itself, and
// generated recordings written into it.
#pragma once

#include <string>

#include "tools/kdrgen/Recording.h"

namespace zentrel::app::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes the recording and fails the test when that is impossible.
std::string WriteFixture(const gen::RecordingSpec& spec, const std::string& path);

// A short recording of the given slow channels, one second, small blocks.
gen::RecordingSpec ShortRecording(std::vector<gen::SlowChannelSpec> channels);

bool FileExists(const std::string& path);

}  // namespace zentrel::app::testing
