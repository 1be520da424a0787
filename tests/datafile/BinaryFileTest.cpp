// The file layer: what it refuses to open, reads at the end of a file, seeking,
// and write failures that must fail the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>
#include <vector>

#include "datafile/BinaryFile.h"
#include "tests/support/ScratchFiles.h"

namespace zentrel {
namespace {

using testing::ReadAll;
using testing::ScratchFolder;
using testing::WriteAll;

std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return bytes;
}

TEST(InputFile, RefusesWhatIsNotARegularFile) {
  ScratchFolder scratch;
  const std::string fifo = scratch.Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {scratch.Folder(), scratch.Path("missing.kdr"), fifo, std::string()}) {
    InputFile file;
    EXPECT_FALSE(file.Open(path)) << path;
    EXPECT_FALSE(file.IsOpen()) << path;
  }
}

TEST(InputFile, ReadsToTheEndAndReportsTheShortReadWithoutFailing) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("data.bin");
  const auto bytes = Counting(3 * 1024 * 1024 + 5);  // more than one buffer
  WriteAll(path, bytes);

  InputFile file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(file.Length(), bytes.size());
  std::vector<std::uint8_t> got(bytes.size() + 100);
  std::size_t total = 0;
  for (;;) {
    const std::size_t n = file.Read(got.data() + total, 65536);
    total += n;
    if (n < 65536) break;
  }
  EXPECT_EQ(total, bytes.size());
  got.resize(total);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(file.Position(), bytes.size());
  std::uint8_t more[4];
  EXPECT_EQ(file.Read(more, 4), 0u);
  EXPECT_FALSE(file.Failed());  // the end of the file is not an error
}

TEST(InputFile, SeeksBackForASecondPass) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("data.bin");
  const auto bytes = Counting(100000);
  WriteAll(path, bytes);

  InputFile file;
  ASSERT_TRUE(file.Open(path));
  std::vector<std::uint8_t> first(16);
  ASSERT_TRUE(file.Seek(7504));
  ASSERT_EQ(file.Read(first.data(), 16), 16u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin() + 7504));
  std::vector<std::uint8_t> rest(bytes.size());
  EXPECT_EQ(file.Read(rest.data(), rest.size()), bytes.size() - 7520);
  ASSERT_TRUE(file.Seek(7504));
  EXPECT_EQ(file.Position(), 7504u);
  std::vector<std::uint8_t> again(16);
  ASSERT_EQ(file.Read(again.data(), 16), 16u);
  EXPECT_EQ(again, first);
  EXPECT_FALSE(file.Failed());
}

TEST(InputFile, ReadingAClosedFileFails) {
  InputFile file;
  std::uint8_t b[4];
  EXPECT_EQ(file.Read(b, 4), 0u);
  EXPECT_TRUE(file.Failed());
}

TEST(OutputFile, WritesAndTruncatesAnExistingFile) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("out.kdr");
  WriteAll(path, Counting(5000));
  const auto bytes = Counting(1500000);
  OutputFile file;
  ASSERT_TRUE(file.Create(path));
  EXPECT_TRUE(file.Write(bytes.data(), 1000));
  EXPECT_TRUE(file.Write(bytes.data() + 1000, bytes.size() - 1000));  // larger than the buffer
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadAll(path), bytes);

  ASSERT_TRUE(file.Create(path));  // an existing file is emptied
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(ReadAll(path).empty());
}

TEST(OutputFile, AFullDiskFailsTheWriteOrTheClose) {
  OutputFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  const auto bytes = Counting(4096);
  const bool written = file.Write(bytes.data(), bytes.size());  // may still sit in the buffer
  const bool closed = file.Close();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(file.Failed());
  (void)written;
}

TEST(OutputFile, AFailedWriteFailsEveryLaterWrite) {
  OutputFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  const auto bytes = Counting(4 * 1024 * 1024);  // beyond the buffer, so the write reaches the device
  EXPECT_FALSE(file.Write(bytes.data(), bytes.size()));
  EXPECT_FALSE(file.Write(bytes.data(), 1));
  EXPECT_FALSE(file.Close());
}

TEST(OutputFile, CannotCreateInAMissingFolderOrWriteWhenClosed) {
  ScratchFolder scratch;
  OutputFile file;
  EXPECT_FALSE(file.Create(scratch.Path("no-such-folder/out.kdr")));
  EXPECT_FALSE(file.Create(scratch.Folder()));
  std::uint8_t b = 1;
  EXPECT_FALSE(file.Write(&b, 1));
  EXPECT_FALSE(file.Close());
}

}  // namespace
}  // namespace zentrel
