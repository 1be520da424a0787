// Test helpers: scratch folders, an independent KDR reader and the model's result.
#include "KdrTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "convert/ArrayAlignment.h"
#include "filters/FilterIPP.h"
#include "filters/MessageSink.h"

namespace zentrel::test {

namespace {

// Checks conversions from outside: files are taken apart with little-endian reads, and the bytes a
// conversion should write are put together separately. Parse turns bytes into headers and blocks,
// which BlocksOf and SamplesOf narrow down for comparison. ExpectedOutput starts from Parse too,
// gathers the chosen channels, sends each through ModelAligned and appends it in new blocks.
// LoadAndConvert drives the Converter itself.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int16_t I16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

class FailOnMessage : public MessageSink {
 public:
  // The model has no window to show a message in, so a message from Configure counts as a test
  // failure.
  void ShowMessage(const std::string& text) override { ADD_FAILURE() << "filter model: " << text; }
};

}  // namespace

std::vector<std::uint8_t> ReadBytes(const std::string& path) { return ::zentrel::testing::ReadAll(path); }

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

void WriteText(const std::string& path, const std::string& text) {
  ::zentrel::testing::WriteAll(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void WriteFixture(const gen::KdrBuilder& builder, const std::string& path) {
  std::string error;
  ASSERT_TRUE(builder.WriteTo(path, error)) << error;
}

// Fields lie little-endian in the 16 header bytes: type at 0, timestamp at 4, channel at 8,
// waveforms at 12 and words at 14.
std::int16_t Block::type() const { return I16(&header[0]); }
std::uint32_t Block::timestamp() const { return U32(&header[4]); }
std::int16_t Block::channel() const { return I16(&header[8]); }
std::int16_t Block::waveforms() const { return I16(&header[12]); }
std::int16_t Block::words() const { return I16(&header[14]); }

std::vector<std::int16_t> Block::Samples() const {
  std::vector<std::int16_t> samples(payload.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = I16(&payload[2 * i]);
  }
  return samples;
}

ParsedFile Parse(const std::vector<std::uint8_t>& bytes) {
  ParsedFile file;
  if (bytes.size() < 7504) {
    ADD_FAILURE() << "file shorter than its file header";
    return file;
  }
  // Two records of 1020 bytes, one of 296 in the first group and four in the second give 7504 +
  // 2040 + 1480 = 11024 bytes.
  const std::size_t headerLength = 7504 + 1020 * static_cast<std::size_t>(I32(&bytes[140])) +
                                   296 * static_cast<std::size_t>(I32(&bytes[144]) + I32(&bytes[148]));
  if (bytes.size() < headerLength) {
    ADD_FAILURE() << "file shorter than its headers";
    return file;
  }
  file.headers.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerLength));
  std::size_t at = headerLength;
  // at never passes the end, so the subtraction cannot wrap; fewer than 16 bytes left cannot hold
  // a block header.
  while (bytes.size() - at >= 16) {
    Block block;
    block.header.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 16));
    // A block without waveforms has no payload, whatever its word count says.
    const std::size_t samples =
        block.waveforms() > 0 ? static_cast<std::size_t>(block.waveforms() * block.words()) : 0;
    // A payload cut short ends the parse before at moves, so its header counts among the trailing
    // bytes as well.
    if (bytes.size() - at - 16 < 2 * samples) {
      break;
    }
    block.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 16),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 16 + 2 * samples));
    at += 16 + 2 * samples;
    file.blocks.push_back(std::move(block));
  }
  file.trailingBytes = bytes.size() - at;
  return file;
}

ParsedFile ParseFile(const std::string& path) { return Parse(ReadBytes(path)); }

std::vector<Block> BlocksOf(const std::vector<Block>& blocks, std::int16_t channel) {
  std::vector<Block> found;
  for (const Block& block : blocks) {
    if (block.type() == 5 && block.channel() == channel && block.waveforms() > 0) {
      found.push_back(block);
    }
  }
  return found;
}

std::vector<std::int16_t> SamplesOf(const std::vector<Block>& blocks) {
  std::vector<std::int16_t> samples;
  for (const Block& block : blocks) {
    const std::vector<std::int16_t> more = block.Samples();
    samples.insert(samples.end(), more.begin(), more.end());
  }
  return samples;
}

std::vector<std::int16_t> TestSignal(std::size_t n, int seed) {
  std::vector<std::int16_t> samples(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    // The three waves reach at most 3000 + 1500 + 400 = 4900, so with 200 x seed added the values
    // fit 16 bits for seeds 0 to 139: 4900 + 27800 = 32700.
    const double value = 3000 * std::sin(t * (0.013 + 0.002 * seed)) + 1500 * std::sin(t * 0.21 + seed) +
                         400 * std::cos(t * 1.7 * (seed + 1)) + 200 * seed;
    samples[i] = static_cast<std::int16_t>(std::lround(value));
  }
  return samples;
}

// settings is a copy, so the rate and oversampling set here do not reach the caller. The filter
// path needs at least one sample, since 2n - 1 would be -1 for an empty channel.
std::vector<std::int16_t> ModelAligned(FilterSettings settings, std::int32_t slowRate,
                                       const std::vector<std::int16_t>& gathered) {
  settings.slowRate = slowRate;
  settings.oversampling = 2;
  if (settings.method == AlignmentMethod::Phase) {
    // The phase correction over the whole channel in memory (tested against the
    // chain's response and a direct convolution in the filter tests).
    std::vector<std::int16_t> aligned(gathered.size());
    std::string error;
    EXPECT_TRUE(AlignSampleRows(settings, slowRate, gathered.data(), aligned.data(), 1, gathered.size(), 1, error))
        << error;
    return aligned;
  }
  FilterIPP chain;
  FailOnMessage sink;
  EXPECT_EQ(chain.Configure(settings, sink), 0);
  const std::size_t n = gathered.size();
  // For n = 3 the arrays hold 6 values and the pass covers 5: the last sample's place is index 4,
  // and nothing follows it.
  std::vector<double> a(2 * n), b(2 * n);
  FilterIPP::Oversample(gathered.data(), a.data(), 2, static_cast<std::uint32_t>(n));
  chain.ApplyReverse(a.data(), b.data(), static_cast<std::int32_t>(2 * n - 1));
  std::vector<std::int16_t> aligned(n);
  FilterIPP::Decimate(b.data(), aligned.data(), 2, static_cast<std::uint32_t>(n));
  return aligned;
}

FilterSettings NoFilters() {
  FilterSettings settings;
  settings.highpassType = FilterType::None;
  settings.lowpassType = FilterType::None;
  settings.separatorEnabled = false;
  settings.headstageCoupling = HeadstageCoupling::DC;
  settings.breakoutBoard = false;
  return settings;
}

namespace {

struct SlowHeaderFields {
  std::int32_t channel;
  std::int32_t freq;
};

// Slow headers follow the 1020-byte records and the first group of 296-byte records. The input
// must hold its full headers, which Parse checks and this does not.
std::vector<SlowHeaderFields> SlowHeadersOf(const std::vector<std::uint8_t>& input) {
  const std::size_t first = 7504 + 1020 * static_cast<std::size_t>(I32(&input[140])) +
                            296 * static_cast<std::size_t>(I32(&input[144]));
  std::vector<SlowHeaderFields> headers;
  for (std::int32_t i = 0; i < I32(&input[148]); ++i) {
    const std::uint8_t* h = &input[first + 296 * static_cast<std::size_t>(i)];
    headers.push_back({I32(h + 32), I32(h + 36)});
  }
  return headers;
}

void Append(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

}  // namespace

std::vector<std::int16_t> ChannelsUpTo2000Hz(const std::vector<std::uint8_t>& input) {
  std::vector<std::int16_t> channels;
  for (const SlowHeaderFields& h : SlowHeadersOf(input)) {
    if (h.freq >= 1 && h.freq <= 2000) channels.push_back(static_cast<std::int16_t>(h.channel));
  }
  return channels;
}

// Works in two passes. The first copies blocks outside alignedChannels straight to the output and
// gathers the others per channel; the second walks the slow headers and appends the aligned
// channels. The second has to wait for the end of the first, because largest, the block size for
// all channels, is known only then.
std::vector<std::uint8_t> ExpectedOutput(const std::vector<std::uint8_t>& input, const FilterSettings& settings,
                                         std::int32_t slowRate, const std::vector<std::int16_t>& alignedChannels) {
  const ParsedFile in = Parse(input);
  // Timestamp units per sample, by whole-number division: 40000 at byte 136 and a slowRate of 1000
  // give 40.
  const std::uint32_t ticks = static_cast<std::uint32_t>(I32(&input[136]) / slowRate);
  struct Gathered {
    std::vector<std::uint8_t> firstHeader;
    std::uint32_t next = 0;
    std::vector<std::int16_t> samples;
  };
  std::map<std::int16_t, Gathered> gathered;
  std::vector<std::uint8_t> bytes = in.headers;
  std::int16_t largest = 0;
  for (const Block& block : in.blocks) {
    const bool aligned = block.type() == 5 && block.waveforms() > 0 &&
                         std::find(alignedChannels.begin(), alignedChannels.end(), block.channel()) !=
                             alignedChannels.end();
    if (!aligned) {
      Append(bytes, block.header);
      Append(bytes, block.payload);
      continue;
    }
    Gathered& g = gathered[block.channel()];
    // The template is taken while nothing is gathered, so from the first block
    // with samples; zeros go only between samples.
    if (g.samples.empty()) {
      g.firstHeader = block.header;
    } else {
      EXPECT_GE(block.timestamp(), g.next) << "fixture blocks out of order";
      // With ticks 40, a next of 400 and a block at 520, three zeros fill the gap; a block at 530
      // gets three as well, as the remainder is dropped.
      g.samples.insert(g.samples.end(), (block.timestamp() - g.next) / ticks, 0);
    }
    const std::vector<std::int16_t> samples = block.Samples();
    g.samples.insert(g.samples.end(), samples.begin(), samples.end());
    // Counted from the block's own timestamp, not from the number gathered, so dropped remainders
    // do not add up.
    g.next = block.timestamp() + static_cast<std::uint32_t>(block.words()) * ticks;
    largest = std::max(largest, block.words());
  }
  std::vector<std::int32_t> written;
  for (const SlowHeaderFields& h : SlowHeadersOf(input)) {
    const auto found = gathered.find(static_cast<std::int16_t>(h.channel));
    // written holds the numbers already appended, so a second header with the same number adds
    // nothing; a chosen channel without samples leaves no block either.
    if (found == gathered.end() || found->second.samples.empty() ||
        std::find(written.begin(), written.end(), h.channel) != written.end()) {
      continue;
    }
    written.push_back(h.channel);
    const std::vector<std::int16_t> aligned = ModelAligned(settings, slowRate, found->second.samples);
    std::vector<std::uint8_t> header = found->second.firstHeader;
    header[2] = header[3] = 0;
    std::uint32_t timestamp = U32(&header[4]);
    // 1000 samples with largest 512 become blocks of 512 and 488 words. largest is above 0 here,
    // because a channel with samples has had a block with words.
    for (std::size_t at = 0; at < aligned.size(); at += static_cast<std::size_t>(largest)) {
      const std::size_t words = std::min(aligned.size() - at, static_cast<std::size_t>(largest));
      for (int b = 0; b < 4; ++b) header[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(timestamp >> (8 * b));
      header[14] = static_cast<std::uint8_t>(words & 0xff);
      header[15] = static_cast<std::uint8_t>(words >> 8);
      Append(bytes, header);
      for (std::size_t i = 0; i < words; ++i) {
        const auto value = static_cast<std::uint16_t>(aligned[at + i]);
        bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
      }
      timestamp += ticks * static_cast<std::uint32_t>(largest);
    }
  }
  return bytes;
}

int LoadAndConvert(Converter& converter, const std::string& path, bool batch) {
  converter.ResetFileState();
  // A failed load ends here with nothing converted; otherwise the caller gets ConvertFile's own
  // result.
  if (converter.LoadFile(path) != 0) {
    return -2;
  }
  return converter.ConvertFile(batch);
}

}  // namespace zentrel::test
