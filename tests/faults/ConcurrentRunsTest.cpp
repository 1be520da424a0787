// Two runs that write the same output at the same time with different settings
// (two cluster tasks given overlapping lists, say): whichever puts its result in
// place last, the record beside the output describes that very output, and
// nothing of either run is left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "KdrAlignRun.h"
#include "convert/ConversionRecord.h"
#include "datafile/ContentHash.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

TEST(ConcurrentRuns, TheRecordAlwaysDescribesTheOutputBesideIt) {
  ScratchFolder folder;
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 3;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, folder.Path("rec.kdr"), error)) << error;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    ProgramRun a;
    ProgramRun b;
    std::thread first([&] { a = RunKdrAlign(folder, {"-q", "--preset", "0", "rec.kdr"}); });
    b = RunKdrAlign(folder, {"-q", "--preset", "3", "rec.kdr"});
    first.join();
    const std::string written = "rec.kdr: Output file written as rec-aligned.kdr.\n";
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(b.exitCode, 0);
    EXPECT_EQ(a.err, written);
    EXPECT_EQ(b.err, written);
    const std::optional<RecordForCheck> record = ReadRecordFile(folder.Path("rec-aligned.json"), error);
    ASSERT_TRUE(record) << error;
    std::string hash;
    std::uint64_t bytes = 0;
    ASSERT_TRUE(HashFile(folder.Path("rec-aligned.kdr"), hash, bytes, error)) << error;
    EXPECT_EQ(hash, record->output.hash) << "the output of one run beside the record of the other";
    EXPECT_EQ(bytes, record->output.bytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Folder())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"rec-aligned.json", "rec-aligned.kdr", "rec.kdr"}));
  }
}

}  // namespace
}  // namespace zentrel::test
