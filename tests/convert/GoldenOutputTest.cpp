// Aligned channels against outputs computed outside the project: for each case in
// tests/golden/, SciPy ran the recorded second-order sections over the same
// recording (tests/golden/make_golden.py). Two arithmetics that round differently
// in the last bit may put a mean on either side of a rounding boundary, so a
// sample may differ from SciPy's rounded mean by one count only where that mean
// lies within kBoundaryDistance of a half; every other sample must be equal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "GoldenCases.h"
#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/ArrayAlignment.h"
#include "convert/Converter.h"
#include "convert/SettingsProfile.h"
#include "datafile/ContentHash.h"
#include "filters/SampleRounding.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// Far above what the two arithmetics differ by on these recordings (a few 1e-9
// counts, measured below), far below anything a user could see.
constexpr double kBoundaryDistance = 1e-6;

nlohmann::json CaseJson(std::string_view text) { return nlohmann::json::parse(text); }

std::string CaseName(const ::testing::TestParamInfo<std::string_view>& info) {
  std::string name = CaseJson(info.param).at("name").get<std::string>();
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

gen::RecordingPlan PlanOf(const nlohmann::json& recording) {
  gen::RecordingPlan plan = gen::SmallRecording();
  plan.seconds = recording.at("seconds").get<double>();
  plan.slowChannels =
      gen::NumberedSlowChannels(recording.at("channels").get<int>(), recording.at("rate").get<std::int32_t>(), 0);
  plan.seed = recording.at("seed").get<std::uint64_t>();
  plan.gapProbability = recording.value("gap_probability", plan.gapProbability);
  plan.blockSamples = recording.value("block_samples", plan.blockSamples);
  return plan;
}

bool NearHalf(double mean) {
  const double fraction = std::fabs(mean) - std::floor(std::fabs(mean));
  return std::fabs(fraction - 0.5) < kBoundaryDistance;
}

class GoldenOutput : public ::testing::TestWithParam<std::string_view> {};

TEST_P(GoldenOutput, AlignedChannelsMatchScipy) {
  const nlohmann::json golden = CaseJson(GetParam());
  ScratchFolder folder;
  const std::string input = folder.Path("recording.kdr");
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(PlanOf(golden.at("recording")), input, error)) << error;
  std::string hash;
  std::uint64_t bytes = 0;
  ASSERT_TRUE(HashFile(input, hash, bytes, error)) << error;
  ASSERT_EQ(hash, golden.at("inputHash").get<std::string>())
      << "the generator no longer writes the recording the golden output was made from; "
         "run tests/golden/make_golden.py BUILD_DIR again and review the change";

  const std::optional<SettingsProfile> profile = ProfileFromJson(golden.at("profile"), error);
  ASSERT_TRUE(profile) << error;
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.Settings() = profile->Filters();
  converter.SettingsChanged();
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0) << ::testing::PrintToString(feedback.messages);
  const ParsedFile output = ParseFile(converter.OutputPath());
  const ParsedFile original = ParseFile(input);
  const bool gapFree = golden.at("recording").value("gap_probability", 0.0) == 0.0;

  std::size_t boundarySamples = 0;
  double largestMeanDifference = 0;
  for (const nlohmann::json& channel : golden.at("channels")) {
    const auto number = channel.at("number").get<std::int16_t>();
    const auto means = channel.at("means").get<std::vector<double>>();
    const std::vector<std::int16_t> aligned = SamplesOf(BlocksOf(output.blocks, static_cast<std::int16_t>(number - 1)));
    ASSERT_EQ(aligned.size(), means.size()) << "channel " << number;
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < means.size(); ++i) {
      const std::int16_t expected = ToSample(means[i]);
      if (aligned[i] == expected) continue;
      if (NearHalf(means[i]) && std::abs(aligned[i] - expected) == 1) {
        ++boundarySamples;
        continue;
      }
      if (++mismatches <= 5) {
        ADD_FAILURE() << "channel " << number << ", sample " << i << ": " << aligned[i] << ", SciPy's mean "
                      << means[i] << " rounds to " << expected;
      }
    }
    EXPECT_EQ(mismatches, 0u) << "channel " << number;

    // Where the channel has no gaps, its recorded samples are what the conversion
    // gathered: the means before rounding show how far the two arithmetics lie apart.
    if (gapFree) {
      const std::vector<std::int16_t> recorded =
          SamplesOf(BlocksOf(original.blocks, static_cast<std::int16_t>(number - 1)));
      ASSERT_EQ(recorded.size(), means.size());
      std::vector<double> values(recorded.begin(), recorded.end());
      std::vector<double> engineMeans(values.size());
      ASSERT_TRUE(AlignValueRows(profile->Filters(), golden.at("slowRateHz").get<std::int32_t>(), values.data(),
                                 engineMeans.data(), 1, values.size(), 1, error))
          << error;
      for (std::size_t i = 0; i < means.size(); ++i) {
        largestMeanDifference = std::max(largestMeanDifference, std::fabs(engineMeans[i] - means[i]));
      }
    }
  }
  EXPECT_LT(largestMeanDifference, kBoundaryDistance / 10);
  // Rounding ties between the two arithmetics are rare; many would mean a real difference.
  EXPECT_LE(boundarySamples, 2u);
  std::cout << "[ golden   ] " << golden.at("name").get<std::string>() << ": ";
  if (gapFree) std::cout << "largest difference of the means " << largestMeanDifference << " counts, ";
  std::cout << boundarySamples << " samples on a rounding boundary\n";
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenOutput, ::testing::ValuesIn(GoldenCaseTexts()), CaseName);

}  // namespace
}  // namespace zentrel::test
