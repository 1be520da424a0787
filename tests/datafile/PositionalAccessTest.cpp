// Positional reads and writes beside the streams, and the block walk over large
// positional reads: what they read at the end of a file, what they refuse, and that
// several threads may use them at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <thread>
#include <vector>

#include "datafile/BinaryFile.h"
#include "datafile/BlockScanner.h"
#include "datafile/ContentHash.h"
#include "datafile/ReadAhead.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/KdrBuilder.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel {
namespace {

using testing::ReadAll;
using testing::ScratchFolder;
using testing::WriteAll;

// The term i * 13 alone repeats every 256 bytes; adding i / 251 breaks that, so data taken from a
// wrong offset shows up in a comparison. Byte 0 is 0, for example, while byte 256 is 3328 + 1,
// which is 1 in eight bits.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
  return bytes;
}

// Reads ten bytes through the stream, then makes positional reads all over the file, then reads
// ten more through the stream. The last read must give bytes 10 to 19, which holds only if ReadAt
// neither moves nor depends on the stream position.
TEST(InputFile, ReadAtLeavesTheStreamAndStopsAtTheEnd) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("data.bin");
  const auto bytes = Counting(200000);
  WriteAll(path, bytes);
  InputFile file;
  ASSERT_TRUE(file.Open(path));
  std::uint8_t first[10];
  ASSERT_EQ(file.Read(first, 10), 10u);

  // The file has 200000 bytes, so 100 bytes asked for at 199990 give 10. A read starting at the
  // end or far past it gives 0, which is not an error; -1 is kept for failure, as with the file
  // below that was never opened.
  const struct {
    std::uint64_t offset;
    std::size_t n;
    std::int64_t got;
  } cases[] = {{0, 100, 100}, {123457, 5000, 5000}, {199990, 100, 10}, {200000, 10, 0}, {500000, 10, 0}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> got(c.n, 0xAA);
    EXPECT_EQ(file.ReadAt(c.offset, got.data(), c.n), c.got) << c.offset;
    // Only the bytes reported as read are compared.
    for (std::int64_t i = 0; i < c.got; ++i) {
      ASSERT_EQ(got[static_cast<std::size_t>(i)], bytes[c.offset + static_cast<std::size_t>(i)]) << c.offset;
    }
  }
  // The stream reads on where it stood.
  std::uint8_t next[10];
  ASSERT_EQ(file.Read(next, 10), 10u);
  EXPECT_TRUE(std::equal(next, next + 10, bytes.begin() + 10));
  EXPECT_FALSE(file.Failed());

  InputFile closed;
  std::uint8_t b;
  EXPECT_EQ(closed.ReadAt(0, &b, 1), -1);
}

// The stream writes piece 0 and four threads share pieces 1 to 299 of 1000 bytes each, so a piece
// that is lost or lands in the wrong place makes the final comparison of 300000 bytes fail.
TEST(OutputFile, WriteAtFillsTheFileInAnyOrder) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("out.bin");
  const auto bytes = Counting(300000);
  OutputFile file;
  ASSERT_TRUE(file.Create(path));
  EXPECT_TRUE(file.IsRegularFile());
  ASSERT_TRUE(file.Write(bytes.data(), 1000));  // through the stream first
  // Hands over what the stream still buffers before the positional writes begin on the same file.
  ASSERT_TRUE(file.Flush());
  // Pieces from the end towards the start, from several threads at once.
  std::vector<std::thread> threads;
  // One int per thread: the elements of a std::vector<bool> share bytes, so threads writing
  // neighbouring ones would race.
  std::vector<int> results(4, 0);
  for (std::size_t t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference and outlives them, since they are joined below.
    threads.emplace_back([&, t] {
      bool ok = true;
      // Counting down stops at 1 because piece 0 came through the stream; with an unsigned
      // counter, a condition of >= 0 would never end the loop.
      for (std::size_t piece = 299; piece >= 1; --piece) {
        // Each thread takes the pieces with its own remainder, so no two write the same range:
        // thread 3 starts with 299, then 295.
        if (piece % 4 != t) continue;
        ok = ok && file.WriteAt(piece * 1000, bytes.data() + piece * 1000, 1000);
      }
      results[t] = ok ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(results, std::vector<int>(4, 1));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(path), bytes);
}

// Gathered pieces land one after another: more pieces than one call of the
// system takes, pieces of no bytes among them, pieces of any size.
TEST(OutputFile, WriteGatherAtWritesThePiecesInTurn) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("gathered.bin");
  const auto bytes = Counting(700000);
  const struct {
    std::size_t pieces;
    std::size_t largest;  // piece sizes cycle through 0 .. largest
  } cases[] = {{1, 700000}, {3, 7}, {2500, 13}, {5000, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pieces) + " pieces");
    std::vector<platform::WritePiece> pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.pieces && at < bytes.size(); ++i) {
      // A single piece takes the full largest size, as the formula would give 0 for i = 0. With
      // largest 7 the three sizes are 0, 7 and 6. The last case uses up the 700000 bytes before it
      // reaches 5000 pieces, so min cuts its final piece short and the loop ends early.
      const std::size_t size = std::min(c.pieces == 1 ? c.largest : (i * 7) % (c.largest + 1), bytes.size() - at);
      pieces.push_back({bytes.data() + at, size});
      at += size;
    }
    OutputFile file;
    ASSERT_TRUE(file.Create(path));
    // Ten bytes go in front so that the gathered write starts at an offset other than 0.
    ASSERT_TRUE(file.WriteAt(0, bytes.data(), 10));
    ASSERT_TRUE(file.WriteGatherAt(10, pieces.data(), pieces.size()));
    ASSERT_TRUE(file.Close());
    std::vector<std::uint8_t> expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    // The source's first ten bytes appear twice in the file: once from WriteAt, and again at
    // offset 10 as the start of the gathered pieces.
    expected.insert(expected.begin(), bytes.begin(), bytes.begin() + 10);
    EXPECT_EQ(ReadAll(path), expected);
  }
  OutputFile closed;
  const platform::WritePiece piece{bytes.data(), 1};
  EXPECT_FALSE(closed.WriteGatherAt(0, &piece, 1));
#ifndef _WIN32
  OutputFile full;
  // Opening /dev/full succeeds and writing to it fails for lack of space, so the error has to come
  // from the write itself.
  ASSERT_TRUE(full.Create("/dev/full"));
  EXPECT_FALSE(full.WriteGatherAt(0, &piece, 1));
  full.Close();
#endif
}

TEST(OutputFile, WriteAtFailuresAndFilesThatAreNotRegular) {
  const auto bytes = Counting(4096);
#ifndef _WIN32  // Windows has no device that fails every write as /dev/full does
  {
    OutputFile full;
    ASSERT_TRUE(full.Create("/dev/full"));
    EXPECT_FALSE(full.IsRegularFile());
    EXPECT_FALSE(full.WriteAt(0, bytes.data(), bytes.size()));
    full.Close();
  }
#endif
  {
    OutputFile device;
    ASSERT_TRUE(device.Create(testing::kNullDevice));
    EXPECT_FALSE(device.IsRegularFile());
    device.Close();
  }
  OutputFile closed;
  EXPECT_FALSE(closed.IsRegularFile());
  EXPECT_FALSE(closed.WriteAt(0, bytes.data(), 1));
  EXPECT_FALSE(closed.Flush());
}

// The walk by an independent reading of the same bytes: offset, header and size.
struct Walked {
  std::uint64_t offset;
  DataBlockHeader header;
};

// start must be the offset of a block header. A block whose payload runs past the end of the bytes
// is left out, and the walk stops there.
std::vector<Walked> WalkBytes(const std::vector<std::uint8_t>& bytes, std::uint64_t start) {
  std::vector<Walked> blocks;
  std::uint64_t at = start;
  while (at + 16 <= bytes.size()) {
    Walked w{at, {}};
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 16),
              w.header.bytes.begin());
    // Samples take two bytes each, so a block of 100 samples is 16 + 200 = 216 bytes long.
    const std::uint64_t size = 16 + 2 * static_cast<std::uint64_t>(w.header.payloadSamples());
    if (at + size > bytes.size()) break;
    blocks.push_back(w);
    at += size;
  }
  return blocks;
}

// Pieces of one byte split every header; payloads passed over or copied out; the
// hash sees every byte after start.
TEST(BlockScanner, WalksEveryBlockAcrossPiecesAndHashesEveryByte) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("rec.kdr");
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 8;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, path, error)) << error;
  const auto bytes = ReadAll(path);
  InputFile file;
  ASSERT_TRUE(file.Open(path));
  // The data begins at 15136, after the file header, 4 spike channel headers of 1020 bytes and 12
  // event and slow channel headers of 296. These counts must match the sample recording.
  const std::uint64_t start = 7504 + 4 * 1020 + 2 * 296 + 10 * 296;
  const std::vector<Walked> expected = WalkBytes(bytes, start);
  // Keeps the comparison from passing on a walk that found few blocks or none.
  ASSERT_GT(expected.size(), 100u);
  ContentHash expectedHash;
  expectedHash.Update(bytes.data() + start, bytes.size() - start);
  // Block sizes are even, so pieces of the odd size 4093 end at shifting places inside headers and
  // payloads.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}, ReadAhead::kDefaultPieceBytes}) {
    SCOPED_TRACE("piece " + std::to_string(piece));
    BlockScanner scanner(file, start, piece);
    ASSERT_TRUE(scanner.Ready());
    ContentHash hash;
    // Attached before the first step, because the expected hash starts with the first byte at
    // start.
    scanner.SetHash(&hash);
    std::size_t i = 0;
    DataBlockHeader header;
    std::uint64_t offset = 0;
    for (;;) {
      // Each header is followed by one SkipPayload with that header's size, which brings the
      // scanner to the next header.
      const BlockScanner::Step step = scanner.NextHeader(header, offset);
      if (step == BlockScanner::Step::End) break;
      ASSERT_EQ(step, BlockScanner::Step::Block);
      ASSERT_LT(i, expected.size());
      ASSERT_EQ(offset, expected[i].offset) << i;
      ASSERT_EQ(header.bytes, expected[i].header.bytes) << i;
      const std::size_t payload = 2 * static_cast<std::size_t>(header.payloadSamples());
      if (i % 2 == 0) {
        ASSERT_EQ(scanner.SkipPayload(payload), BlockScanner::Step::Block);
      } else {
        // Every other payload copied out, across the pieces it spans.
        std::vector<std::uint8_t> copied(payload);
        ASSERT_EQ(scanner.SkipPayload(payload, copied.data()), BlockScanner::Step::Block);
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(offset + DataBlockHeader::kSize);
        ASSERT_TRUE(std::equal(copied.begin(), copied.end(), from)) << i;
      }
      ++i;
    }
    EXPECT_EQ(i, expected.size());
    // The sample recording ends in seven stray bytes, which are no header.
    EXPECT_EQ(scanner.Position(), bytes.size() - 7);
    // The position stops before the stray bytes but the hash takes them in, so the two counts end
    // seven bytes apart.
    EXPECT_EQ(hash.Bytes(), bytes.size() - start);
    EXPECT_EQ(hash.Hex(), expectedHash.Hex());
  }
}

// The pieces put together are the file from start on, whether or not its length
// is a whole number of pieces; a read error fails this and every later call.
TEST(ReadAhead, GivesTheFileInOrder) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("bytes.bin");
  std::vector<std::uint8_t> bytes(3 * 65536);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  WriteAll(path, bytes);
  InputFile file;
  ASSERT_TRUE(file.Open(path));
  // The file is 196608 bytes long: 196 pieces of 1000 and one of 608, exactly three of 65536, or a
  // single short piece when 1 MiB is asked for.
  for (const std::size_t piece : {std::size_t{1000}, std::size_t{65536}, std::size_t{1} << 20}) {
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{bytes.size()}}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", start " + std::to_string(start));
      ReadAhead reader(file, start, piece);
      ASSERT_TRUE(reader.Ready());
      std::vector<std::uint8_t> seen;
      std::span<const std::uint8_t> got;
      for (int calls = 0;; ++calls) {
        // The smallest pieces need 197 calls and one more for the end, so reaching 1000 means the
        // reader never reports it.
        ASSERT_LT(calls, 1000);
        // The end is a true result with an empty span; false means that reading failed.
        ASSERT_TRUE(reader.Next(got));
        if (got.empty()) break;
        ASSERT_LE(got.size(), piece);
        seen.insert(seen.end(), got.begin(), got.end());
      }
      EXPECT_TRUE(std::equal(seen.begin(), seen.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                             bytes.end()));
      EXPECT_EQ(seen.size(), bytes.size() - start);
      EXPECT_TRUE(reader.Next(got));  // the end stays the end
      EXPECT_TRUE(got.empty());
    }
  }
  InputFile closed;
  ReadAhead failing(closed, 0, 1000);
  std::span<const std::uint8_t> got;
  EXPECT_FALSE(failing.Next(got));
  EXPECT_FALSE(failing.Next(got));
}

TEST(BlockScanner, EndsAtAShortHeaderOrPayloadAndFailsOnAClosedFile) {
  ScratchFolder scratch;
  gen::KdrBuilder builder;
  builder.AddContinuousBlock(0, 0, std::vector<std::int16_t>(100, 5));
  // The header is whole and announces 1 x 100 samples, or 200 payload bytes, of which the file
  // holds fewer.
  const DataBlockHeader cut = gen::MakeBlockHeader(5, 4000, 0, 1, 100);
  std::vector<std::uint8_t> tail(cut.bytes.begin(), cut.bytes.end());
  tail.insert(tail.end(), 150, 0x42);  // 150 of the 200 payload bytes
  builder.AddRawBytes(tail);
  const std::string path = scratch.Path("cut.kdr");
  std::string error;
  ASSERT_TRUE(builder.WriteTo(path, error)) << error;
  InputFile file;
  ASSERT_TRUE(file.Open(path));
  BlockScanner scanner(file, 7504);
  DataBlockHeader header;
  std::uint64_t offset = 0;
  ASSERT_EQ(scanner.NextHeader(header, offset), BlockScanner::Step::Block);
  ASSERT_EQ(scanner.SkipPayload(200), BlockScanner::Step::Block);
  // A complete header counts as a block even though its payload is cut; the shortage shows only
  // when the payload is skipped.
  ASSERT_EQ(scanner.NextHeader(header, offset), BlockScanner::Step::Block);
  EXPECT_EQ(offset, 7504u + 216u);
  EXPECT_EQ(scanner.SkipPayload(200), BlockScanner::Step::End);

  // Fifteen bytes are one too few for a header, which is an ordinary end and not a failure.
  BlockScanner fragment(file, ReadAll(path).size() - 15);
  EXPECT_EQ(fragment.NextHeader(header, offset), BlockScanner::Step::End);

  InputFile closed;
  BlockScanner failing(closed, 0);
  EXPECT_EQ(failing.NextHeader(header, offset), BlockScanner::Step::Failed);
}

}  // namespace
}  // namespace zentrel
