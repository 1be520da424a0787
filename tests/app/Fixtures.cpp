// Scratch folders and generated recordings.
#include "tests/app/Fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zentrel::app::testing {

// EXPECT_TRUE records a failure but does not stop the test, so the path comes back even when
// nothing was written. Returning it lets a call stand where the path is needed.
std::string WriteFixture(const gen::RecordingPlan& plan, const std::string& path) {
  std::string error;
  EXPECT_TRUE(gen::WriteRecording(plan, path, error)) << error;
  return path;
}

// Callers may change the plan afterwards, for instance to make it longer. One second of a 1000 Hz
// channel is 1000 samples, or four blocks of 250, so readers have to join blocks.
gen::RecordingPlan ShortRecording(std::vector<gen::SlowChannelPlan> channels) {
  gen::RecordingPlan plan;
  plan.slowChannels = std::move(channels);
  plan.seconds = 1.0;
  plan.blockSamples = 250;
  plan.spikeChannels = 1;
  plan.eventChannels = 1;
  return plan;
}

// True for a folder too. Any failure of stat counts as "not there".
bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

namespace {

// Little-endian: E8 03 00 00 reads as 1000. Each byte is widened to unsigned first, because
// shifting a byte of 0x80 or more by 24 would not fit a signed int. The caller must make sure that
// four bytes are left.
std::int32_t Int32At(const std::vector<unsigned char>& bytes, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Little-endian as well; FF FF becomes 65535 and then -1.
std::int16_t Int16At(const std::vector<unsigned char>& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8));
}

}  // namespace

std::vector<ChannelBlock> ContinuousBlocksOf(const std::string& path, std::int32_t channel) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<ChannelBlock> blocks;
  // Also catches a file that could not be opened, which reads as empty. The three channel counts
  // at 140 to 151 may be read only after this check.
  if (bytes.size() < 7504) {
    ADD_FAILURE() << path << " is shorter than its file header";
    return blocks;
  }
  // File header, then 1020-byte spike, 296-byte event and 296-byte slow channel headers.
  std::size_t at = 7504 + 1020 * static_cast<std::size_t>(Int32At(bytes, 140)) +
                   296 * static_cast<std::size_t>(Int32At(bytes, 144)) +
                   296 * static_cast<std::size_t>(Int32At(bytes, 148));
  // Each block has a 16-byte header followed by its samples. Fewer than 16 bytes left over at the
  // end are ignored.
  while (at + 16 <= bytes.size()) {
    const std::int16_t type = Int16At(bytes, at);
    const auto timestamp = static_cast<std::uint32_t>(Int32At(bytes, at + 4));
    const std::int16_t blockChannel = Int16At(bytes, at + 8);
    const std::int16_t waveforms = Int16At(bytes, at + 12);
    const std::int16_t words = Int16At(bytes, at + 14);
    // Blocks without samples have a zero here and take up no more than their header. The product
    // is computed as int, where even 32767 * 32767 fits.
    const std::size_t count = waveforms > 0 && words > 0 ? static_cast<std::size_t>(waveforms * words) : 0;
    at += 16;
    // A block cut off by the end of the file is dropped; the whole ones before it are kept.
    if (at + 2 * count > bytes.size()) {
      break;
    }
    if (type == 5 && blockChannel == channel && waveforms > 0) {
      ChannelBlock block;
      block.timestamp = timestamp;
      for (std::size_t i = 0; i < count; ++i) {
        block.samples.push_back(Int16At(bytes, at + 2 * i));
      }
      blocks.push_back(std::move(block));
    }
    // Skipped for blocks of other types and channels too, or the next header would be read from
    // the middle of their data.
    at += 2 * count;
  }
  return blocks;
}

// Joins the blocks in file order and leaves no trace of gaps in time between them; a test that
// cares about those needs the timestamps from ContinuousBlocksOf.
std::vector<std::int16_t> ContinuousSamplesOf(const std::string& path, std::int32_t channel) {
  std::vector<std::int16_t> samples;
  for (const ChannelBlock& block : ContinuousBlocksOf(path, channel)) {
    samples.insert(samples.end(), block.samples.begin(), block.samples.end());
  }
  return samples;
}

}  // namespace zentrel::app::testing
