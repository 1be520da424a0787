// Reading a file's headers and walking its blocks, on fixtures made by the
// project's own fixture builder.
#include <gtest/gtest.h>

#include <vector>

#include "datafile/HeaderSet.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/KdrBuilder.h"

namespace zentrel {
namespace {

using gen::KdrBuilder;
using gen::MakeBlockHeader;
using testing::ScratchFolder;
using testing::WriteAll;

// Each test builds a KDR image in memory with KdrBuilder, writes it out and opens it through
// OpenedFixture, then reads it back. ReadHeaders has to come first, because it checks the counts
// and channel numbers and leaves the file at the first block, where ReadBlockHeader carries on.
// ReadBlockHeader does not consume the payload, so a walk must read it before asking for the next
// header. Sizes, positions and error texts are compared with literals, so a changed message or
// record size shows up here.
const char* const kShortMessage =
    "The file is shorter than its headers - it is not a KDR file or it is damaged.";

// Writes bytes to a scratch file and opens it.
struct OpenedFixture {
  // Declared before file and therefore destroyed after it: the InputFile goes away before the
  // folder that holds its path.
  ScratchFolder scratch;
  InputFile file;
  explicit OpenedFixture(const std::vector<std::uint8_t>& bytes) {
    const std::string path = scratch.Path("fixture.kdr");
    WriteAll(path, bytes);
    // An ASSERT cannot be used in a constructor, so a failed open is recorded and the test body
    // still runs.
    EXPECT_TRUE(file.Open(path));
  }
};

// Slow channels get the numbers 0, 1, 2 and so on, while their names count from FP1; the tests
// rely on both.
KdrBuilder WithChannels(int spike, int event, int slow) {
  KdrBuilder b;
  for (int i = 0; i < spike; ++i) b.AddSpikeHeader();
  for (int i = 0; i < event; ++i) b.AddEventHeader();
  for (int i = 0; i < slow; ++i) b.AddSlowHeader(i, "FP" + std::to_string(i + 1), 1000);
  return b;
}

TEST(ReadHeaders, LeavesTheFileAtTheFirstBlock) {
  struct Case {
    int spike, event, slow;
    std::uint64_t firstBlock;  // 7504 + 1020 x spike + 296 x (event + slow), written out
  };
  // The last case works out as 7504 + 2 x 1020 + (1 + 4) x 296 = 11024.
  const Case cases[] = {
      {0, 0, 0, 7504}, {0, 0, 1, 7800}, {0, 0, 3, 8392}, {2, 0, 0, 9544}, {0, 2, 0, 8096}, {2, 1, 4, 11024},
  };
  for (const Case& c : cases) {
    KdrBuilder b = WithChannels(c.spike, c.event, c.slow);
    const std::int16_t samples[3] = {1, 2, 3};
    // Gives the walk something to recognise: type 5 and timestamp 1000 come back only if the
    // position after the headers is exactly right.
    b.AddContinuousBlock(0, 1000, samples);
    OpenedFixture f(b.Bytes());
    HeaderSet headers;
    std::string error;
    ASSERT_TRUE(ReadHeaders(f.file, headers, error)) << error;
    EXPECT_EQ(f.file.Position(), c.firstBlock);
    EXPECT_EQ(headers.spikeHeaders.size(), static_cast<std::size_t>(c.spike));
    EXPECT_EQ(headers.eventHeaders.size(), static_cast<std::size_t>(c.event));
    ASSERT_EQ(headers.slowHeaders.size(), static_cast<std::size_t>(c.slow));
    for (int i = 0; i < c.slow; ++i) {
      EXPECT_EQ(headers.slowHeaders[i].channel(), i);
      EXPECT_EQ(headers.slowHeaders[i].name(), "FP" + std::to_string(i + 1));
      EXPECT_EQ(headers.slowHeaders[i].freq(), 1000);
    }
    DataBlockHeader block;
    ASSERT_TRUE(ReadBlockHeader(f.file, block));
    EXPECT_EQ(block.type(), 5);
    EXPECT_EQ(block.timestamp(), 1000u);
  }
}

TEST(ReadHeaders, KeepsEveryUninterpretedByte) {
  KdrBuilder b;
  std::uint32_t x = 12345;
  // A linear congruential generator with a fixed seed, so every run gets the same bytes. Bits 23
  // to 30 are taken because the low bits of such a generator repeat after short periods.
  const auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(x >> 23);
  };
  // The fill also covers the channel counts at bytes 140 to 151, so the test relies on Bytes() to
  // store the real ones.
  for (auto& byte : b.fileHeader().bytes) byte = next();
  // Must follow the fill, which would otherwise overwrite the rate.
  b.fileHeader().setFastRate(40000);
  for (int i = 0; i < 2; ++i) {
    for (auto& byte : b.AddSpikeHeader().bytes) byte = next();
  }
  for (auto& byte : b.AddEventHeader().bytes) byte = next();
  for (int i = 0; i < 3; ++i) {
    SlowChannelHeader& h = b.AddSlowHeader(i * 5, "LFP", 1000);
    for (std::size_t k = 4; k < 32; ++k) h.bytes[k] = next();  // after the name's NUL
    // Bytes 32 to 39 are left out because they hold the channel number and the rate; a random
    // channel could fall outside 0 to 1023 and get the file refused.
    for (std::size_t k = 40; k < h.bytes.size(); ++k) h.bytes[k] = next();
  }
  const std::vector<std::uint8_t> bytes = b.Bytes();
  OpenedFixture f(bytes);
  HeaderSet headers;
  std::string error;
  ASSERT_TRUE(ReadHeaders(f.file, headers, error)) << error;

  // Joined in file order: file header, spike, event, slow. No block was added, so the result must
  // equal the whole file, 7504 + 2 x 1020 + 4 x 296 = 10728 bytes.
  std::vector<std::uint8_t> read(headers.fileHeader.bytes.begin(), headers.fileHeader.bytes.end());
  for (const auto& h : headers.spikeHeaders) read.insert(read.end(), h.bytes.begin(), h.bytes.end());
  for (const auto& h : headers.eventHeaders) read.insert(read.end(), h.bytes.begin(), h.bytes.end());
  for (const auto& h : headers.slowHeaders) read.insert(read.end(), h.bytes.begin(), h.bytes.end());
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(headers.slowHeaders[2].name(), "LFP");
  // The third header carries 2 x 5 = 10, so the number comes from the header and not from its
  // index.
  EXPECT_EQ(headers.slowHeaders[2].channel(), 10);
}

TEST(ReadHeaders, RefusesCountsOutsideTheTables) {
  struct Case {
    std::optional<std::int32_t> spike, event, slow;
    bool accepted;
    const char* message;
  };
  // Each refused case breaks a single limit, so the message can only come from that count.
  const Case cases[] = {
      {-1, {}, {}, false,
       "The file header gives -1 spike channels, but a KDR file holds 0 to 512 - it is not a KDR file or it is "
       "damaged."},
      {513, {}, {}, false,
       "The file header gives 513 spike channels, but a KDR file holds 0 to 512 - it is not a KDR file or it is "
       "damaged."},
      {{}, -5, {}, false,
       "The file header gives -5 event channels, but a KDR file holds 0 to 64 - it is not a KDR file or it is "
       "damaged."},
      {{}, 65, {}, false,
       "The file header gives 65 event channels, but a KDR file holds 0 to 64 - it is not a KDR file or it is "
       "damaged."},
      {{}, {}, INT32_MIN, false,
       "The file header gives -2147483648 slow channels, but a KDR file holds 0 to 1024 - it is not a KDR file or "
       "it is damaged."},
      {{}, {}, 1025, false,
       "The file header gives 1025 slow channels, but a KDR file holds 0 to 1024 - it is not a KDR file or it is "
       "damaged."},
      {512, 64, 1024, true, ""},  // the limits themselves are fine
  };
  for (const Case& c : cases) {
    KdrBuilder b;
    // Enough real headers for the accepted case, so that only the counts decide.
    for (int i = 0; i < c.spike.value_or(0); ++i) b.AddSpikeHeader();
    for (int i = 0; i < c.event.value_or(0); ++i) b.AddEventHeader();
    // A negative count adds no headers. With 1025 the last header carries channel 1024, itself out
    // of range, yet the expected message is about the count, which must therefore be checked
    // first.
    for (int i = 0; i < c.slow.value_or(0); ++i) b.AddSlowHeader(i, "", 1000);
    if (!c.accepted) {
      // Plenty of bytes after the header: a count is refused for itself, not for want of bytes.
      b.AddRawBytes(std::vector<std::uint8_t>(600 * 1020));
    }
    // Adding headers can never produce a negative count, so it has to be forced in before Bytes()
    // is called.
    b.OverrideCounts(c.spike, c.event, c.slow);
    OpenedFixture f(b.Bytes());
    HeaderSet headers;
    // Stands for the result of an earlier read. A refused file must leave it as it is; an accepted
    // one must replace it, giving 1024 headers and not 1026.
    headers.slowHeaders.resize(2);
    headers.slowHeaders[1].setChannel(77);
    std::string error;
    EXPECT_EQ(ReadHeaders(f.file, headers, error), c.accepted) << c.message;
    if (c.accepted) {
      EXPECT_EQ(headers.slowHeaders.size(), 1024u);
      EXPECT_EQ(headers.slowHeaders[1023].channel(), 1023);
    } else {
      EXPECT_EQ(error, c.message);
      ASSERT_EQ(headers.slowHeaders.size(), 2u);  // unchanged by a refused file
      EXPECT_EQ(headers.slowHeaders[1].channel(), 77);
    }
  }
}

TEST(ReadHeaders, RefusesAFileShorterThanItsHeaders) {
  const std::vector<std::uint8_t> full = WithChannels(1, 1, 2).Bytes();
  // Pins the layout the cuts depend on: spike header from 7504, event header from 8524, slow
  // headers from 8820 to the end at 9412.
  ASSERT_EQ(full.size(), 7504u + 1020 + 296 * 3);
  // Cut inside the file header, the spike, the event and the last slow header.
  for (std::size_t cut : {std::size_t{0}, std::size_t{100}, std::size_t{7503}, std::size_t{7504 + 500},
                          std::size_t{7504 + 1020 + 10}, full.size() - 1}) {
    std::vector<std::uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    OpenedFixture f(bytes);
    HeaderSet headers;
    std::string error;
    EXPECT_FALSE(ReadHeaders(f.file, headers, error)) << "cut at " << cut;
    EXPECT_EQ(error, kShortMessage) << "cut at " << cut;
    // Holds even for the cut at 9411, where the first slow header is complete: nothing read before
    // the failure is handed out.
    EXPECT_TRUE(headers.slowHeaders.empty());
  }
  OpenedFixture whole(full);  // headers alone, no blocks: fine
  HeaderSet headers;
  std::string error;
  EXPECT_TRUE(ReadHeaders(whole.file, headers, error)) << error;
  DataBlockHeader block;
  EXPECT_FALSE(ReadBlockHeader(whole.file, block));
}

TEST(ReadHeaders, RefusesASlowChannelNumberOutside0To1023) {
  struct Case {
    std::int32_t channel;
    bool accepted;
  };
  // Both limits and their nearest neighbours outside. The message shows the number plus one, so -1
  // appears as channel 0; the sum is made in 64 bits because INT32_MAX + 1 would overflow 32.
  const Case cases[] = {{0, true}, {1023, true}, {-1, false}, {1024, false}, {INT32_MAX, false}};
  for (const Case& c : cases) {
    KdrBuilder b;
    // A valid header in front, so that the message has to name header 2.
    b.AddSlowHeader(3, "FP04", 1000);
    b.AddSlowHeader(c.channel, "BAD", 1000);
    OpenedFixture f(b.Bytes());
    HeaderSet headers;
    std::string error;
    EXPECT_EQ(ReadHeaders(f.file, headers, error), c.accepted) << c.channel;
    if (!c.accepted) {
      // Users count channels from 1.
      EXPECT_EQ(error, "Slow channel header 2 gives channel " + std::to_string(std::int64_t{c.channel} + 1) +
                           ", but channels run from 1 to 1024 - the file is damaged.");
    }
  }
}

TEST(ReadBlockHeader, WalksBlocksAndSkipsNoPayloadForZeroWaveforms) {
  KdrBuilder b;
  b.AddSlowHeader(0, "FP01", 1000);
  const std::int16_t samples[4] = {10, -20, 30, -40};
  b.AddContinuousBlock(0, 1000, samples);
  b.AddBlock(MakeBlockHeader(5, 1160, 0, 0, 500), {});  // waveforms 0: no payload despite words 500
  b.AddBlock(MakeBlockHeader(1, 1170, 3, 1, 2), std::vector<std::int16_t>{7, 8});
  b.AddBlock(MakeBlockHeader(4, 1180, 1, 0, 0), {});
  // The timestamp falls from 1180 back to 1160: the walk goes by position and does not need rising
  // times.
  b.AddContinuousBlock(0, 1160, samples);
  OpenedFixture f(b.Bytes());
  HeaderSet headers;
  std::string error;
  ASSERT_TRUE(ReadHeaders(f.file, headers, error));

  struct Expected {
    std::int16_t type;
    std::uint32_t timestamp;
    std::int32_t payload;
  };
  // Payloads are in samples. Taking the second block's 500 words at face value would skip 1000
  // bytes, though only 60 follow it.
  const Expected expected[] = {{5, 1000, 4}, {5, 1160, 0}, {1, 1170, 2}, {4, 1180, 0}, {5, 1160, 4}};
  for (const Expected& e : expected) {
    DataBlockHeader h;
    ASSERT_TRUE(ReadBlockHeader(f.file, h));
    EXPECT_EQ(h.type(), e.type);
    EXPECT_EQ(h.timestamp(), e.timestamp);
    ASSERT_EQ(h.payloadSamples(), e.payload);
    std::vector<std::int16_t> payload(static_cast<std::size_t>(e.payload));
    // Moves the file to the next block header; for an empty payload this reads 0 bytes and stays
    // put.
    ASSERT_EQ(f.file.Read(payload.data(), 2 * payload.size()), 2 * payload.size());
  }
  DataBlockHeader h;
  EXPECT_FALSE(ReadBlockHeader(f.file, h));
  EXPECT_FALSE(f.file.Failed());
}

TEST(ReadBlockHeader, OneToFifteenStrayBytesEndTheWalk) {
  // Starts at 0 as the plain case; 15 is the longest tail that cannot hold a 16-byte block header.
  for (std::size_t stray = 0; stray <= 15; ++stray) {
    KdrBuilder b;
    b.AddSlowHeader(0, "FP01", 1000);
    const std::int16_t samples[2] = {1, 2};
    b.AddContinuousBlock(0, 1000, samples);
    b.AddContinuousBlock(0, 1080, samples);
    b.AddRawBytes(std::vector<std::uint8_t>(stray, 0x05));  // even a type-5 look-alike
    OpenedFixture f(b.Bytes());
    HeaderSet headers;
    std::string error;
    ASSERT_TRUE(ReadHeaders(f.file, headers, error));
    int blocks = 0;
    DataBlockHeader h;
    // An incomplete header ends the loop just as the end of the file does; were the tail taken for
    // a block, the count would be 3.
    while (ReadBlockHeader(f.file, h)) {
      ++blocks;
      std::int16_t payload[2];
      ASSERT_EQ(f.file.Read(payload, 4), 4u);
    }
    EXPECT_EQ(blocks, 2) << stray << " stray bytes";
    EXPECT_FALSE(f.file.Failed());
  }
}

}  // namespace
}  // namespace zentrel
