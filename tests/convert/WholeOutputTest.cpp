// Whole outputs: a conversion writes to a temporary file beside its output and gives
// it the output's name only when it succeeded. Every failure and every stop leaves
// no trace but an earlier output exactly as it was; both engines, with worker
// threads too.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "tests/support/ReferenceEngine.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;
using gen::KdrBuilder;
using gen::MakeBlockHeader;

// RecordingFeedback that also runs a hook at every status text.
class HookedFeedback : public RecordingFeedback {
 public:
  void SetStatus(const std::string& text) override {
    RecordingFeedback::SetStatus(text);
    if (onStatus) onStatus(text);
  }
  std::function<void(const std::string&)> onStatus;
};

struct EngineCase {
  const char* name;
  TestedEngine engine;
  int jobs;
};

const EngineCase kEngines[] = {
    {"reference", TestedEngine::Reference, 1},
    {"streaming, one thread", TestedEngine::Streaming, 1},
    {"streaming, three workers", TestedEngine::Streaming, 3},
};

// Two channels, a spike channel, 4 s at 1000 Hz.
void GoodRecording(KdrBuilder& b) {
  b.AddSpikeHeader();
  b.AddSlowHeader(0, "A", 1000);
  b.AddSlowHeader(1, "B", 1000);
  for (std::uint32_t k = 0; k < 8; ++k) {
    b.AddContinuousBlock(0, k * 20000u, TestSignal(500, static_cast<int>(k)));
    b.AddBlock(MakeBlockHeader(1, k * 20000u + 3, 1, 1, 32), TestSignal(32, static_cast<int>(k)));
    b.AddContinuousBlock(1, k * 20000u, TestSignal(500, static_cast<int>(k) + 40));
  }
}

std::vector<std::string> FolderNames(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Folder())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::uint8_t> kEarlierOutput(50000, 0x5a);

struct FailureCase {
  const char* name;
  std::function<void(KdrBuilder&)> build;
  // Runs after loading, before converting (the input disappearing, say).
  std::function<void(const std::string& input)> afterLoading;
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedRun : public ::testing::TestWithParam<FailureCase> {};

// The earlier output keeps every byte, and the folder holds nothing new.
TEST_P(FailedRun, LeavesAnEarlierOutputByteForByte) {
  const FailureCase& c = GetParam();
  for (const EngineCase& engine : kEngines) {
    SCOPED_TRACE(engine.name);
    ScratchFolder folder;
    KdrBuilder builder;
    c.build(builder);
    const std::string input = folder.Path("rec.kdr");
    WriteFixture(builder, input);
    const std::string output = folder.Path("rec-aligned.kdr");
    testing::WriteAll(output, kEarlierOutput);
    const std::vector<std::string> before = FolderNames(folder);

    RecordingFeedback feedback;
    Converter converter(feedback);
    converter.SetEngine(MakerFor(engine.engine));
    converter.SetJobs(engine.jobs);
    converter.ResetFileState();
    ASSERT_EQ(converter.LoadFile(input), 0);
    if (c.afterLoading) c.afterLoading(input);
    EXPECT_EQ(converter.ConvertFile(false), -1);
    EXPECT_EQ(feedback.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(ReadBytes(output) == kEarlierOutput) << "the earlier output changed";
    std::vector<std::string> after = before;
    if (c.afterLoading) after.erase(std::find(after.begin(), after.end(), "rec.kdr"));
    EXPECT_EQ(FolderNames(folder), after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRun,
    ::testing::Values(
        FailureCase{"InputGoneAfterLoading", GoodRecording,
                    [](const std::string& input) { fs::remove(input); }, "Can't open KDR file!"},
        FailureCase{"TwoSlowRates",
                    [](KdrBuilder& b) {
                      GoodRecording(b);
                      b.AddSlowHeader(2, "C", 500);
                    },
                    nullptr, "Error: more than one slow-continuous rate found in file - can't continue!"},
        FailureCase{"OverlappingBlocksAfterManyCopies",
                    [](KdrBuilder& b) {
                      GoodRecording(b);
                      b.AddContinuousBlock(0, 100000u, TestSignal(500, 99));
                    },
                    nullptr,
                    "Error: the continuous blocks of channel 1 overlap or run backwards in time - can't continue!"},
        // Found only while the passed-through blocks are being written.
        FailureCase{"MoreSamplesThanTheSpan",
                    [](KdrBuilder& b) {
                      GoodRecording(b);
                      b.AddContinuousBlock(1, 0xFFFFFF00u, TestSignal(100, 50));
                    },
                    nullptr, "Error: channel 2 holds more samples than its time span - can't continue!"}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return std::string(tested.param.name); });

// While the run works, its bytes go to a temporary beside the output: one without
// a name where the system allows, else one whose name does not end in ".kdr"; the
// output's name is not there yet.
TEST(WholeOutput, IsWrittenBesideItsNameAndRenamedAtTheEnd) {
  for (const EngineCase& engine : kEngines) {
    SCOPED_TRACE(engine.name);
    ScratchFolder folder;
    KdrBuilder builder;
    GoodRecording(builder);
    const std::string input = folder.Path("rec.kdr");
    WriteFixture(builder, input);
    fs::create_directory(folder.Path("out"));
    const std::string output = folder.Path("out/result.kdr");

    HookedFeedback feedback;
    std::vector<std::vector<std::string>> seen;
    feedback.onStatus = [&](const std::string& text) {
      if (text != "Reading data..." && text.rfind("Writing channel", 0) != 0) return;
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder.Path("out"))) {
        names.push_back(entry.path().filename().string());
      }
      seen.push_back(names);
    };
    Converter converter(feedback);
    converter.SetEngine(MakerFor(engine.engine));
    converter.SetJobs(engine.jobs);
    converter.SetOutputPath(output);
    ASSERT_EQ(LoadAndConvert(converter, input, true), 0) << ::testing::PrintToString(feedback.messages);
    ASSERT_FALSE(seen.empty());
    for (const std::vector<std::string>& names : seen) {
      ASSERT_LE(names.size(), 1u);
      if (names.empty()) continue;
      EXPECT_EQ(names[0].rfind("result.kdr", 0), 0u) << names[0];
      EXPECT_NE(names[0], "result.kdr");
      EXPECT_FALSE(names[0].ends_with(".kdr")) << names[0];
    }
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"out", "rec.kdr"}));
    EXPECT_TRUE(ReadBytes(output) == ExpectedOutput(ReadBytes(input), FilterSettings{}, 1000, {0, 1}));
  }
}

// A stop request, raised here once reading has begun, ends the run without a
// message and without any file, and an earlier output stays.
TEST(WholeOutput, AStopRequestLeavesNothingAndTheEarlierOutput) {
  const char* stages[] = {"Reading data...", "Writing channel 2...", nullptr};
  for (const EngineCase& engine : kEngines) {
    for (const char* stage : stages) {
      SCOPED_TRACE(std::string(engine.name) + ", stop at " + (stage ? stage : "the first progress"));
      ScratchFolder folder;
      KdrBuilder builder;
      GoodRecording(builder);
      const std::string input = folder.Path("rec.kdr");
      WriteFixture(builder, input);
      const std::string output = folder.Path("rec-aligned.kdr");
      testing::WriteAll(output, kEarlierOutput);

      std::atomic<bool> stop{false};
      HookedFeedback feedback;
      feedback.onStatus = [&](const std::string& text) {
        if (stage == nullptr || text == stage) stop = true;
      };
      Converter converter(feedback);
      converter.SetEngine(MakerFor(engine.engine));
      converter.SetJobs(engine.jobs);
      converter.SetStopRequest(&stop);
      const int result = LoadAndConvert(converter, input);
      if (!stop) {
        // The streaming engine reports "Writing channel 2..." after its pass.
        EXPECT_EQ(result, 0);
        continue;
      }
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(feedback.messages.empty()) << ::testing::PrintToString(feedback.messages);
      EXPECT_TRUE(ReadBytes(output) == kEarlierOutput);
      EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"rec-aligned.kdr", "rec.kdr"}));
      for (const auto& samples : converter.State().channelSamples) EXPECT_TRUE(samples.empty());
    }
  }
}

// An output name that is a link to a file elsewhere: the link is replaced by the
// output, as a rename replaces a name, and the file it led to keeps its bytes.
TEST(WholeOutput, ALinkAsOutputNameIsReplacedNotFollowed) {
  ScratchFolder folder;
  KdrBuilder builder;
  GoodRecording(builder);
  const std::string input = folder.Path("rec.kdr");
  WriteFixture(builder, input);
  fs::create_directory(folder.Path("store"));
  testing::WriteAll(folder.Path("store/kept.kdr"), kEarlierOutput);
  if (!zentrel::testing::MakeSymlink(folder.Path("store/kept.kdr"), folder.Path("link.kdr"))) {
    GTEST_SKIP() << "no symbolic links here";
  }

  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetOutputPath(folder.Path("link.kdr"));
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0) << ::testing::PrintToString(feedback.messages);
  EXPECT_FALSE(fs::is_symlink(folder.Path("link.kdr")));
  EXPECT_TRUE(ReadBytes(folder.Path("link.kdr")) == ExpectedOutput(ReadBytes(input), FilterSettings{}, 1000, {0, 1}));
  EXPECT_TRUE(ReadBytes(folder.Path("store/kept.kdr")) == kEarlierOutput);
  std::vector<std::string> stored;
  for (const auto& entry : fs::directory_iterator(folder.Path("store"))) stored.push_back(entry.path().filename().string());
  EXPECT_EQ(stored, std::vector<std::string>{"kept.kdr"});
}

}  // namespace
}  // namespace zentrel::test
