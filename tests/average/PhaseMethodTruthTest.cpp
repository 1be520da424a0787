// The phase-only method on evoked recordings from the generator: its aligned
// average peaks at the truth's latency with the truth's amplitude as the chain's
// magnitude alone leaves it (the known response filtered zero-phase by |H|), while
// the default method, which applies the magnitude a second time, is attenuated
// further.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/PreampPresets.h"
#include "convert/TriggeredAverage.h"
#include "filters/ChainResponse.h"
#include "filters/phase/ComplexFft.h"
#include "EvokedRecording.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel {
namespace {

constexpr std::int32_t kRate = 1000;
constexpr AverageWindow kWindow{-100.0, 200.0};

// One response alone, before the chain, filtered zero-phase by the chain's |H| at
// kRate: its largest deviation from its mean over the window's pre-trigger part,
// as the averages measure theirs.
AveragePeak TruthThroughTheMagnitude(const gen::EvokedPlan& evoked) {
  constexpr std::size_t kSize = 1 << 16;  // 65.5 s around the event, far beyond the chain's ringing
  constexpr std::ptrdiff_t kEventAt = kSize / 2;
  std::vector<double> re(kSize, 0.0), im(kSize, 0.0);
  for (std::size_t i = 0; i < kSize; ++i) {
    re[i] = gen::EvokedResponse(evoked, static_cast<double>(static_cast<std::ptrdiff_t>(i) - kEventAt));
  }
  ChainResponse chain;
  std::string error;
  EXPECT_TRUE(chain.Build(evoked.chain, kRate, error)) << error;
  const ComplexFft fft(kSize);
  fft.ForwardToScrambled(re.data(), im.data());
  for (std::size_t k = 0; k < kSize; ++k) {
    const std::size_t bin = std::min(k, kSize - k);
    const double gain = bin == 0 ? 0.0 : std::abs(chain.At(double(bin) * kRate / double(kSize)).chain);
    re[fft.BitReversed(k)] *= gain / double(kSize);
    im[fft.BitReversed(k)] *= gain / double(kSize);
  }
  fft.InverseFromScrambled(re.data(), im.data());
  std::vector<double> times, values;
  for (double ms = kWindow.fromMs; ms < kWindow.toMs; ms += 1.0) {
    times.push_back(ms);
    values.push_back(re[static_cast<std::size_t>(kEventAt + static_cast<std::ptrdiff_t>(ms))]);
  }
  return LargestDeviation(times, values);
}

struct PhaseCase {
  int preset;
};

class PhaseMethodTruth : public ::testing::TestWithParam<PhaseCase> {};

// The responses' part of an average of the recording at path: the average less the
// same average of twin, the same recording without responses (the generator's
// background is the same for the same seed, and the alignment is linear), so that
// the background does not blur the comparison.
AveragePeak ResponsesAlone(const std::string& path, const std::string& twin, const FilterSettings& settings,
                           const std::vector<std::uint32_t>& ticks, bool aligned, double& latencyOfTheWhole) {
  ChannelAverage with, without;
  std::string error;
  EXPECT_TRUE(AverageChannel(path, 0, settings, ticks, kWindow, with, error)) << error;
  EXPECT_TRUE(AverageChannel(twin, 0, settings, ticks, kWindow, without, error)) << error;
  latencyOfTheWhole = aligned ? with.alignedPeak.latencyMs : with.originalPeak.latencyMs;
  std::vector<double> difference;
  const std::vector<double>& a = aligned ? with.aligned : with.original;
  const std::vector<double>& b = aligned ? without.aligned : without.original;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) difference.push_back(a[i] - b[i]);
  return LargestDeviation(with.timeMs, difference);
}

TEST_P(PhaseMethodTruth, KeepsTheAmplitudeTheChainLeftAndTheTimingItTook) {
  FilterSettings chain;
  ASSERT_TRUE(ApplyPreset(GetParam().preset, chain));
  gen::RecordingPlan plan = EvokedRecordingPlan(chain);
  const gen::EvokedPlan evoked = *plan.evoked;
  testing::ScratchFolder folder;
  const std::string path = folder.Path("evoked.kdr");
  const std::string twin = folder.Path("background.kdr");
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, path, error)) << error;
  plan.evoked->amplitude = 0.0;
  ASSERT_TRUE(gen::WriteRecording(plan, twin, error)) << error;
  std::vector<std::uint32_t> ticks;
  ASSERT_TRUE(ReadTriggerTimes(path, {kEventBlockType, 1, 0}, ticks, error)) << error;
  ASSERT_GT(ticks.size(), 200u);

  const AveragePeak truth = TruthThroughTheMagnitude(evoked);
  EXPECT_EQ(truth.latencyMs, kLatencyMs);
  FilterSettings phase = chain;
  phase.method = AlignmentMethod::Phase;
  double phaseLatency = 0.0, reverseLatency = 0.0, recordedLatency = 0.0;
  const AveragePeak byPhase = ResponsesAlone(path, twin, phase, ticks, true, phaseLatency);
  const AveragePeak byReverse = ResponsesAlone(path, twin, chain, ticks, true, reverseLatency);
  const AveragePeak recorded = ResponsesAlone(path, twin, chain, ticks, false, recordedLatency);
  const double phaseError = byPhase.deviation / truth.deviation - 1.0;
  const double reverseError = byReverse.deviation / truth.deviation - 1.0;
  std::printf("preset %d: truth through |H| %.1f at %+.0f ms; phase %.1f (%+.2f%%), peak of the whole average at %+.0f ms; "
              "reverse %.1f (%+.2f%%) at %+.0f ms; recorded %.1f (%+.2f%%) at %+.0f ms\n",
              GetParam().preset, truth.deviation, truth.latencyMs, byPhase.deviation, 100.0 * phaseError, phaseLatency,
              byReverse.deviation, 100.0 * reverseError, reverseLatency, recorded.deviation,
              100.0 * (recorded.deviation / truth.deviation - 1.0), recordedLatency);
  EXPECT_LE(std::fabs(phaseLatency - kLatencyMs), 1.0);
  EXPECT_LE(std::fabs(byPhase.latencyMs - kLatencyMs), 1.0);
  EXPECT_LE(std::fabs(phaseError), 0.01);
  // The default applies |H| once more: smaller than the phase method's, further from the truth.
  EXPECT_LT(std::fabs(byReverse.deviation), std::fabs(byPhase.deviation));
  EXPECT_GT(std::fabs(reverseError), std::fabs(phaseError));
}

INSTANTIATE_TEST_SUITE_P(Presets, PhaseMethodTruth, ::testing::Values(PhaseCase{0}, PhaseCase{2}, PhaseCase{6}),
                         [](const auto& tested) { return "Preset" + std::to_string(tested.param.preset); });

}  // namespace
}  // namespace zentrel
