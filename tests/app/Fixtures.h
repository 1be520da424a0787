// Test fixtures for the window's tests: generated recordings in a scratch folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::app::testing {

using ScratchFolder = ::zentrel::testing::ScratchFolder;

// Writes the recording and fails the test when that is impossible.
std::string WriteFixture(const gen::RecordingPlan& plan, const std::string& path);

// A short recording of the given slow channels, one second, small blocks.
gen::RecordingPlan ShortRecording(std::vector<gen::SlowChannelPlan> channels);

bool FileExists(const std::string& path);

// The continuous blocks of one slow channel of a KDR file, read here byte by byte
// without the program's own file code.
struct ChannelBlock {
  std::uint32_t timestamp = 0;
  std::vector<std::int16_t> samples;
};
std::vector<ChannelBlock> ContinuousBlocksOf(const std::string& path, std::int32_t channel);
// Their samples one after another.
std::vector<std::int16_t> ContinuousSamplesOf(const std::string& path, std::int32_t channel);

}  // namespace zentrel::app::testing
