// Several channels aligned side by side a chunk at a time, as the streaming pass
// feeds them to the sweep, give each channel the samples the step-by-step path
// gives it: for channels of different lengths and shapes (runs of equal samples at
// the end, the start and across chunk borders, long zero stretches), any chunking,
// one to 32 channels per call (every lane count the sweep picks), and several
// chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "KdrTestSupport.h"
#include "filters/FilterIPP.h"
#include "filters/MessageSink.h"
#include "filters/sweep/SweepChunks.h"

namespace zentrel::test {
namespace {

class NoMessages : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { ADD_FAILURE() << text; }
};

FilterIPP Chain(FilterSettings settings) {
  settings.slowRate = 1000;
  settings.oversampling = 2;
  FilterIPP chain;
  NoMessages messages;
  EXPECT_EQ(chain.Configure(settings, messages), 0);
  return chain;
}

std::vector<std::int16_t> StepByStep(const FilterIPP& chain, std::vector<std::int16_t> x) {
  const auto n = static_cast<std::uint32_t>(x.size());
  std::vector<double> a(2 * x.size()), b(2 * x.size());
  FilterIPP::Oversample(x.data(), a.data(), 2, n);
  chain.ApplyReverse(a.data(), b.data(), static_cast<std::int32_t>(2 * n - 1));
  FilterIPP::Decimate(b.data(), x.data(), 2, n);
  return x;
}

// Channel shapes: data, runs of one value in the middle, at the end (where the
// sweep starts) and at the start, long zero stretches.
std::vector<std::int16_t> Shape(int kind, std::size_t n, int seed) {
  std::vector<std::int16_t> x = TestSignal(n, seed);
  const auto fill = [&](std::size_t from, std::size_t to, std::int16_t v) {
    std::fill(x.begin() + static_cast<std::ptrdiff_t>(std::min(from, n)),
              x.begin() + static_cast<std::ptrdiff_t>(std::min(to, n)), v);
  };
  switch (kind % 6) {
    case 0: break;
    case 1: fill(n / 3, n / 3 + 3000, 0); break;
    case 2: fill(n - std::min<std::size_t>(n, 2000), n, -1234); break;
    case 3: fill(0, 2500, 777); break;
    case 4: fill(n / 4, 3 * n / 4, 0); break;
    case 5: fill(0, n, 0); break;
  }
  return x;
}

TEST(SweepChunks, ChunksSideBySideMatchTheStepByStepPath) {
  FilterSettings every;
  every.separatorEnabled = true;
  every.separatorType = FilterType::Elliptic;
  every.separatorPoles = 6;
  every.separatorFreq = 250.0;
  every.headstageCoupling = HeadstageCoupling::VlsiAC;
  every.breakoutBoard = true;
  FilterSettings onePoles;
  onePoles.highpassPoles = 1;
  onePoles.lowpassPoles = 1;
  std::mt19937 random(12345);
  for (const FilterSettings& settings : {FilterSettings{}, every, onePoles}) {
    const FilterIPP chain = Chain(settings);
    const SweepStages stages = SweepStages::FromChain(chain);
    ASSERT_TRUE(stages.usable);
    for (int lanes = 1; lanes <= static_cast<int>(kSweepLanes); ++lanes) {
      SCOPED_TRACE("lanes " + std::to_string(lanes));
      std::vector<std::vector<std::int16_t>> channels, expected, got;
      for (int l = 0; l < lanes; ++l) {
        const std::size_t n = 1 + random() % 9000;
        channels.push_back(Shape(l + lanes, n, l * 31 + lanes));
        expected.push_back(StepByStep(chain, channels.back()));
        got.push_back(channels.back());
      }
      // Each channel goes backwards in chunks of its own random sizes; a call takes
      // the next chunk of every channel not yet done.
      std::vector<SweepChannel> sweeps;
      std::vector<std::size_t> left(static_cast<std::size_t>(lanes));
      for (int l = 0; l < lanes; ++l) {
        const auto i = static_cast<std::size_t>(l);
        sweeps.emplace_back(static_cast<std::uint32_t>(got[i].size()));
        left[i] = got[i].size();
      }
      for (;;) {
        std::vector<SweepChunk> call;
        for (std::size_t l = 0; l < left.size(); ++l) {
          if (left[l] == 0) continue;
          const std::size_t count = std::min<std::size_t>(left[l], 1 + random() % 3000);
          const std::size_t start = left[l] - count;
          call.push_back({&sweeps[l], got[l].data() + start, got[l].data() + start,
                          static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(count)});
          left[l] = start;
        }
        if (call.empty()) break;
        ASSERT_TRUE(SweepChunks(stages, call));
      }
      for (int l = 0; l < lanes; ++l) {
        const auto i = static_cast<std::size_t>(l);
        EXPECT_EQ(got[i], expected[i]) << "channel " << l << " of " << got[i].size() << " samples";
      }
    }
  }
}

}  // namespace
}  // namespace zentrel::test
