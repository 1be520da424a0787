// The --files-from list as a unit: how its text splits into paths, and the
// messages for lists that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>

#include "KdrTestSupport.h"
#include "cli/FileList.h"
#include "cli/OutputPlacement.h"

namespace zentrel::test {
namespace {

using cli::ReadFileList;
using cli::SplitFileList;

// Checks how the text of a file list becomes paths, how list reading reports failures, and how
// output paths and output folders are judged. The splitting cases are table rows run through one
// parameterized test, while reading and folder checks use real files in a ScratchFolder. The list
// functions return an empty optional on failure and put the reason into the caller's error string;
// OutputFolderProblem returns its reason directly.
struct SplitCase {
  const char* name;
  // A std::string with its own length, because some of the texts contain NUL bytes.
  std::string text;
  bool nul;
  std::vector<std::string> paths;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class FileListSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FileListSplit, GivesThePathsInOrder) {
  const SplitCase& c = GetParam();
  std::string error;
  const auto paths = SplitFileList(c.text, c.nul, error);
  // This tests for failure, not for the number of paths: the case Empty passes with a present but
  // empty vector.
  ASSERT_TRUE(paths) << error;
  EXPECT_EQ(*paths, c.paths);
}

// The NUL texts are given a length, since building a string from a bare literal stops at the first
// NUL. The lengths 21 and 14 include the literal's own terminator, which adds an empty entry to
// skip in the first and ends "b.kdr" in the second.
INSTANTIATE_TEST_SUITE_P(
    Lists, FileListSplit,
    ::testing::Values(
        SplitCase{"Lines", "a.kdr\nsub/b.kdr\n", false, {"a.kdr", "sub/b.kdr"}},
        SplitCase{"NoFinalNewline", "a.kdr\nb.kdr", false, {"a.kdr", "b.kdr"}},
        SplitCase{"EmptyLinesSkipped", "\n\na.kdr\n\n\nb.kdr\n\n", false, {"a.kdr", "b.kdr"}},
        SplitCase{"SpacesBelongToThePath", " a b.kdr \n", false, {" a b.kdr "}},
        SplitCase{"Empty", "", false, {}},
        SplitCase{"WindowsLineEnds", "a.kdr\r\n\r\nb c.kdr\r\nd.kdr", false, {"a.kdr", "b c.kdr", "d.kdr"}},
        SplitCase{"NulSeparated", std::string("a.kdr\0two\nlines.kdr\0", 21), true, {"a.kdr", "two\nlines.kdr"}},
        SplitCase{"NulEmptyEntriesSkipped", std::string("\0a.kdr\0\0b.kdr", 14), true, {"a.kdr", "b.kdr"}}),
    [](const ::testing::TestParamInfo<SplitCase>& tested) { return std::string(tested.param.name); });

TEST(FileList, NulBytesInALineListAskForNull) {
  std::string error;
  EXPECT_FALSE(SplitFileList(std::string("a.kdr\0b.kdr\0", 12), false, error));
  EXPECT_NE(error.find("--null"), std::string::npos) << error;
}

TEST(FileList, UnreadableListsSayWhy) {
  ScratchFolder folder;
  std::string error;
  EXPECT_FALSE(ReadFileList(folder.Path("missing.txt"), false, error));
#ifdef _WIN32
  // Only the start is compared, because the system's wording depends on its language.
  EXPECT_EQ(error.rfind("can't be opened (", 0), 0u) << error;  // in the system's own words
#else
  EXPECT_EQ(error, "can't be opened (No such file or directory)");
#endif
  EXPECT_FALSE(ReadFileList(folder.Folder(), false, error));
  // The same error string is reused, so equality also shows that a failure replaces the earlier
  // text and does not append to it.
  EXPECT_EQ(error, "is a folder, not a list of files");

  ::zentrel::testing::WriteAll(folder.Path("list.txt"), {'x', '.', 'k', 'd', 'r', '\n'});
  const auto paths = ReadFileList(folder.Path("list.txt"), false, error);
  ASSERT_TRUE(paths) << error;
  EXPECT_EQ(*paths, std::vector<std::string>{"x.kdr"});
}

TEST(OutputPlacement, OutputsGoIntoTheFolderUnderTheirUsualName) {
  // Without an output folder the result stays beside its input; with one, the input's folders are
  // dropped and only the file name is kept.
  EXPECT_EQ(cli::OutputPathFor("/data/day1/rec.kdr", std::nullopt), "/data/day1/rec-aligned.kdr");
  EXPECT_EQ(cli::OutputPathFor("/data/day1/rec.kdr", "out"), "out/rec-aligned.kdr");
  // A slash at the end of the folder is not doubled.
  EXPECT_EQ(cli::OutputPathFor("rec.kdr", "/scratch/out/"), "/scratch/out/rec-aligned.kdr");
  EXPECT_EQ(cli::OutputPathFor("../x/rec.KDR", "o"), "o/rec-aligned.kdr");
#ifdef _WIN32
  EXPECT_EQ(cli::OutputPathFor("D:\\Daten\\Maus\\rec.kdr", "E:\\out"), "E:\\out/rec-aligned.kdr");
#endif
}

TEST(OutputPlacement, FolderProblems) {
  ScratchFolder folder;
  // An empty string means that the folder can be used.
  EXPECT_EQ(cli::OutputFolderProblem(folder.Folder()), "");
  EXPECT_EQ(cli::OutputFolderProblem(folder.Path("none")), "does not exist; create it first");
  ::zentrel::testing::WriteAll(folder.Path("file"), {'x'});
  EXPECT_EQ(cli::OutputFolderProblem(folder.Path("file")), "is not a folder");
}

}  // namespace
}  // namespace zentrel::test
