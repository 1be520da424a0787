// kdr-align batches whose files would write over each other: an output name that
// an earlier file of the batch already writes, or that names an input of the
// batch, is refused with a message naming the other file and counted as failed;
// nothing is overwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "FaultOutcomes.h"
#include "KdrAlignRun.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

std::string Written(const std::string& file, const std::string& output) {
  return file + ": Output file written as " + output + ".\n";
}

std::string AlsoOutputOf(const std::string& file, const std::string& output, const std::string& earlier) {
  return file + ": Error: the output file " + output + " is also the output of " + earlier +
         ", earlier in this batch - not converted!\n";
}

std::string IsInput(const std::string& file, const std::string& output, const std::string& input) {
  return file + ": Error: the output file " + output + " is " + input + ", an input file of this batch - not converted!\n";
}

struct CollisionCase {
  const char* name;
  std::function<void(const ScratchFolder&)> prepare;  // after a.kdr and b.kdr are written
  std::vector<std::string> args;
  std::string err;
  // Files whose bytes must equal a lone conversion of a.kdr, and files that must
  // keep their bytes from before the run.
  std::vector<std::string> alignedFromA;
  std::vector<std::string> unchanged;
};

void PrintTo(const CollisionCase& c, std::ostream* os) { *os << c.name; }

class BatchCollision : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(BatchCollision, RefusedNamingTheOtherFile) {
  const CollisionCase& c = GetParam();
  ScratchFolder folder;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(SmallFaultRecording(3), folder.Path("a.kdr"), error)) << error;
  ASSERT_TRUE(gen::WriteRecording(SmallFaultRecording(4), folder.Path("b.kdr"), error)) << error;
  // What a.kdr alone converts to.
  ScratchFolder lone;
  fs::copy_file(folder.Path("a.kdr"), lone.Path("a.kdr"));
  ASSERT_EQ(RunKdrAlign(lone, {"-q", "a.kdr"}).exitCode, 0);
  const std::vector<std::uint8_t> alignedA = ReadBytes(lone.Path("a-aligned.kdr"));
  if (c.prepare) c.prepare(folder);
  std::map<std::string, std::vector<std::uint8_t>> before;
  for (const std::string& name : c.unchanged) before[name] = ReadBytes(folder.Path(name));

  const ProgramRun run = RunKdrAlign(folder, c.args);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, c.err);
  for (const std::string& name : c.alignedFromA) {
    EXPECT_TRUE(ReadBytes(folder.Path(name)) == alignedA) << name << " is not a.kdr's conversion";
  }
  for (const std::string& name : c.unchanged) {
    EXPECT_TRUE(ReadBytes(folder.Path(name)) == before[name]) << name << " changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchCollision,
    ::testing::Values(
        // The ".kdr" ending counts in any case: dup.KDR writes dup-aligned.kdr too.
        CollisionCase{"SameNameEndingInAnotherCase",
                      [](const ScratchFolder& f) {
                        fs::rename(f.Path("a.kdr"), f.Path("dup.kdr"));
                        fs::rename(f.Path("b.kdr"), f.Path("dup.KDR"));
                      },
                      {"-q", "dup.kdr", "dup.KDR"},
                      Written("dup.kdr", "dup-aligned.kdr") + AlsoOutputOf("dup.KDR", "dup-aligned.kdr", "dup.kdr") +
                          "1 of 2 files were processed successfully.\n",
                      {"dup-aligned.kdr"},
                      {"dup.KDR"}},
        // (The same file named twice, by any path, is no collision: it is converted
        // once, see tests/cli/ManyFilesTest.cpp.)
        // Through a link to the folder, and the earlier file failed to load.
        CollisionCase{"EarlierFileFailedThroughAFolderLink",
                      [](const ScratchFolder& f) {
                        fs::create_directory_symlink(".", f.Path("here"));
                        fs::rename(f.Path("a.kdr"), f.Path("c.KDR"));
                      },
                      {"-q", "c.kdr", "here/c.KDR"},
                      "c.kdr: Can't open KDR file! (No such file or directory)\n" +
                          AlsoOutputOf("here/c.KDR", "here/c-aligned.kdr", "c.kdr") +
                          "0 of 2 files were processed successfully.\n",
                      {},
                      {"c.KDR"}},
        // a.kdr's output is an input of the batch, converted later.
        CollisionCase{"OutputIsALaterInput",
                      [](const ScratchFolder& f) { fs::copy_file(f.Path("b.kdr"), f.Path("a-aligned.kdr")); },
                      {"-q", "a.kdr", "a-aligned.kdr"},
                      IsInput("a.kdr", "a-aligned.kdr", "a-aligned.kdr") +
                          Written("a-aligned.kdr", "a-aligned-aligned.kdr") +
                          "1 of 2 files were processed successfully.\n",
                      {},
                      {"a-aligned.kdr"}},
        // ... or an earlier one, named by a hard link.
        CollisionCase{"OutputIsAnEarlierInputByHardLink",
                      [](const ScratchFolder& f) {
                        fs::copy_file(f.Path("b.kdr"), f.Path("a-aligned.kdr"));
                        fs::create_hard_link(f.Path("a-aligned.kdr"), f.Path("other.kdr"));
                      },
                      {"-q", "other.kdr", "a.kdr"},
                      Written("other.kdr", "other-aligned.kdr") + IsInput("a.kdr", "a-aligned.kdr", "other.kdr") +
                          "1 of 2 files were processed successfully.\n",
                      {},
                      {"a-aligned.kdr"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zentrel::test
