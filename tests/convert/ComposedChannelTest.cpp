// An aligned channel composed in pieces, backwards and of any size, gives the bytes
// the one-channel-at-a-time writer gives, and leaves the template as it does.
#include <gtest/gtest.h>

#include <random>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/AlignedWriter.h"
#include "convert/ComposedChannel.h"

namespace zentrel::test {
namespace {

TEST(ComposedChannel, PiecesInAnyOrderGiveTheWritersBytes) {
  std::mt19937 random(99);
  const struct {
    std::uint32_t samples;
    std::uint32_t blockSize;
    std::uint32_t timestamp;
  } cases[] = {{1, 1, 0},          {1, 2000, 77},       {1999, 2000, 5},        {2000, 2000, 5},
               {2001, 2000, 5},    {10000, 4000, 1000}, {6007, 7, 0xFFFFFF00u}, {70000, 32767, 123},
               {65536, 32768, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " samples in blocks of " + std::to_string(c.blockSize));
    const std::vector<std::int16_t> samples = TestSignal(c.samples, static_cast<int>(c.samples));
    DataBlockHeader blockTemplate = gen::MakeBlockHeader(5, c.timestamp, 3, 1, 500);
    blockTemplate.bytes[2] = 0x12;  // cleared in composed blocks
    blockTemplate.bytes[10] = 0x34;  // kept
    const std::uint32_t ticksPerBlock = 40 * c.blockSize;

    // The writer, after 100 bytes of something else.
    ScratchFolder folder;
    OutputFile output;
    ASSERT_TRUE(output.Create(folder.Path("w.kdr")));
    const std::vector<std::uint8_t> before(100, 0xEE);
    ASSERT_TRUE(output.Write(before.data(), before.size()));
    RecordingFeedback feedback;
    AlignedWriter writer(output, feedback, static_cast<std::int32_t>(c.blockSize), ticksPerBlock);
    DataBlockHeader written = blockTemplate;
    ASSERT_TRUE(writer.WriteChannel(written, samples.data(), c.samples));
    ASSERT_TRUE(output.Close());
    const std::vector<std::uint8_t> expected = ReadBytes(folder.Path("w.kdr"));

    const ComposedChannel channel(blockTemplate, 100, c.samples, c.blockSize, ticksPerBlock);
    ASSERT_EQ(100 + channel.Bytes(), expected.size());
    std::vector<std::uint8_t> composed(expected.size(), 0);
    std::copy(before.begin(), before.end(), composed.begin());
    std::vector<std::uint8_t> piece(ComposedChannel::ComposedBytes(c.samples, c.blockSize));
    std::uint32_t end = c.samples;
    while (end > 0) {
      const std::uint32_t count = std::min<std::uint32_t>(end, 1 + static_cast<std::uint32_t>(random() % 5000));
      const std::uint32_t start = end - count;
      const std::size_t bytes = channel.Compose(samples.data() + start, start, count, piece.data());
      const std::uint64_t at = channel.OffsetOf(start);
      ASSERT_LE(at + bytes, composed.size());
      std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(bytes),
                composed.begin() + static_cast<std::ptrdiff_t>(at));
      end = start;
    }
    EXPECT_TRUE(composed == expected);
    EXPECT_EQ(channel.FinalTemplate().bytes, written.bytes);
  }
}

}  // namespace
}  // namespace zentrel::test
