// The file layer: what it refuses to open, reads at the end of a file, seeking,
// write failures that must fail the run, and whole outputs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <vector>

#include "datafile/BackgroundSync.h"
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
  std::vector<std::string> paths = {scratch.Folder(), scratch.Path("missing.kdr"), std::string()};
#ifdef _WIN32
  paths.push_back("NUL");  // a device
#else
  const std::string fifo = scratch.Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  paths.push_back(fifo);
#endif
  for (const std::string& path : paths) {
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
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that fails every write as /dev/full does";
#endif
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
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that fails every write as /dev/full does";
#endif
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

std::vector<std::string> Names(const ScratchFolder& scratch) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Folder())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A whole output lives beside its name until Commit (in a temporary without a
// name where the system has them, else in one whose name does not end in ".kdr");
// an earlier file of that name stays untouched until then, and for good when the
// output is discarded.
TEST(OutputFile, AWholeOutputGetsItsNameOnlyWhenCommitted) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("out.kdr");
  const auto earlier = Counting(3000);
  const auto bytes = Counting(1500000);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "discarded");
    WriteAll(path, earlier);
    OutputFile file;
    ASSERT_TRUE(file.CreateWhole(path));
    const std::string temporary = file.WritingPath();
    if (temporary.empty()) {
      EXPECT_EQ(Names(scratch), std::vector<std::string>{"out.kdr"});
    } else {
      EXPECT_EQ(temporary.rfind(path, 0), 0u) << temporary;
      EXPECT_NE(temporary, path);
      EXPECT_FALSE(temporary.ends_with(".kdr")) << temporary;
    }
    EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
    EXPECT_TRUE(file.Flush());
    EXPECT_EQ(ReadAll(path), earlier);
    if (!temporary.empty()) EXPECT_EQ(ReadAll(temporary), bytes);
    if (commit) {
      EXPECT_TRUE(file.Commit());
      EXPECT_EQ(ReadAll(path), bytes);
      EXPECT_EQ(file.WritingPath(), path);
    } else {
      file.Discard();
      EXPECT_EQ(ReadAll(path), earlier);
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Names(scratch), std::vector<std::string>{"out.kdr"});
  }
}

// A viewer that has the earlier output open does not stop the new one from taking
// its name (Windows refuses to replace an open file unless it was opened for that),
// and keeps reading the bytes it opened.
TEST(OutputFile, AWholeOutputReplacesAFileThatIsOpenForReading) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("out.kdr");
  const auto earlier = Counting(5000);
  const auto bytes = Counting(7000);
  WriteAll(path, earlier);
  InputFile reader;
  ASSERT_TRUE(reader.Open(path));
  OutputFile file;
  ASSERT_TRUE(file.CreateWhole(path));
  EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadAll(path), bytes);
  std::vector<std::uint8_t> seen(earlier.size());
  EXPECT_EQ(reader.ReadAt(0, seen.data(), seen.size()), static_cast<std::int64_t>(earlier.size()));
  EXPECT_EQ(seen, earlier);
  reader.Close();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Folder())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"out.kdr"});
}

TEST(OutputFile, AWholeOutputLeftOpenIsRemovedWithItsObject) {
  ScratchFolder scratch;
  {
    OutputFile file;
    ASSERT_TRUE(file.CreateWhole(scratch.Path("new.kdr")));
    const auto bytes = Counting(10);
    EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Folder()));
}

// A temporary output (what a pipe or a device is sent from) reads back what was
// written to it, more than one buffer of it, and leaves nothing in its folder,
// closed or dropped; a folder that is not there has none.
TEST(OutputFile, ATemporaryOutputReadsBackAndLeavesNothing) {
  ScratchFolder scratch;
  const auto bytes = Counting(3 * 1024 * 1024 + 5);
  {
    OutputFile file;
    ASSERT_TRUE(file.CreateTemporary(scratch.Folder()));
    EXPECT_FALSE(file.IsWhole());
    EXPECT_TRUE(file.IsRegularFile());
    ASSERT_TRUE(file.Write(bytes.data(), 10));
    ASSERT_TRUE(file.Write(bytes.data() + 10, bytes.size() - 10));
    file.StartWriteBack();
    ASSERT_TRUE(file.Flush());
    std::uint64_t size = 0;
    ASSERT_TRUE(file.Size(size));
    EXPECT_EQ(size, bytes.size());
    std::vector<std::uint8_t> back(bytes.size() + 100);
    EXPECT_EQ(file.ReadAt(0, back.data(), back.size()), static_cast<std::int64_t>(bytes.size()));
    back.resize(bytes.size());
    EXPECT_TRUE(back == bytes);
    EXPECT_EQ(file.ReadAt(7, back.data(), 3), 3);
    EXPECT_EQ(back[0], bytes[7]);
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Folder()));
    ASSERT_TRUE(file.CreateTemporary(scratch.Folder()));
    ASSERT_TRUE(file.Write(bytes.data(), 100));
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Folder()));
  OutputFile missing;
  EXPECT_FALSE(missing.CreateTemporary(scratch.Path("missing")));
}

// A device takes the bytes directly; a folder that does not exist or a failed write
// gives nothing a name.
TEST(OutputFile, AWholeOutputOnADeviceIsWrittenDirectly) {
  OutputFile file;
  ASSERT_TRUE(file.CreateWhole(testing::kNullDevice));
  EXPECT_EQ(file.WritingPath(), testing::kNullDevice);
  const auto bytes = Counting(100);
  EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
  EXPECT_TRUE(file.Commit());

  ScratchFolder scratch;
  EXPECT_FALSE(file.CreateWhole(scratch.Path("missing/out.kdr")));
  ASSERT_TRUE(file.CreateWhole(scratch.Path("out.kdr")));
  file.Discard();
  EXPECT_FALSE(file.Write(bytes.data(), bytes.size()));  // nothing open
  EXPECT_FALSE(file.Commit());
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Folder()));
}

// Pieces written by offset from the end towards the start, as the conversion
// writes, with forces on their way between them: the committed file holds every
// byte, and a discarded one leaves no temporary behind and the earlier file whole.
TEST(OutputFile, ForcesOnTheWayKeepEveryByte) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("out.kdr");
  const auto bytes = Counting(3 << 20);
  constexpr std::size_t kPiece = 100000;
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "discarded");
    OutputFile file;
    ASSERT_TRUE(file.CreateWhole(path));
    for (std::size_t end = bytes.size(); end > 0;) {
      const std::size_t start = end > kPiece ? end - kPiece : 0;
      ASSERT_TRUE(file.WriteAt(start, bytes.data() + start, end - start));
      file.StartWriteBack();
      end = start;
    }
    if (commit) {
      ASSERT_TRUE(file.Commit());
      EXPECT_EQ(ReadAll(path), bytes);
    } else {
      file.Discard();
      EXPECT_EQ(ReadAll(path), bytes);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Folder()),
                              std::filesystem::directory_iterator()),
                1);
    }
  }
}

// A force that fails is remembered until the end, when the system may not report
// it again; without a request no thread starts and nothing fails.
TEST(BackgroundSync, RemembersAFailedForce) {
  ScratchFolder scratch;
  platform::File open;
  bool exists = false;
  ASSERT_TRUE(open.CreateNew(scratch.Path("open.bin"), exists));
  const platform::File closed;
  struct Case {
    const platform::File* file;
    int requests;
    bool finishes;
  };
  for (const Case& c : {Case{&open, 0, true}, Case{&open, 5, true}, Case{&closed, 0, true}, Case{&closed, 1, false},
                        Case{&closed, 4, false}}) {
    SCOPED_TRACE(::testing::Message() << (c.file == &open ? "open" : "closed") << ", " << c.requests << " requests");
    BackgroundSync sync(*c.file);
    for (int i = 0; i < c.requests; ++i) sync.Request();
    EXPECT_EQ(sync.Finish(), c.finishes);
    sync.Request();  // after the end: nothing starts
    EXPECT_EQ(sync.Finish(), c.finishes);
  }
}

}  // namespace
}  // namespace zentrel
