// The output and its record when the run is killed while it puts them in place,
// or when the earlier record may not be replaced: what stands under the two names
// afterwards is never an output beside a record of other bytes, so that
// --skip-existing never skips an output that is not the one its record describes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "KdrAlignRun.h"
#include "convert/ConversionRecord.h"
#include "datafile/ContentHash.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

void WriteSample(const ScratchFolder& folder) {
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 2;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, folder.Path("rec.kdr"), error)) << error;
}

std::string Hash(const std::string& path) {
  std::string hash, error;
  std::uint64_t bytes = 0;
  return HashFile(path, hash, bytes, error) ? hash : std::string();
}

// The run with preset 3 is killed as it makes its n-th rename (the earlier record
// aside, the output into place, the record into place). Whatever stands then, a
// record stands only beside the output it describes, and --skip-existing with
// either preset converts again unless the pair is whole.
class KilledAtRename : public ::testing::TestWithParam<int> {};

TEST_P(KilledAtRename, LeavesNoRecordBesideAnotherOutput) {
  const std::string strace = ProgramPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  ScratchFolder folder;
  WriteSample(folder);
  ASSERT_EQ(RunKdrAlign(folder, {"-q", "rec.kdr"}).exitCode, 0);
  const std::vector<std::uint8_t> earlier = ReadBytes(folder.Path("rec-aligned.kdr"));

  const ProgramRun killed =
      RunProgram(strace, {"-f", "-o", "/dev/null", "-e", "inject=rename:signal=KILL:when=" + std::to_string(GetParam()),
                            KDR_ALIGN_PATH, "-q", "--preset", "3", "rec.kdr"},
                 folder.Folder(), {});
  // strace ends as the program it traces did.
  ASSERT_TRUE(killed.signal == SIGKILL || killed.exitCode == 128 + SIGKILL)
      << "the run was not killed: " << killed.exitCode << " " << killed.signal << " " << killed.err;

  const std::vector<std::uint8_t> output = ReadBytes(folder.Path("rec-aligned.kdr"));
  ASSERT_FALSE(output.empty()) << "the output's name lost its file";
  const bool recordThere = FileExists(folder.Path("rec-aligned.json"));
  if (recordThere) {
    std::string error;
    const std::optional<RecordForCheck> record = ReadRecordFile(folder.Path("rec-aligned.json"), error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->output.hash, Hash(folder.Path("rec-aligned.kdr"))) << "a record beside another output";
  }
  const std::vector<std::uint8_t> recordBytes = recordThere ? ReadBytes(folder.Path("rec-aligned.json")) : std::vector<std::uint8_t>{};
  for (const char* preset : {"0", "3"}) {
    SCOPED_TRACE(std::string("--preset ") + preset);
    // Each run starts from what the killed run left.
    testing::WriteAll(folder.Path("rec-aligned.kdr"), output);
    fs::remove(folder.Path("rec-aligned.json"));
    if (recordThere) testing::WriteAll(folder.Path("rec-aligned.json"), recordBytes);
    const ProgramRun again = RunKdrAlign(folder, {"--skip-existing", "--preset", preset, "rec.kdr"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    const bool skipped = again.err.find("skipped") != std::string::npos;
    const bool whole = recordThere && (output == earlier) == (std::string(preset) == "0");
    EXPECT_EQ(skipped, whole) << again.err;
  }
  // The earlier record moved aside by the killed run goes with the next run.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Folder())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"rec-aligned.json", "rec-aligned.kdr", "rec.kdr"}));
}

INSTANTIATE_TEST_SUITE_P(Renames, KilledAtRename, ::testing::Values(1, 2, 3));

// With the earlier record made immutable (chattr +i), the record cannot be
// replaced: the run fails and the earlier output stays beside it.
TEST(ImmutableRecord, LeavesTheEarlierPair) {
  if (::geteuid() != 0 || ProgramPath("chattr").empty()) GTEST_SKIP() << "needs root and chattr";
  ScratchFolder folder;
  WriteSample(folder);
  ASSERT_EQ(RunKdrAlign(folder, {"-q", "rec.kdr"}).exitCode, 0);
  const std::vector<std::uint8_t> earlierOutput = ReadBytes(folder.Path("rec-aligned.kdr"));
  const std::vector<std::uint8_t> earlierRecord = ReadBytes(folder.Path("rec-aligned.json"));
  const std::string record = folder.Path("rec-aligned.json");
  if (RunProgram("chattr", {"+i", record}, folder.Folder()).exitCode != 0) {
    GTEST_SKIP() << "this file system has no immutable files";
  }
  const ProgramRun run = RunKdrAlign(folder, {"-q", "--preset", "3", "rec.kdr"});
  (void)RunProgram("chattr", {"-i", record}, folder.Folder());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("rec.kdr: Error: can't put the output file rec-aligned.kdr in place (", 0), 0u) << run.err;
  EXPECT_TRUE(ReadBytes(folder.Path("rec-aligned.kdr")) == earlierOutput) << "the output was replaced";
  EXPECT_TRUE(ReadBytes(record) == earlierRecord);
}

}  // namespace
}  // namespace zentrel::test
