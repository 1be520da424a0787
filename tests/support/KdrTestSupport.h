// Helpers of the conversion tests: scratch folders, fixture files written by the
// project's generator, an independent reader of output files, and the aligned
// samples computed straight from the filter model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/Converter.h"
#include "filters/FilterSettings.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/KdrBuilder.h"

namespace zentrel::test {

using ScratchFolder = ::zentrel::testing::ScratchFolder;

std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
// A whole file as text, and text as a whole file (failing the test when it cannot
// be written).
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// Writes the builder's file to path; fails the test when it cannot.
void WriteFixture(const gen::KdrBuilder& builder, const std::string& path);

// One block of a file as it lies on disk.
struct Block {
  std::vector<std::uint8_t> header;  // 16 bytes
  std::vector<std::uint8_t> payload;
  std::int16_t type() const;
  std::uint32_t timestamp() const;
  std::int16_t channel() const;
  std::int16_t waveforms() const;
  std::int16_t words() const;
  std::vector<std::int16_t> Samples() const;
  bool operator==(const Block&) const = default;
};

// A file split into its headers and blocks, read without the engine's code. The
// headers' length follows from the counts in the file header.
struct ParsedFile {
  std::vector<std::uint8_t> headers;
  std::vector<Block> blocks;
  std::size_t trailingBytes = 0;  // after the last complete block
};
ParsedFile Parse(const std::vector<std::uint8_t>& bytes);
ParsedFile ParseFile(const std::string& path);

// The blocks of one channel's composed continuous blocks, in file order.
std::vector<Block> BlocksOf(const std::vector<Block>& blocks, std::int16_t channel);
// The samples of the given blocks, one after another.
std::vector<std::int16_t> SamplesOf(const std::vector<Block>& blocks);

// Samples 0..n-1 of a smooth, busy test signal, different for every seed.
std::vector<std::int16_t> TestSignal(std::size_t n, int seed);

// The aligned samples of a channel computed directly from the filter model:
// the chain configured for slowRate at oversampling 2, Oversample, ApplyReverse
// over the 2n - 1 oversampled values, Decimate. With the settings' method Phase,
// the phase correction over the channel instead.
std::vector<std::int16_t> ModelAligned(FilterSettings settings, std::int32_t slowRate,
                                       const std::vector<std::int16_t>& gathered);

// The whole output file a conversion should write, composed here from the input's
// bytes with the filter model: headers, every block not gathered, then each channel
// in alignedChannels (in the order of the slow channel headers, once each) gathered
// with its gaps filled, aligned, and re-blocked. All slow channels run at slowRate.
std::vector<std::uint8_t> ExpectedOutput(const std::vector<std::uint8_t>& input, const FilterSettings& settings,
                                         std::int32_t slowRate, const std::vector<std::int16_t>& alignedChannels);

// The slow channel numbers of a file's headers whose rate lies in 1..2000 Hz.
std::vector<std::int16_t> ChannelsUpTo2000Hz(const std::vector<std::uint8_t>& input);

// Settings with every stage of the chain switched off.
FilterSettings NoFilters();

// ResetFileState, LoadFile and ConvertFile, as the window's load and convert
// buttons do; -2 when loading failed.
int LoadAndConvert(Converter& converter, const std::string& path, bool batch = false);

}  // namespace zentrel::test
