// Conversions with the phase method: both engines write what the phase correction
// makes of each gathered channel (gaps as zeros), whatever the window size and the
// number of threads.
#include <gtest/gtest.h>


#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "filters/PreampPresets.h"
#include "tests/support/ReferenceEngine.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// Blocks of 1000 samples with a gap probability of 0.05 let the gathered channels contain gaps,
// which the expected output must treat as zeros. The write is checked with EXPECT_TRUE because
// GoogleTest's ASSERT macros cannot be used in a function that returns a value.
std::string Recording(const ScratchFolder& folder, std::int32_t rate, double seconds) {
  gen::RecordingPlan plan = gen::SmallRecording();
  plan.slowChannels = gen::NumberedSlowChannels(5, rate);
  plan.seconds = seconds;
  plan.blockSamples = 1000;
  plan.gapProbability = 0.05;
  const std::string path = folder.Path("rec.kdr");
  std::string error;
  EXPECT_TRUE(gen::WriteRecording(plan, path, error)) << error;
  return path;
}

// The name becomes the last part of the test's name, so GoogleTest needs it to be unique among the
// cases.
struct PhaseCase {
  const char* name;
  TestedEngine engine;
  std::uint64_t windowBytes;  // 0: the engine's own
  int jobs;
  int preset;
  HeadstageCoupling headstage;
};

class PhaseConversion : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseConversion, WritesThePhaseCorrectionOfEveryChannel) {
  const PhaseCase& c = GetParam();
  ScratchFolder folder;
  const std::string input = Recording(folder, 1000, 40);
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetEngine(MakerFor(c.engine));
  // A zero leaves the window unset, so the engine keeps its own size.
  if (c.windowBytes > 0) converter.SetWindowBytes(c.windowBytes);
  converter.SetJobs(c.jobs);
  ASSERT_EQ(converter.LoadFile(input), 0);
  FilterSettings& settings = converter.Settings();
  ASSERT_TRUE(ApplyPreset(c.preset, settings));
  // Set after the preset, so nothing that ApplyPreset writes can replace the case's headstage
  // coupling or the method.
  settings.headstageCoupling = c.headstage;
  settings.method = AlignmentMethod::Phase;
  // A copy taken before the run: the expected output rests on the settings asked for, whatever the
  // converter does with its own.
  const FilterSettings used = settings;
  ASSERT_EQ(converter.ConvertFile(true), 0) << ::testing::PrintToString(feedback.messages);
  const std::vector<std::uint8_t> inputBytes = ReadBytes(input);
  EXPECT_TRUE(ReadBytes(converter.OutputPath()) == ExpectedOutput(inputBytes, used, 1000, ChannelsUpTo2000Hz(inputBytes)))
      << "output differs";
  // Not the default method's output.
  FilterSettings reverse = used;
  // If the converter and ExpectedOutput both ignored the method, the comparison above would still
  // pass; this one would then fail.
  reverse.method = AlignmentMethod::Reverse;
  EXPECT_FALSE(ReadBytes(converter.OutputPath()) ==
               ExpectedOutput(inputBytes, reverse, 1000, ChannelsUpTo2000Hz(inputBytes)));
}

// Five channels of 40 s at 1000 Hz hold about 5 * 40000 * 2 = 400000 bytes of samples, so both
// given windows are well below the whole recording.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhaseConversion,
    ::testing::Values(PhaseCase{"StreamingOwnWindows", TestedEngine::Streaming, 0, 0, 0, HeadstageCoupling::DC},
                      PhaseCase{"StreamingSmallWindowsOneThread", TestedEngine::Streaming, 60000, 1, 0,
                                HeadstageCoupling::DC},
                      PhaseCase{"StreamingSmallWindowsThreeThreads", TestedEngine::Streaming, 150000, 3, 3,
                                HeadstageCoupling::StandardAC},
                      PhaseCase{"Reference", TestedEngine::Reference, 0, 0, 6, HeadstageCoupling::VlsiAC}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zentrel::test
