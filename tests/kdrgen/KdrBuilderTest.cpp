// The fixture builder writes exactly the headers and blocks it is given.
#include <gtest/gtest.h>

#include <vector>

#include "datafile/KdrRecords.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/KdrBuilder.h"

namespace zentrel::gen {
namespace {

using zentrel::testing::ReadAll;
using zentrel::testing::ScratchFolder;

// Builds small files in memory with KdrBuilder and compares them byte by byte with offsets and
// values worked out by hand. Headers and blocks are added first, then Bytes() composes the whole
// image, and WriteTo() has to put that same image on disk. The tests also pin down that overridden
// counts and payloads of the wrong length go out unaltered, which is what lets a fixture describe
// a damaged file.
TEST(KdrBuilder, ComposesHeadersThenBlocksWithCountsFromWhatWasAdded) {
  KdrBuilder b;
  b.AddSpikeHeader().bytes[0] = 0x11;
  b.AddEventHeader().bytes[295] = 0x22;
  b.AddSlowHeader(7, "FP08", 1000);
  b.AddSlowHeader(300, "HI", 2500);
  const std::int16_t samples[3] = {1, -2, 0x1234};
  b.AddContinuousBlock(7, 0x01020304, samples);
  const std::uint8_t stray[3] = {9, 8, 7};
  b.AddRawBytes(stray);

  const std::vector<std::uint8_t> bytes = b.Bytes();
  // The sections follow one another: spike header at 7504, event header at 8524, slow headers at
  // 8820 and blocks at 9412.
  const std::size_t spikeAt = 7504, eventAt = spikeAt + 1020, slowAt = eventAt + 296, blocksAt = slowAt + 2 * 296;
  ASSERT_EQ(bytes.size(), blocksAt + 16 + 6 + 3);
  // fastRate 40000, counts 1, 1, 2.
  EXPECT_EQ(le::ReadI32(&bytes[136]), 40000);
  EXPECT_EQ(le::ReadI32(&bytes[140]), 1);
  EXPECT_EQ(le::ReadI32(&bytes[144]), 1);
  EXPECT_EQ(le::ReadI32(&bytes[148]), 2);
  EXPECT_EQ(le::ReadI32(&bytes[6656 + 4 * 7]), 1);  // data count of channel 7; 300 has no entry
  EXPECT_EQ(le::ReadI32(&bytes[6656]), 0);
  EXPECT_EQ(bytes[spikeAt], 0x11);
  EXPECT_EQ(bytes[eventAt + 295], 0x22);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[slowAt])), "FP08");
  EXPECT_EQ(le::ReadI32(&bytes[slowAt + 32]), 7);
  EXPECT_EQ(le::ReadI32(&bytes[slowAt + 36]), 1000);
  EXPECT_EQ(le::ReadI32(&bytes[slowAt + 296 + 32]), 300);
  EXPECT_EQ(le::ReadI32(&bytes[slowAt + 296 + 36]), 2500);

  // Numbers are little-endian: the timestamp 0x01020304 is stored as 4, 3, 2, 1 and the sample -2
  // as 0xFE, 0xFF.
  const std::uint8_t block[16 + 6 + 3] = {5, 0, 0, 0, 4, 3, 2, 1, 7, 0, 0, 0, 1, 0, 3, 0,  // header
                                          1, 0, 0xFE, 0xFF, 0x34, 0x12,                   // samples
                                          9, 8, 7};
  for (std::size_t i = 0; i < sizeof block; ++i) EXPECT_EQ(bytes[blocksAt + i], block[i]) << "block byte " << i;
}

TEST(KdrBuilder, OverriddenCountsAndMismatchedPayloadsAreWrittenAsGiven) {
  KdrBuilder b;
  b.AddSlowHeader(0, "FP01", 1000);
  b.OverrideCounts(-1, std::nullopt, 1025);
  b.fileHeader().setFastRate(0);
  b.AddBlock(MakeBlockHeader(5, 100, 0, 1, 10), std::vector<std::int16_t>{1, 2});  // 10 announced, 2 given
  const std::vector<std::uint8_t> bytes = b.Bytes();
  EXPECT_EQ(le::ReadI32(&bytes[136]), 0);
  EXPECT_EQ(le::ReadI32(&bytes[140]), -1);
  EXPECT_EQ(le::ReadI32(&bytes[144]), 0);  // not overridden: the real count
  EXPECT_EQ(le::ReadI32(&bytes[148]), 1025);
  // The size follows the 2 samples given, 4 bytes, not the 10 that the block header announces.
  ASSERT_EQ(bytes.size(), 7504u + 296 + 16 + 4);
  EXPECT_EQ(le::ReadI16(&bytes[7504 + 296 + 14]), 10);
}

TEST(KdrBuilder, WritesTheSameBytesToAFile) {
  ScratchFolder scratch;
  KdrBuilder b;
  b.AddSlowHeader(2, "FP03", 1000);
  const std::int16_t samples[2] = {5, 6};
  b.AddContinuousBlock(2, 40, samples);
  std::string error;
  ASSERT_TRUE(b.WriteTo(scratch.Path("b.kdr"), error)) << error;
  EXPECT_EQ(ReadAll(scratch.Path("b.kdr")), b.Bytes());
  // The folder does not exist, so the file can't be created and the failure has to come back with
  // a message.
  EXPECT_FALSE(b.WriteTo(scratch.Path("missing/b.kdr"), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zentrel::gen
