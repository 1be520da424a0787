// Two runs that write the same output at the same time with different settings
// (two cluster tasks given overlapping lists, say): whichever puts its result in
// place last, the record beside the output describes that very output, and
// nothing of either run is left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "KdrAlignRun.h"
#include "convert/ConversionRecord.h"
#include "datafile/ContentHash.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST(ConcurrentRuns, TheRecordAlwaysDescribesTheOutputBesideIt) {
  ScratchFolder folder;
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 3;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, folder.Path("rec.kdr"), error)) << error;
  const std::string program = Quoted(KDR_ALIGN_PATH);
  const std::string command = "cd " + Quoted(folder.Folder()) + " && " + program + " -q --preset 0 rec.kdr 2>a.err & " +
                              "cd " + Quoted(folder.Folder()) + " && " + program +
                              " -q --preset 3 rec.kdr 2>b.err & wait";
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> a = ReadBytes(folder.Path("a.err"));
    const std::vector<std::uint8_t> b = ReadBytes(folder.Path("b.err"));
    const std::string written = "rec.kdr: Output file written as rec-aligned.kdr.\n";
    EXPECT_EQ(std::string(a.begin(), a.end()), written);
    EXPECT_EQ(std::string(b.begin(), b.end()), written);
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
    EXPECT_EQ(names, (std::vector<std::string>{"a.err", "b.err", "rec-aligned.json", "rec-aligned.kdr", "rec.kdr"}));
  }
}

}  // namespace
}  // namespace zentrel::test
