// A conversion's output and its record are one result: a run that fails before
// both are in place leaves the earlier output and record byte for byte, and a run
// without a record (the window's "Write Record Files" off, --no-record) removes
// the earlier record, which described another output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "datafile/ContentHash.h"
#include "tests/support/ReferenceEngine.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

// RecordingFeedback that also runs a hook at every status text.
class HookedFeedback : public RecordingFeedback {
 public:
  void SetStatus(const std::string& text) override {
    RecordingFeedback::SetStatus(text);
    if (onStatus) onStatus(text);
  }
  std::function<void(const std::string&)> onStatus;
};

std::vector<std::string> Names(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Folder())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

SettingsProfile Preset(int preset) {
  SettingsProfile profile;
  profile.preset = preset;
  return profile;
}

class ResultCommit : public ::testing::TestWithParam<TestedEngine> {
 protected:
  void SetUp() override {
    gen::RecordingPlan plan = gen::SampleRecording();
    plan.seconds = 2;
    std::string error;
    ASSERT_TRUE(gen::WriteRecording(plan, input, error)) << error;
    ASSERT_EQ(Convert(Preset(0), true), 0) << ::testing::PrintToString(feedback.messages);
    earlierOutput = ReadBytes(output);
    earlierRecord = ReadBytes(record);
    feedback.messages.clear();
  }

  int Convert(const SettingsProfile& profile, bool withRecord) {
    Converter converter(feedback);
    converter.SetEngine(MakerFor(GetParam()));
    converter.Settings() = profile.Filters();
    if (withRecord) converter.SetRecord(RecordRequest{"tests", profile});
    return LoadAndConvert(converter, input, true);
  }

  ScratchFolder folder;
  std::string input = folder.Path("rec.kdr");
  std::string output = folder.Path("rec-aligned.kdr");
  std::string record = folder.Path("rec-aligned.json");
  HookedFeedback feedback;
  std::vector<std::uint8_t> earlierOutput;
  std::vector<std::uint8_t> earlierRecord;
};

// The record cannot be made (its input is gone when it is hashed once more): the
// new output is not put in place either.
TEST_P(ResultCommit, ARecordThatFailsLeavesTheEarlierPair) {
  feedback.onStatus = [&](const std::string& text) {
    if (text.rfind("Writing channel", 0) == 0) fs::remove(input);
  };
  EXPECT_EQ(Convert(Preset(3), true), -1);
  ASSERT_EQ(feedback.messages.size(), 1u);
  EXPECT_EQ(feedback.messages[0],
            "Error: can't write the record file " + record +
                " (the input could not be read again) - neither it nor the output file was replaced.");
  EXPECT_TRUE(ReadBytes(output) == earlierOutput) << "the output was replaced";
  EXPECT_TRUE(ReadBytes(record) == earlierRecord);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"rec-aligned.json", "rec-aligned.kdr"}));
}

// The record's name is taken by a folder: neither file is replaced.
TEST_P(ResultCommit, ARecordThatCannotTakeItsNameLeavesTheEarlierOutput) {
  fs::remove(record);
  fs::create_directory(record);
  testing::WriteAll(record + "/inside", earlierRecord);
  EXPECT_EQ(Convert(Preset(3), true), -1);
  ASSERT_EQ(feedback.messages.size(), 1u);
  EXPECT_EQ(feedback.messages[0], "Error: can't write the record file " + record + " (" + record +
                                      " is a folder) - neither it nor the output file was replaced.");
  EXPECT_TRUE(ReadBytes(output) == earlierOutput) << "the output was replaced";
  EXPECT_TRUE(fs::is_directory(record));
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"rec-aligned.json", "rec-aligned.kdr", "rec.kdr"}));
}

// Converted again without a record: the earlier record, which names the earlier
// output's hash, goes; with a record again, the record names the output beside it.
TEST_P(ResultCommit, WithoutARecordTheEarlierRecordGoes) {
  ASSERT_EQ(Convert(Preset(3), false), 0) << ::testing::PrintToString(feedback.messages);
  EXPECT_FALSE(ReadBytes(output) == earlierOutput);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"rec-aligned.kdr", "rec.kdr"}));

  ASSERT_EQ(Convert(Preset(3), true), 0) << ::testing::PrintToString(feedback.messages);
  const std::vector<std::uint8_t> text = ReadBytes(record);
  std::string hash, error;
  std::uint64_t bytes = 0;
  ASSERT_TRUE(HashFile(output, hash, bytes, error)) << error;
  EXPECT_NE(std::string(text.begin(), text.end()).find("\"hash\": \"" + hash + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultCommit,
                         ::testing::Values(TestedEngine::Streaming, TestedEngine::Reference),
                         [](const ::testing::TestParamInfo<TestedEngine>& tested) {
                           return std::string(tested.param == TestedEngine::Streaming ? "Streaming" : "Reference");
                         });

}  // namespace
}  // namespace zentrel::test
