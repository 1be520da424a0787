// An aligned channel composed in pieces, backwards and of any size, gives the bytes
// the step-by-step engine's one-channel-at-a-time writer gives.
#include <gtest/gtest.h>

#include <random>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/ComposedChannel.h"
#include "tests/support/AlignedWriter.h"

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
    // The writer leaves the template as one changed in place block by block does.
    DataBlockHeader left = blockTemplate;
    left.clearReservedBytes();
    const std::uint32_t rest = c.samples % c.blockSize;
    left.setWords(static_cast<std::int16_t>(rest != 0 ? rest : c.blockSize));
    left.setTimestamp(c.timestamp + c.samples / c.blockSize * ticksPerBlock);
    EXPECT_EQ(written.bytes, left.bytes);

    // The same stretches as gathered pieces, and composed into a buffer of a few
    // blocks' room as many times as it takes.
    std::vector<std::uint8_t> gathered(before.begin(), before.end());
    gathered.resize(expected.size(), 0);
    std::vector<std::uint8_t> stretched = gathered;
    const std::size_t room = 3 * DataBlockHeader::kSize + 5000;
    std::vector<std::uint8_t> buffer(2 * room);  // room to see an overrun
    const std::uint32_t fitting = channel.SamplesFitting(room);
    ASSERT_GE(fitting, 1u);
    end = c.samples;
    while (end > 0) {
      const std::uint32_t count = std::min<std::uint32_t>(end, 1 + static_cast<std::uint32_t>(random() % 5000));
      const std::uint32_t start = end - count;
      std::vector<DataBlockHeader> headers(count / c.blockSize + 2);
      std::vector<platform::WritePiece> pieces(2 * headers.size() + 1);
      const std::size_t made = channel.Pieces(samples.data() + start, start, count, headers, pieces);
      ASSERT_GT(made, 0u);
      std::uint64_t at = channel.OffsetOf(start);
      for (std::size_t i = 0; i < made; ++i) {
        const auto* from = static_cast<const std::uint8_t*>(pieces[i].data);
        ASSERT_LE(at + pieces[i].size, gathered.size());
        std::copy(from, from + pieces[i].size, gathered.begin() + static_cast<std::ptrdiff_t>(at));
        at += pieces[i].size;
      }
      for (std::uint32_t p = start; p < end; p += std::min(fitting, end - p)) {
        const std::uint32_t n = std::min(fitting, end - p);
        const std::size_t bytes = channel.Compose(samples.data() + p, p, n, buffer.data());
        ASSERT_LE(bytes, room);
        std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes),
                  stretched.begin() + static_cast<std::ptrdiff_t>(channel.OffsetOf(p)));
      }
      end = start;
    }
    EXPECT_TRUE(gathered == expected);
    EXPECT_TRUE(stretched == expected);
  }
}

// Pieces that would take more headers or pieces than the room given are refused
// whole: nothing half made is written.
TEST(ComposedChannel, PiecesNeedRoomForEveryBlockStart) {
  const std::vector<std::int16_t> samples = TestSignal(1000, 1000);
  const ComposedChannel channel(gen::MakeBlockHeader(5, 0, 3, 1, 500), 0, 1000, 100, 4000);
  const struct {
    std::uint32_t start;
    std::uint32_t count;
    std::size_t headers;
    std::size_t pieces;
    std::size_t made;  // 0: refused
  } cases[] = {
      {0, 1000, 10, 20, 20},  // ten whole blocks
      {0, 1000, 9, 20, 0},    // a header short
      {0, 1000, 10, 19, 0},   // a piece short
      {50, 100, 1, 3, 3},     // the end of one block and the start of the next
      {50, 100, 0, 3, 0},
      {150, 10, 0, 1, 1},     // within a block: no header
      {150, 10, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<DataBlockHeader> headers(c.headers);
    std::vector<platform::WritePiece> pieces(c.pieces);
    EXPECT_EQ(channel.Pieces(samples.data() + c.start, c.start, c.count, headers, pieces), c.made)
        << c.start << " + " << c.count << " with room for " << c.headers << " headers, " << c.pieces << " pieces";
  }
}

}  // namespace
}  // namespace zentrel::test
