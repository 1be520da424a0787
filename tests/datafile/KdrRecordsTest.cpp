// Byte layout of the KDR records: sizes, field offsets, little-endian order,
// sign handling and the payload size rule.
#include <gtest/gtest.h>

#include <string>

#include "datafile/KdrRecords.h"

namespace zentrel {
namespace {

TEST(KdrRecords, RecordSizesAreThePackedFileSizes) {
  EXPECT_EQ(FileHeader{}.bytes.size(), 7504u);
  EXPECT_EQ(SpikeChannelHeader{}.bytes.size(), 1020u);
  EXPECT_EQ(EventChannelHeader{}.bytes.size(), 296u);
  EXPECT_EQ(SlowChannelHeader{}.bytes.size(), 296u);
  EXPECT_EQ(DataBlockHeader{}.bytes.size(), 16u);
}

TEST(KdrRecords, FileHeaderFieldsSitAtTheirOffsetsLittleEndian) {
  FileHeader h;
  h.setFastRate(0x01020304);
  h.setSpikeChannelCount(0x11121314);
  h.setEventChannelCount(-2);
  h.setSlowChannelCount(0x21222324);
  const std::uint8_t expected[16] = {0x04, 0x03, 0x02, 0x01, 0x14, 0x13, 0x12, 0x11,
                                     0xFE, 0xFF, 0xFF, 0xFF, 0x24, 0x23, 0x22, 0x21};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(h.bytes[136 + i], expected[i]) << "byte " << 136 + i;
  // Nothing else was touched.
  for (std::size_t i = 0; i < h.bytes.size(); ++i) {
    if (i < 136 || i >= 152) {
      ASSERT_EQ(h.bytes[i], 0) << "byte " << i;
    }
  }
  EXPECT_EQ(h.fastRate(), 0x01020304);
  EXPECT_EQ(h.eventChannelCount(), -2);
}

TEST(KdrRecords, FileHeaderReadsFieldsFromRawBytes) {
  FileHeader h;
  h.bytes[136] = 0x40;  // 40000 = 0x9C40
  h.bytes[137] = 0x9C;
  h.bytes[148] = 0x00;
  h.bytes[149] = 0x04;  // 1024
  EXPECT_EQ(h.fastRate(), 40000);
  EXPECT_EQ(h.slowChannelCount(), 1024);
}

TEST(KdrRecords, SlowChannelDataCountsAreIndexedByChannelFrom6656) {
  FileHeader h;
  h.setSlowChannelDataCount(0, 7);
  h.setSlowChannelDataCount(211, 0x0A0B0C0D);
  EXPECT_EQ(h.bytes[6656], 7);
  EXPECT_EQ(h.bytes[6656 + 4 * 211], 0x0D);
  EXPECT_EQ(h.bytes[7503], 0x0A);  // the last entry ends the header
  EXPECT_EQ(h.slowChannelDataCount(0), 7);
  EXPECT_EQ(h.slowChannelDataCount(211), 0x0A0B0C0D);

  // Numbers without an entry read as 0 and are never written.
  const FileHeader before = h;
  for (int channel : {-1, 212, 1023}) {
    h.setSlowChannelDataCount(channel, 99);
    EXPECT_EQ(h.slowChannelDataCount(channel), 0) << channel;
  }
  EXPECT_EQ(h.bytes, before.bytes);
  h.bytes[6652] = 5;  // the byte before the table is not an entry
  EXPECT_EQ(h.slowChannelDataCount(-1), 0);
}

TEST(KdrRecords, SlowChannelHeaderLayout) {
  SlowChannelHeader h;
  h.setName("FP01");
  h.setChannel(1023);
  h.setFreq(1000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.bytes.data()), 5), std::string("FP01\0", 5));
  EXPECT_EQ(h.bytes[32], 0xFF);
  EXPECT_EQ(h.bytes[33], 0x03);
  EXPECT_EQ(h.bytes[36], 0xE8);
  EXPECT_EQ(h.bytes[37], 0x03);
  EXPECT_EQ(h.channel(), 1023);
  EXPECT_EQ(h.freq(), 1000);
  for (std::size_t i = 40; i < h.bytes.size(); ++i) ASSERT_EQ(h.bytes[i], 0) << "byte " << i;
}

TEST(KdrRecords, SlowChannelNameStopsAtTheFirstNulOrAfter32Bytes) {
  SlowChannelHeader h;
  for (int i = 0; i < 40; ++i) h.bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
  EXPECT_EQ(h.name(), "abcdefghijklmnopqrstuvwxyzabcdef");  // 32 bytes, no NUL: the channel field is not part of it

  h.bytes[3] = 0;  // bytes after the NUL are not part of the name
  EXPECT_EQ(h.name(), "abc");

  h.setName(std::string(40, 'x'));
  EXPECT_EQ(h.name(), std::string(31, 'x'));
  EXPECT_EQ(h.bytes[31], 0);
  EXPECT_EQ(h.bytes[32], 'g');  // setName stays inside the name field

  h.setName("ab");
  EXPECT_EQ(h.name(), "ab");
  for (int i = 2; i < 32; ++i) EXPECT_EQ(h.bytes[i], 0) << "byte " << i;
}

TEST(KdrRecords, DataBlockHeaderLayout) {
  DataBlockHeader h;
  h.bytes[2] = 0xAA;
  h.bytes[3] = 0xBB;
  h.bytes[10] = 0xCC;
  h.bytes[11] = 0xDD;
  h.setType(5);
  h.setTimestamp(0xF1F2F3F4u);
  h.setChannel(-2);
  h.setWaveforms(1);
  h.setWords(0x1234);
  const std::uint8_t expected[16] = {0x05, 0x00, 0xAA, 0xBB, 0xF4, 0xF3, 0xF2, 0xF1,
                                     0xFE, 0xFF, 0xCC, 0xDD, 0x01, 0x00, 0x34, 0x12};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(h.bytes[i], expected[i]) << "byte " << i;
  EXPECT_EQ(h.type(), 5);
  EXPECT_EQ(h.timestamp(), 0xF1F2F3F4u);  // all 32 bits, unsigned
  EXPECT_EQ(h.channel(), -2);             // sign-extended
  EXPECT_EQ(h.waveforms(), 1);
  EXPECT_EQ(h.words(), 0x1234);

  h.clearReservedBytes();
  EXPECT_EQ(h.bytes[2], 0);
  EXPECT_EQ(h.bytes[3], 0);
  EXPECT_EQ(h.bytes[10], 0xCC);  // bytes 10..11 stay
  EXPECT_EQ(h.bytes[11], 0xDD);
}

TEST(KdrRecords, SixteenBitFieldsAreSigned) {
  DataBlockHeader h;
  h.bytes[12] = 0xFF;
  h.bytes[13] = 0xFF;
  h.bytes[14] = 0x00;
  h.bytes[15] = 0x80;
  EXPECT_EQ(h.waveforms(), -1);
  EXPECT_EQ(h.words(), -32768);
}

TEST(KdrRecords, PayloadSamplesIsWaveformsTimesWordsWhenWaveformsArePositive) {
  struct Case {
    std::int16_t waveforms, words;
    std::int32_t samples;
  };
  const Case cases[] = {
      {0, 100, 0},          // no payload, whatever words says
      {-1, 100, 0},         // negative waveforms: no payload
      {1, 0, 0},
      {1, 2000, 2000},
      {2, 16384, 32768},
      {3, 10923, 32769},
      {32767, 32767, 1073676289},  // 32-bit product, no 16-bit overflow
      {1, -5, -5},                 // negative words show through for the caller to refuse
  };
  for (const Case& c : cases) {
    DataBlockHeader h;
    h.setWaveforms(c.waveforms);
    h.setWords(c.words);
    EXPECT_EQ(h.payloadSamples(), c.samples) << c.waveforms << " x " << c.words;
  }
}

TEST(KdrRecords, LittleEndianHelpersRoundTripExtremes) {
  std::uint8_t b[4] = {};
  le::WriteI32(b, INT32_MIN);
  EXPECT_EQ(b[3], 0x80);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(le::ReadI32(b), INT32_MIN);
  le::WriteU32(b, 0xFFFFFFFFu);
  EXPECT_EQ(le::ReadU32(b), 0xFFFFFFFFu);
  EXPECT_EQ(le::ReadI32(b), -1);
  le::WriteI16(b, INT16_MIN);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x80);
  EXPECT_EQ(le::ReadI16(b), INT16_MIN);
}

}  // namespace
}  // namespace zentrel
