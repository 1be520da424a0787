// Scratch folders and generated recordings.
#include "tests/app/Fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace zentrel::app::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zentrel-app-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch folder";
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string WriteFixture(const gen::RecordingSpec& spec, const std::string& path) {
  std::string error;
  EXPECT_TRUE(gen::WriteRecording(spec, path, error)) << error;
  return path;
}

gen::RecordingSpec ShortRecording(std::vector<gen::SlowChannelSpec> channels) {
  gen::RecordingSpec spec;
  spec.slowChannels = std::move(channels);
  spec.seconds = 1.0;
  spec.blockSamples = 250;
  spec.spikeChannels = 1;
  spec.eventChannels = 1;
  return spec;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace zentrel::app::testing
