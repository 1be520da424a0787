// The backward sweep against the step-by-step path (Oversample, ApplyReverse and
// Decimate into fresh arrays): every aligned sample equal, for every kind of chain,
// channel lengths, chunkings, lane groupings, extreme inputs and long zero runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "filters/PreampPresets.h"
#include "filters/sweep/ExactProduct.h"
#include "filters/FilterIPP.h"
#include "tests/filters/ReverseSweep.h"
#include "filters/sweep/SweepFade.h"
#include "filters/sweep/SweepKernel.h"
#include "filters/sweep/SweepRun.h"
#include "tests/filters/ChainTestSupport.h"
#include "tools/kdrgen/FieldPotential.h"
#include "tools/kdrgen/Random.h"

namespace zentrel {
namespace {

using Samples = std::vector<std::int16_t>;

// saturated, when given, tells whether a mean fell outside the 16-bit range.
Samples StepByStep(const FilterIPP& chain, const Samples& x, bool* saturated = nullptr) {
  const std::size_t n = x.size();
  if (n == 0) return {};
  std::vector<double> a(2 * n);
  std::vector<double> b(2 * n);
  FilterIPP::Oversample(x.data(), a.data(), 2, static_cast<std::uint32_t>(n));
  chain.ApplyReverse(a.data(), b.data(), static_cast<std::int32_t>(2 * n - 1));
  Samples y(n);
  FilterIPP::Decimate(b.data(), y.data(), 2, static_cast<std::uint32_t>(n));
  if (saturated != nullptr) {
    *saturated = false;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const double mean = (b[2 * k] + b[2 * k + 1]) * 0.5;
      *saturated = *saturated || mean > 32767.5 || mean < -32768.5;
    }
  }
  return y;
}

// Every channel of work aligned in place in one call (an empty channel passes no
// samples).
bool AlignAllInPlace(const FilterIPP& chain, std::vector<Samples>& work, const SweepOptions& options = {}) {
  std::vector<std::int16_t*> pointers;
  std::vector<std::uint32_t> lengths;
  for (Samples& w : work) {
    pointers.push_back(w.empty() ? nullptr : w.data());
    lengths.push_back(static_cast<std::uint32_t>(w.size()));
  }
  return AlignChannelsInPlace(chain, pointers, lengths, options);
}

// The whole channel in one chunk, into a separate output.
Samples Swept(const FilterIPP& chain, const Samples& x, const SweepOptions& options = {}) {
  const auto n = static_cast<std::uint32_t>(x.size());
  Samples y(x.size(), 12345);
  ReverseSweep sweep(chain, n, options);
  EXPECT_TRUE(sweep.Process(x.data(), y.data(), 0, n));
  EXPECT_EQ(sweep.Remaining(), 0u);
  return y;
}

// The channel fed backwards in chunks of the given sizes (the last size repeats),
// in place.
Samples SweptInChunks(const FilterIPP& chain, Samples x, const std::vector<std::uint32_t>& sizes,
                      const SweepOptions& options = {}) {
  const auto n = static_cast<std::uint32_t>(x.size());
  ReverseSweep sweep(chain, n, options);
  std::size_t call = 0;
  while (sweep.Remaining() > 0) {
    const std::uint32_t size = sizes[std::min(call++, sizes.size() - 1)];
    const std::uint32_t count = std::min(size, sweep.Remaining());
    const std::uint32_t start = sweep.Remaining() - count;
    EXPECT_TRUE(sweep.Process(x.data() + start, x.data() + start, start, count));
  }
  return x;
}

struct ChainCase {
  std::string name;
  std::function<void(FilterSettings&)> edit;
  std::int32_t rate = 1000;
};

FilterIPP Configured(const ChainCase& c) {
  FilterSettings s;
  c.edit(s);
  s.slowRate = c.rate;
  s.oversampling = 2;
  FilterIPP chain;
  testing::RecordingSink sink;
  EXPECT_EQ(chain.Configure(s, sink), 0) << c.name;
  return chain;
}

void AllStages(FilterSettings& s) {
  s.lowpassType = FilterType::Bessel;
  s.lowpassPoles = 4;
  s.lowpassFreq = 300.0;
  s.separatorEnabled = true;
  s.separatorType = FilterType::Elliptic;
  s.separatorPoles = 12;
  s.separatorFreq = 150.0;
  s.headstageCoupling = HeadstageCoupling::VlsiAC;
  s.breakoutBoard = true;
  s.highpassType = FilterType::Butterworth;
  s.highpassPoles = 2;
  s.highpassFreq = 1.5;
}

void NoStages(FilterSettings& s) {
  s.lowpassType = FilterType::None;
  s.highpassType = FilterType::None;
  s.separatorEnabled = false;
  s.headstageCoupling = HeadstageCoupling::DC;
  s.breakoutBoard = false;
}

std::vector<ChainCase> EveryChain() {
  std::vector<ChainCase> cases;
  cases.push_back({"defaults", [](FilterSettings&) {}});
  cases.push_back({"defaults at 2000 Hz", [](FilterSettings&) {}, 2000});
  for (int p = 0; p < kPreampPresetCount; ++p) {
    cases.push_back({"preset " + std::to_string(p), [p](FilterSettings& s) { ApplyPreset(p, s); }});
  }
  cases.push_back({"preset 9 at 250 Hz", [](FilterSettings& s) { ApplyPreset(9, s); }, 250});
  cases.push_back({"one-pole lowpass and highpass", [](FilterSettings& s) {
                     s.lowpassPoles = 1;
                     s.lowpassFreq = 120.0;
                     s.highpassPoles = 1;
                     s.highpassFreq = 2.0;
                   }});
  const FilterType types[] = {FilterType::Elliptic, FilterType::Bessel, FilterType::Butterworth};
  for (FilterType type : types) {
    for (int poles : {1, 2, 4, 6, 8, 10, 12}) {
      cases.push_back({"separator type " + std::to_string(static_cast<int>(type)) + ", " +
                           std::to_string(poles) + " poles",
                       [type, poles](FilterSettings& s) {
                         s.separatorEnabled = true;
                         s.separatorType = type;
                         s.separatorPoles = poles;
                         s.separatorFreq = 180.0;
                       }});
    }
  }
  cases.push_back({"standard AC headstage",
                   [](FilterSettings& s) { s.headstageCoupling = HeadstageCoupling::StandardAC; }});
  cases.push_back({"VLSI AC headstage only", [](FilterSettings& s) {
                     NoStages(s);
                     s.headstageCoupling = HeadstageCoupling::VlsiAC;
                   }});
  cases.push_back({"breakout board", [](FilterSettings& s) { s.breakoutBoard = true; }});
  cases.push_back({"elliptic 4-pole highpass", [](FilterSettings& s) {
                     s.highpassType = FilterType::Elliptic;
                     s.highpassPoles = 4;
                     s.highpassFreq = 5.0;
                   }});
  cases.push_back({"every stage", AllStages});
  cases.push_back({"every stage at 2000 Hz", AllStages, 2000});
  cases.push_back({"no stage", NoStages});
  return cases;
}

// Chains that differ in kind; for the tests that multiply their cases.
std::vector<ChainCase> SomeChains() {
  return {{"defaults", [](FilterSettings&) {}},
          {"preset 3", [](FilterSettings& s) { ApplyPreset(3, s); }},
          {"every stage", AllStages},
          {"no stage", NoStages}};
}

Samples FieldPotential(std::size_t n, std::uint64_t stream, double rate = 1000.0) {
  Samples x(n);
  gen::FieldPotential source(rate, 20240611, stream);
  source.Generate(x);
  return x;
}

void ExpectSame(const Samples& actual, const Samples& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin());
  EXPECT_TRUE(diff.first == actual.end())
      << what << ": first difference at sample " << (diff.first - actual.begin()) << " of "
      << actual.size() << ", " << *diff.first << " instead of " << *diff.second;
}

TEST(ReverseSweep, EqualsStepByStepForEveryChainAndLength) {
  for (const ChainCase& c : EveryChain()) {
    const FilterIPP chain = Configured(c);
    std::uint64_t stream = 0;
    for (std::size_t n : {1, 2, 3, 4, 5, 16, 17, 255, 256, 257, 258, 1001, 6000}) {
      const Samples x = FieldPotential(n, ++stream, c.rate);
      const Samples expected = StepByStep(chain, x);
      const std::string what = c.name + ", length " + std::to_string(n);
      ExpectSame(Swept(chain, x), expected, what);
      Samples inPlace = x;
      std::int16_t* channel = inPlace.data();
      const auto length = static_cast<std::uint32_t>(n);
      ASSERT_TRUE(AlignChannelsInPlace(chain, {&channel, 1}, {&length, 1}));
      ExpectSame(inPlace, expected, what + ", aligned in place");
    }
  }
}

TEST(ReverseSweep, ChunksOfAnySizeGiveTheWholeChannelsResult) {
  gen::Random random(7);
  for (const ChainCase& c : SomeChains()) {
    const FilterIPP chain = Configured(c);
    for (std::size_t n : {1, 2, 3, 2501}) {
      const Samples x = FieldPotential(n, n);
      const Samples expected = StepByStep(chain, x);
      std::vector<std::uint32_t> randomSplit;
      for (int i = 0; i < 200; ++i) {
        randomSplit.push_back(static_cast<std::uint32_t>(random.Between(0, 300)));
      }
      randomSplit.push_back(1);
      const std::vector<std::vector<std::uint32_t>> chunkings = {
          {1}, {2}, {7}, {256}, {257}, {5000}, {1, 1000, 0, 3}, randomSplit};
      for (const auto& sizes : chunkings) {
        ExpectSame(SweptInChunks(chain, x, sizes), expected,
                   c.name + ", length " + std::to_string(n) + ", chunks from " +
                       std::to_string(sizes[0]));
      }
    }
  }
}

// Channels of different lengths share the vector lanes; a lane that finishes its
// channel takes the next one (the longest first, then beyond 128 channels in the
// order given), so each channel meets others at different points.
TEST(AlignChannelsInPlace, InterleavedChannelsEqualEachChannelAlone) {
  gen::Random random(11);
  for (const ChainCase& c : SomeChains()) {
    const FilterIPP chain = Configured(c);
    for (std::size_t count : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 30, 131}) {
      std::vector<Samples> channels;
      for (std::size_t j = 0; j < count; ++j) {
        const std::size_t n = j % 5 == 0   ? static_cast<std::size_t>(random.Between(0, 3))
                              : j % 5 == 1 ? 300
                                           : static_cast<std::size_t>(random.Between(4, 4000));
        Samples x = FieldPotential(n, 100 * count + j);
        // Some channels hold a run of equal samples, some of them zero.
        if (j % 3 == 2 && n > 100) std::fill(x.begin() + 20, x.begin() + 90, j % 2 ? 0 : -700);
        channels.push_back(x);
      }
      std::vector<Samples> work = channels;
      ASSERT_TRUE(AlignAllInPlace(chain, work));
      for (std::size_t j = 0; j < count; ++j) {
        ExpectSame(work[j], StepByStep(chain, channels[j]),
                   c.name + ", " + std::to_string(count) + " channels, channel " +
                       std::to_string(j));
      }
    }
  }
}

// Full-scale steps and squares overshoot through the elliptic separator and the
// highpass stages, so the means leave the 16-bit range and saturate.
TEST(ReverseSweep, ExtremeInputsSaturateAsDecimateDoes) {
  std::vector<Samples> inputs;
  for (int period : {1, 2, 3, 7, 50, 400}) {
    Samples x(3000);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = (i / static_cast<std::size_t>(period)) % 2 ? std::int16_t{32767} : std::int16_t{-32768};
    }
    inputs.push_back(x);
  }
  Samples steps(3000, 32767);
  std::fill(steps.begin() + 1000, steps.begin() + 2000, std::int16_t{-32768});
  inputs.push_back(steps);
  Samples impulses(3000, 0);
  for (std::size_t i = 0; i < impulses.size(); i += 301) impulses[i] = i % 2 ? 32767 : -32768;
  inputs.push_back(impulses);
  inputs.push_back(Samples(700, -32768));
  inputs.push_back(Samples(700, 32767));

  bool sawSaturation = false;
  for (const ChainCase& c : SomeChains()) {
    const FilterIPP chain = Configured(c);
    std::vector<Samples> work = inputs;
    ASSERT_TRUE(AlignAllInPlace(chain, work));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      bool saturated = false;
      const Samples expected = StepByStep(chain, inputs[i], &saturated);
      sawSaturation = sawSaturation || saturated;
      const std::string what = c.name + ", input " + std::to_string(i);
      ExpectSame(Swept(chain, inputs[i]), expected, what);
      ExpectSame(work[i], expected, what + ", interleaved");
    }
  }
  EXPECT_TRUE(sawSaturation) << "the inputs no longer drive the chain beyond the 16-bit range";
}

// Zero-filled gaps: the states decay into subnormal numbers and settle; the sweep
// passes the rest of the run over and must still give the step-by-step result.
// Two sines that leave the default chain's lowpass sections in a cycle of three
// steps during a following zero run (see SweepRun's test).
double TwoSines(std::size_t i) {
  const double t = static_cast<double>(i);
  return 8000.0 * std::sin(0.003 * t) + 3000.0 * std::sin(0.1 * t);
}

// zeros, then count samples of TwoSines backwards, then 1000: the sweep meets 1000,
// the sines in order and then the zeros.
Samples ZerosAfterTwoSines(std::size_t zeros, std::size_t count) {
  Samples x(zeros, 0);
  for (std::size_t i = count; i-- > 0;) x.push_back(static_cast<std::int16_t>(TwoSines(i)));
  x.push_back(1000);
  return x;
}

// Runs body with the options that make the sweep take zero gaps every way:
// through its scalar run path (as where subnormal numbers are slow), in the vector
// kernel (as where they are not), and in the kernel with every faded gap worked
// out in full at its end or when its watch fails, as where the bounds are not
// enough. All must give the step-by-step samples.
template <class Body>
void ForBothGapPaths(Body body) {
  struct Path {
    const char* name;
    SweepOptions options;
  };
  const Path paths[] = {
      {"zero gaps through the run path", {SubnormalChoice::Slow, false}},
      {"zero gaps in the kernel", {SubnormalChoice::Fast, false}},
      {"zero gaps in the kernel, faded stages worked out in full", {SubnormalChoice::Fast, true}}};
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    body(path.options);
  }
}

TEST(ReverseSweep, LongZeroRunsGiveTheStepByStepResult) {
  ForBothGapPaths([&](const SweepOptions& options) {
    struct Case {
      ChainCase chain;
      std::size_t gap;
      bool cycling;  // the gap follows TwoSines
    };
    const Case cases[] = {
        {{"defaults", [](FilterSettings&) {}}, 400000, false},
        {{"defaults, a cycle in the gap", [](FilterSettings&) {}}, 400000, true},
        {{"preset 9 at 2000 Hz", [](FilterSettings& s) { ApplyPreset(9, s); }, 2000}, 10000000,
         false},
        {{"preset 3", [](FilterSettings& s) { ApplyPreset(3, s); }}, 400000, false},
        {{"every stage at 250 Hz",
          [](FilterSettings& s) {
            AllStages(s);
            s.lowpassFreq = 100.0;
            s.separatorFreq = 60.0;
          },
          250},
         60000, false},
        {{"no stage", NoStages}, 100000, false},
    };
    for (const Case& c : cases) {
      const FilterIPP chain = Configured(c.chain);
      Samples x;
      if (c.cycling) {
        x = ZerosAfterTwoSines(c.gap, 10240);
      } else {
        // Signal, gap, signal, and a gap at the end, where the reverse pass starts.
        x = FieldPotential(3000, 1);
        x.resize(x.size() + c.gap, 0);
        const Samples more = FieldPotential(3000, 2);
        x.insert(x.end(), more.begin(), more.end());
        x.resize(x.size() + c.gap / 4, 0);
      }
      const Samples expected = StepByStep(chain, x);
      ExpectSame(Swept(chain, x, options), expected, c.chain.name);
      ExpectSame(SweptInChunks(chain, x, {4096, 1, 77777}, options), expected, c.chain.name + ", chunks");
      ExpectSame(SweptInChunks(chain, x, {1000, 1, 2, 3, 5, 7, 11, 13}, options), expected,
                 c.chain.name + ", small chunks");

      // The same channel interleaved with short ordinary ones.
      std::vector<Samples> work = {x, FieldPotential(5000, 3), FieldPotential(9000, 4)};
      const std::vector<Samples> inputs = work;
      ASSERT_TRUE(AlignAllInPlace(chain, work, options));
      ExpectSame(work[0], expected, c.chain.name + ", interleaved");
      for (std::size_t j = 1; j < work.size(); ++j) {
        ExpectSame(work[j], StepByStep(chain, inputs[j]), c.chain.name + ", neighbour");
      }
    }
  });
}

// Blocks of signal with zero gaps between them, as recordings with pauses have:
// gaps too short for the states to sink into subnormal numbers, gaps in which the
// lowpass sections fade or settle into their cycle until the next block, gaps
// that end within a kernel call, across chunk boundaries, with the sweep writing
// over its input, and channels side by side whose fades watch different stages.
TEST(ReverseSweep, GapsBetweenBlocksGiveTheStepByStepResult) {
  const ChainCase chains[] = {
      {"defaults", [](FilterSettings&) {}},
      {"preset 3", [](FilterSettings& s) { ApplyPreset(3, s); }},
      {"every stage at 250 Hz",
       [](FilterSettings& s) {
         AllStages(s);
         s.lowpassFreq = 100.0;
         s.separatorFreq = 60.0;
       },
       250},
  };
  const auto check = [&](const SweepOptions& options) {
    for (const ChainCase& c : chains) {
      const FilterIPP chain = Configured(c);
      gen::Random random(31);
      std::vector<Samples> channels;
      for (std::uint64_t j = 0; j < 6; ++j) {
        Samples x;
        while (x.size() < 120000) {
          const Samples block = FieldPotential(static_cast<std::size_t>(random.Between(200, 3000)),
                                               10 * j + x.size(), static_cast<double>(c.rate));
          x.insert(x.end(), block.begin(), block.end());
          const std::size_t gaps[] = {100, 700, 2600, 5000, 9000, 17000};
          x.resize(x.size() + gaps[random.Between(0, 5)] + static_cast<std::size_t>(random.Between(0, 300)), 0);
        }
        channels.push_back(x);
      }
      std::vector<Samples> expected;
      for (const Samples& x : channels) expected.push_back(StepByStep(chain, x));
      for (std::size_t j = 0; j < 2; ++j) {
        ExpectSame(Swept(chain, channels[j], options), expected[j], c.name + ", channel " + std::to_string(j));
        ExpectSame(SweptInChunks(chain, channels[j], {5000, 77777, 3333}, options), expected[j],
                   c.name + ", chunks, channel " + std::to_string(j));
      }
      std::vector<Samples> work = channels;
      ASSERT_TRUE(AlignAllInPlace(chain, work, options));
      for (std::size_t j = 0; j < work.size(); ++j) {
        ExpectSame(work[j], expected[j], c.name + ", side by side, channel " + std::to_string(j));
      }
    }
  };
  ForBothGapPaths(check);
}

#if defined(ZENTREL_SWEEP_WIDE_UNITS)
// The kernel's AVX2 and AVX-512 builds against the portable one, where the
// processor has them: the same aligned samples and the same states, bit for bit.
template <int L>
void ExpectWideUnitsMatch(const SweepStages& stages, const std::string& name) {
  constexpr std::size_t kSteps = 3000;
  Samples in(kSteps * L);
  gen::Random random(L);
  for (int l = 0; l < L; ++l) {
    const Samples x = FieldPotential(kSteps, static_cast<std::uint64_t>(l));
    for (std::size_t t = 0; t < kSteps; ++t) {
      // Some lanes full-scale noise, some field potentials with zero stretches.
      in[t * L + l] = l % 3 == 0   ? static_cast<std::int16_t>(random.Between(-32768, 32767))
                      : t % 700 < 300 ? std::int16_t{0}
                                      : x[t];
    }
  }
  SweepLanes<L> start;
  for (int l = 0; l < L; ++l) StartSweep(stages, static_cast<std::int16_t>(100 * l), LaneOf(start, l));
  // The last stage's outputs watched: against a floor of 0 in even lanes (always
  // held) and in odd ones against floors their outputs fall below as they cross zero.
  const bool watched = stages.count > 0;
  if (watched) start.watch.stages = 1U << (stages.count - 1);
  for (int l = 0; l < L && watched; ++l) {
    start.watch.floor[(stages.count - 1) * L + l] = l % 2 == 0 ? 0.0 : 0.5 * (l + 1);
    start.watch.held[l] = -1;
  }
  SweepLanes<L> portable = start;
  Samples expected(in.size());
  SweepStepsPortable<L>(stages, portable, in.data(), expected.data(), kSteps);
  if (watched) {
    bool someFailed = false;
    for (int l = 0; l < L; ++l) {
      if (l % 2 == 0) {
        EXPECT_EQ(portable.watch.held[l], -1) << name << ", lane " << l;
      }
      someFailed = someFailed || portable.watch.held[l] == 0;
    }
    EXPECT_TRUE(someFailed) << name << ": no output fell below its floor";
  }
  struct Unit {
    const char* name;
    bool present;
    void (*run)(const SweepStages&, SweepLanes<L>&, const std::int16_t*, std::int16_t*, std::size_t);
  };
  const Unit units[] = {{"AVX-512", SweepHasAvx512(), SweepStepsAvx512},
                        {"AVX2", SweepHasAvx2(), SweepStepsAvx2}};
  for (const Unit& unit : units) {
    if (!unit.present) continue;
    SweepLanes<L> wide = start;
    Samples out(in.size());
    unit.run(stages, wide, in.data(), out.data(), kSteps);
    ExpectSame(out, expected, name + ", " + unit.name + ", " + std::to_string(L) + " lanes");
    const bool sameStates = std::memcmp(wide.next, portable.next, sizeof wide.next) == 0 &&
                            std::memcmp(wide.s1, portable.s1, sizeof wide.s1) == 0 &&
                            std::memcmp(wide.s2, portable.s2, sizeof wide.s2) == 0;
    EXPECT_TRUE(sameStates) << name << ", " << unit.name;
    EXPECT_EQ(std::memcmp(wide.watch.held, portable.watch.held, sizeof wide.watch.held), 0) << name << ", " << unit.name;
  }
}

TEST(SweepSteps, WideVectorUnitsGiveThePortableBits) {
  for (const ChainCase& c : SomeChains()) {
    const SweepStages stages = SweepStages::FromChain(Configured(c));
    ExpectWideUnitsMatch<4>(stages, c.name);
    ExpectWideUnitsMatch<8>(stages, c.name);
    ExpectWideUnitsMatch<16>(stages, c.name);
    ExpectWideUnitsMatch<32>(stages, c.name);
  }
}
#endif

// The lanes' rounding against Decimate's, on the means where rounding is delicate.
TEST(ReverseSweep, RoundingOfTheMeansEqualsDecimate) {
  std::vector<double> means = {0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               1e300,
                               -1e300};
  for (double k = -32770.0; k <= 32770.0; k += 1.0) {
    for (double m : {k, k + 0.5, k + 0.25}) {
      means.push_back(m);
      means.push_back(std::nextafter(m, -1e9));
      means.push_back(std::nextafter(m, 1e9));
    }
  }
  for (double m : {0.49999999999999994, -0.49999999999999994, 2.4999999999999996, -2.5000000000000004}) {
    means.push_back(m);
  }
  using V = SweepVectors<2>::V;
  for (double m : means) {
    // Decimate averages f[0] and f[1]; the single sample is made from f[0] alone.
    const double f[2] = {m, 0.0};
    std::int16_t expected[1];
    FilterIPP::Decimate(f, expected, 2, 1);
    const V v = {m, -m};
    const auto got = RoundToSamples<2>(v);
    std::int16_t negated[1];
    const double g[2] = {-m, 0.0};
    FilterIPP::Decimate(g, negated, 2, 1);
    EXPECT_EQ(got[0], expected[0]) << "mean " << m;
    EXPECT_EQ(got[1], negated[0]) << "mean " << -m;
  }
}

// A zero run after a signal, swept the way the drivers do it: the signal through
// the kernel, the zeros through SweepRun. The run must end in a repetition of the
// expected length, and the samples must be the step-by-step path's.
TEST(SweepRun, ZeroRunsSettleIntoFixedPointsAndCycles) {
  struct Case {
    std::string name;
    std::function<double(std::size_t)> signal;
    bool longerCycle;  // a stage ends in a cycle of more than one step
  };
  const Case cases[] = {
      {"slow sine", [](std::size_t i) { return 10000.0 * std::sin(0.01 * static_cast<double>(i)); },
       false},
      {"two sines", TwoSines, true},
  };
  FilterSettings s;
  s.slowRate = 1000;
  s.oversampling = 2;
  FilterIPP chain;
  testing::RecordingSink sink;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  const SweepStages stages = SweepStages::FromChain(chain);
  constexpr std::size_t kSignal = 10240;
  constexpr std::size_t kZeros = 400000;
  for (const Case& c : cases) {
    // The sweep meets the last sample first: the channel is zeros, then the
    // signal backwards, then one sample of 1000.
    Samples x(kZeros, 0);
    for (std::size_t i = kSignal; i-- > 0;) x.push_back(static_cast<std::int16_t>(c.signal(i)));
    x.push_back(1000);
    const Samples expected = StepByStep(chain, x);

    Samples y(x.size(), 12345);
    SweepLanes<1> lane;
    y.back() = StartSweep(stages, x.back(), LaneOf(lane, 0));
    Samples in(kSignal);
    Samples out(kSignal);
    for (std::size_t t = 0; t < kSignal; ++t) in[t] = x[x.size() - 2 - t];
    SweepSteps<1>(stages, lane, in.data(), out.data(), kSignal);
    for (std::size_t t = 0; t < kSignal; ++t) y[x.size() - 2 - t] = out[t];
    SweepRunContext run;
    run.Reset();
    SweepRun(stages, LaneOf(lane, 0), run, 0, y.data() + (kZeros - 1), kZeros);
    ExpectSame(y, expected, c.name);
    EXPECT_TRUE(run.settled) << c.name;
    EXPECT_EQ(run.cycle > 1, c.longerCycle) << c.name << ": cycle of " << run.cycle;
  }
}

// The every-stage chain at 100 Hz keeps cycling among subnormal numbers in a
// zero run; its gaps are passed over on bounds.
void EveryStageAt100Hz(FilterSettings& s) {
  AllStages(s);
  s.lowpassFreq = 40.0;
  s.separatorFreq = 25.0;
}

// A lane swept through a signal into a zero run twice: once computing every step,
// once passing the run over. After the sample that follows the run, states,
// look-ahead and sample must be the same to the bit, whether the bounds let the
// passed-over lane work them out (as they do) or force the gap to be computed
// again (when they are made useless).
TEST(SweepSkip, TheSampleAfterAPassedOverGapSeesWhatTheFullComputationSees) {
  const FilterIPP chain = Configured({"every stage at 100 Hz", EveryStageAt100Hz, 100});
  const SweepStages stages = SweepStages::FromChain(chain);
  constexpr std::size_t kSignal = 3000;
  constexpr std::size_t kZeros = 500000;
  const Samples signal = FieldPotential(kSignal, 9, 100.0);
  for (bool uselessBounds : {false, true}) {
    SweepLanes<2> lanes;  // lane 0 computes every step, lane 1 passes the gap over
    for (int l = 0; l < 2; ++l) StartSweep(stages, 321, LaneOf(lanes, l));
    Samples in(2 * kSignal);
    Samples out(2 * kSignal);
    for (std::size_t t = 0; t < kSignal; ++t) in[2 * t] = in[2 * t + 1] = signal[t];
    SweepSteps<2>(stages, lanes, in.data(), out.data(), kSignal);

    Samples full(kZeros, 1);
    Samples passed(kZeros, 1);
    SweepRunContext fullRun;
    fullRun.Reset();
    SweepRun(stages, LaneOf(lanes, 0), fullRun, 0, full.data() + (kZeros - 1), kZeros);
    SweepRunContext passedRun;
    passedRun.Reset();
    passedRun.allowSkip = true;
    // In two pieces, as when a gap spans chunks.
    SweepRun(stages, LaneOf(lanes, 1), passedRun, 0, passed.data() + (kZeros - 1), kZeros / 2);
    SweepRun(stages, LaneOf(lanes, 1), passedRun, 0, passed.data() + (kZeros / 2 - 1), kZeros / 2);
    ASSERT_TRUE(passedRun.skip.active) << "the gap was not passed over";
    EXPECT_EQ(passed, full);
    if (uselessBounds) {
      for (std::size_t k = 0; k < stages.count; ++k) passedRun.skip.bound1[k] = 0x1p44;
    }

    const std::int16_t after = 1234;
    std::int16_t fullSample = 0;
    fullRun.Reset();
    SweepRun(stages, LaneOf(lanes, 0), fullRun, after, &fullSample, 1);
    const std::int16_t passedSample = FinishSkip(stages, LaneOf(lanes, 1), passedRun.skip, after);
    EXPECT_FALSE(passedRun.skip.active);
    EXPECT_EQ(passedSample, fullSample);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(lanes.next[1]), std::bit_cast<std::uint64_t>(lanes.next[0]));
    for (std::size_t k = 0; k < stages.count; ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(lanes.s1[k * 2 + 1]),
                std::bit_cast<std::uint64_t>(lanes.s1[k * 2]))
          << "stage " << k << (uselessBounds ? ", recomputed" : "");
      EXPECT_EQ(std::bit_cast<std::uint64_t>(lanes.s2[k * 2 + 1]),
                std::bit_cast<std::uint64_t>(lanes.s2[k * 2]))
          << "stage " << k << (uselessBounds ? ", recomputed" : "");
    }
  }
}

// A channel fed in two chunks, the first ending inside a gap: by then the
// lowpass stages have faded (the highpass section, far larger, is watched), the
// channel carries the fade into the next chunk, and the sample after the gap comes
// out of the bounds or from the faded stages worked out in full, all as the
// step-by-step path has it. Where a one-pole highpass follows, nothing fades: its
// last input could never be watched, and the fade would always end in the full
// work-out.
TEST(SweepFade, TheLowpassStagesFadeInAGapAndTheChannelCarriesTheFade) {
  struct Case {
    ChainCase chain;
    std::size_t faded;  // stages faded 3000 samples into the gap
  };
  const Case cases[] = {
      {{"defaults", [](FilterSettings&) {}}, 2},
      {{"one-pole lowpass", [](FilterSettings& s) { s.lowpassPoles = 1; }}, 1},
      {{"AC headstage", [](FilterSettings& s) { s.headstageCoupling = HeadstageCoupling::StandardAC; }}, 0},
  };
  for (const Case& c : cases) {
    const FilterIPP chain = Configured(c.chain);
    const SweepStages stages = SweepStages::FromChain(chain);
    constexpr std::size_t kGap = 6000;
    Samples x = FieldPotential(2000, 5);
    x.resize(x.size() + kGap, 0);
    const Samples tail = FieldPotential(3000, 6);
    x.insert(x.end(), tail.begin(), tail.end());
    const Samples expected = StepByStep(chain, x);
    for (bool fallBack : {false, true}) {
      const std::string what = c.chain.name + (fallBack ? ", worked out in full" : ", on bounds");
      const SweepOptions options{SubnormalChoice::Measured, fallBack};
      const auto n = static_cast<std::uint32_t>(x.size());
      SweepChannel channel(n);
      Samples y(x.size(), 12345);
      // The tail and 3000 samples of the gap, then the rest.
      const std::uint32_t split = n - static_cast<std::uint32_t>(tail.size()) - 3000;
      const SweepChunk first{&channel, x.data() + split, y.data() + split, split, n - split};
      ASSERT_TRUE(SweepChunks(stages, {&first, 1}, options)) << what;
      EXPECT_EQ(channel.fade.active, c.faded > 0) << what;
      if (c.faded > 0) {
        EXPECT_EQ(channel.fade.prefix, c.faded) << what;
        for (std::size_t k = 0; k < c.faded; ++k) EXPECT_EQ(channel.lane.s1[k], 0.0) << what << ", stage " << k;
        EXPECT_GT(std::fabs(channel.lane.s1[c.faded]), 0x1p-100) << what;
      }
      const SweepChunk second{&channel, x.data(), y.data(), 0, split};
      ASSERT_TRUE(SweepChunks(stages, {&second, 1}, options)) << what;
      EXPECT_FALSE(channel.fade.active) << what;
      ExpectSame(y, expected, what);
    }
  }
}

// One lane computed in full through a signal and a long zero run, another with its
// lowpass sections faded for most of the run (the highpass section after them
// watched). The sample after the run from the bounds, and the faded stages worked
// out in full, must leave every state as the full computation has it, bit for bit.
TEST(SweepFade, TheSampleAfterTheGapAndTheWorkedOutStatesAreTheFullComputations) {
  const FilterIPP chain = Configured({"defaults", [](FilterSettings&) {}});
  const SweepStages stages = SweepStages::FromChain(chain);
  const Samples signal = FieldPotential(3000, 7);
  SweepLanes<1> full;
  StartSweep(stages, signal.back(), LaneOf(full, 0));
  // The rest of the signal backwards, then zeros until the lowpass sections may fade.
  Samples in(signal.rbegin() + 1, signal.rend());
  in.resize(in.size() + 1000, 0);
  Samples out(in.size());
  SweepSteps<1>(stages, full, in.data(), out.data(), in.size());
  SweepLanes<1> faded = full;
  SweepFade fade;
  ASSERT_TRUE(FadeStages(stages, LaneOf(faded, 0), fade));
  ASSERT_EQ(fade.prefix, 2u);

  const auto expectSameStates = [&](const SweepLanes<1>& a, const SweepLanes<1>& b, const std::string& what) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.next[0]), std::bit_cast<std::uint64_t>(b.next[0])) << what;
    for (std::size_t k = 0; k < stages.count; ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.s1[k]), std::bit_cast<std::uint64_t>(b.s1[k])) << what << ", stage " << k;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.s2[k]), std::bit_cast<std::uint64_t>(b.s2[k])) << what << ", stage " << k;
    }
  };
  // More zeros, in full and with the faded stages at 0 and the highpass section
  // watched (which must hold throughout); the faded ones worked out in full soon
  // after they faded, while they still change at every step, and long after.
  for (const std::size_t zeros : {std::size_t{100}, std::size_t{20000}}) {
    const std::string what = "worked out " + std::to_string(fade.steps + zeros) + " steps after fading";
    SweepRepeatPrefix(stages, LaneOf(full, 0), stages.count, 0.0, zeros);
    const Samples none(zeros, 0);
    Samples ignored(zeros);
    faded.watch.stages = 1U << fade.prefix;
    faded.watch.floor[fade.prefix] = fade.floor;
    faded.watch.held[0] = -1;
    SweepSteps<1>(stages, faded, none.data(), ignored.data(), zeros);
    ASSERT_NE(faded.watch.held[0], 0) << what << ": the watched stage met its floor";
    faded.watch.stages = 0;
    fade.steps += zeros;
    SweepLanes<1> workedOut = faded;
    SweepFade workedOutFade = fade;
    Unfade(stages, LaneOf(workedOut, 0), workedOutFade);
    EXPECT_FALSE(workedOutFade.active);
    expectSameStates(workedOut, full, what);
  }

  // The sample after the gap on the bounds.
  const std::int16_t after = -1234;
  std::int16_t fullSample = 0;
  SweepSteps<1>(stages, full, &after, &fullSample, 1);
  std::int16_t fadedSample = 0;
  ASSERT_TRUE(FinishFade(stages, LaneOf(faded, 0), fade, after, fadedSample));
  EXPECT_FALSE(fade.active);
  EXPECT_EQ(fadedSample, fullSample);
  expectSameStates(faded, full, "after the gap");
}

// Passed-over gaps through every driver: between signals (the sample after the
// gap is worked out from the bounds) and at the channel's start (the sweep ends
// inside the gap).
TEST(SweepSkip, PassedOverGapsGiveTheStepByStepResult) {
  ForBothGapPaths([&](const SweepOptions& options) {
    const FilterIPP chain = Configured({"every stage at 100 Hz", EveryStageAt100Hz, 100});
    Samples between = FieldPotential(2000, 11, 100.0);
    between.resize(between.size() + 450000, 0);
    const Samples tail = FieldPotential(2000, 12, 100.0);
    between.insert(between.end(), tail.begin(), tail.end());
    Samples atStart(450000, 0);
    atStart.insert(atStart.end(), tail.begin(), tail.end());
    for (const Samples& x : {between, atStart}) {
      const Samples expected = StepByStep(chain, x);
      const std::string what = x.front() == 0 ? "gap at the start" : "gap between signals";
      ExpectSame(Swept(chain, x, options), expected, what);
      ExpectSame(SweptInChunks(chain, x, {3000, 100000, 7, 1}, options), expected, what + ", chunks");
      std::vector<Samples> work = {x, FieldPotential(7000, 13, 100.0), x};
      ASSERT_TRUE(AlignAllInPlace(chain, work, options));
      ExpectSame(work[0], expected, what + ", interleaved");
      ExpectSame(work[2], expected, what + ", interleaved, second copy");
    }
  });
}

// Channels fed a chunk at a time, side by side: chunks of random sizes, some
// channels left out of some calls, channels of different lengths, and gaps that
// span chunks (passed over in one call, finished in a later one).
TEST(SweepChunks, ChannelsFedInChunksSideBySideEqualTheStepByStepPath) {
  ForBothGapPaths([&](const SweepOptions& options) {
    std::vector<ChainCase> chains = SomeChains();
    chains.push_back({"every stage at 100 Hz", EveryStageAt100Hz, 100});
    gen::Random random(21);
    for (const ChainCase& c : chains) {
      const FilterIPP chain = Configured(c);
      const SweepStages stages = SweepStages::FromChain(chain);
      std::vector<Samples> inputs;
      for (std::size_t j = 0; j < 11; ++j) {
        inputs.push_back(FieldPotential(static_cast<std::size_t>(random.Between(1, 9000)), j,
                                        static_cast<double>(c.rate)));
      }
      Samples gap = FieldPotential(3000, 50, static_cast<double>(c.rate));
      gap.resize(gap.size() + 120000, 0);
      const Samples tail = FieldPotential(3000, 51, static_cast<double>(c.rate));
      gap.insert(gap.end(), tail.begin(), tail.end());
      inputs.push_back(gap);
      inputs.push_back(Samples(100000, 0));

      std::vector<Samples> outputs(inputs.size());
      std::vector<SweepChannel> channels;
      for (std::size_t j = 0; j < inputs.size(); ++j) {
        outputs[j].assign(inputs[j].size(), 4321);
        channels.emplace_back(static_cast<std::uint32_t>(inputs[j].size()));
      }
      for (bool more = true; more;) {
        std::vector<SweepChunk> chunks;
        more = false;
        for (std::size_t j = 0; j < inputs.size(); ++j) {
          SweepChannel& channel = channels[j];
          if (channel.remaining == 0) continue;
          more = true;
          const auto wanted = static_cast<std::uint32_t>(random.Between(0, 40000));
          const std::uint32_t count = std::min(wanted % 5 == 0 ? 0u : wanted, channel.remaining);
          const std::uint32_t start = channel.remaining - count;
          chunks.push_back({&channel, inputs[j].data() + start, outputs[j].data() + start, start, count});
        }
        ASSERT_TRUE(SweepChunks(stages, chunks, options));
      }
      for (std::size_t j = 0; j < inputs.size(); ++j) {
        ExpectSame(outputs[j], StepByStep(chain, inputs[j]), c.name + ", channel " + std::to_string(j));
      }
    }
  });
}

// Each channel counts the samples that went each way: they add up to its length,
// and the ways are the ones its chain and the options lead to. The default chain
// fades its gaps on either path; an AC headstage keeps them from fading, so they
// stay in the kernel (or go to the run path where subnormal numbers are slow)
// until they can be passed over; the every-stage chain at 100 Hz passes its gaps
// over; the full work-out of the fades is counted.
TEST(SweepModes, CountsSayWhichWayEachSampleWent) {
  struct Case {
    ChainCase chain;
    SweepOptions options;
    bool fade, skip, run, workedOut;
  };
  const auto ac = [](FilterSettings& s) { s.headstageCoupling = HeadstageCoupling::StandardAC; };
  const Case cases[] = {
      {{"defaults", [](FilterSettings&) {}}, {SubnormalChoice::Fast, false}, true, false, false, false},
      {{"defaults", [](FilterSettings&) {}}, {SubnormalChoice::Slow, false}, true, false, false, false},
      {{"defaults", [](FilterSettings&) {}}, {SubnormalChoice::Fast, true}, true, false, false, true},
      {{"AC headstage", ac}, {SubnormalChoice::Fast, false}, false, true, false, false},
      {{"AC headstage", ac}, {SubnormalChoice::Slow, false}, false, true, true, false},
      {{"every stage at 100 Hz", EveryStageAt100Hz, 100}, {SubnormalChoice::Fast, false}, false, true, false, false},
  };
  for (const Case& c : cases) {
    const FilterIPP chain = Configured(c.chain);
    const double rate = static_cast<double>(c.chain.rate);
    Samples x = FieldPotential(3000, 41, rate);
    x.resize(x.size() + 60000, 0);
    const Samples tail = FieldPotential(3000, 42, rate);
    x.insert(x.end(), tail.begin(), tail.end());
    const std::string what = c.chain.name + (c.options.subnormals == SubnormalChoice::Slow ? ", slow" : ", fast") +
                             (c.options.workOutFades ? ", fades worked out" : "");
    const auto n = static_cast<std::uint32_t>(x.size());
    ReverseSweep sweep(chain, n, c.options);
    Samples y(x.size(), 12345);
    ASSERT_TRUE(sweep.Process(x.data(), y.data(), 0, n)) << what;
    ExpectSame(y, StepByStep(chain, x), what);
    const SweepCounts& counts = sweep.Counts();
    std::uint64_t total = 0;
    for (const std::uint64_t samples : counts.samples) total += samples;
    EXPECT_EQ(total, n) << what;
    EXPECT_GE(counts.Samples(SweepMode::Vector), 6000u) << what;
    EXPECT_EQ(counts.Samples(SweepMode::Fade) > 0, c.fade) << what;
    EXPECT_EQ(counts.Samples(SweepMode::Skip) > 0, c.skip) << what;
    EXPECT_EQ(counts.Samples(SweepMode::Run) > 0, c.run) << what;
    EXPECT_EQ(counts.fadesWorkedOut > 0, c.workedOut) << what;
    for (const SweepMode mode : {SweepMode::Fade, SweepMode::Skip, SweepMode::Run}) {
      EXPECT_EQ(counts.Entered(mode) > 0, counts.Samples(mode) > 0) << what << ", " << SweepModeName(mode);
    }
  }
}

TEST(SweepChunks, RefusesChunksOutOfOrder) {
  const FilterIPP chain = Configured({"defaults", [](FilterSettings&) {}});
  const SweepStages stages = SweepStages::FromChain(chain);
  const Samples x = FieldPotential(100, 5);
  Samples y(100, 77);
  SweepChannel a(100);
  SweepChannel b(100);
  const std::vector<std::vector<SweepChunk>> refused = {
      {{&a, x.data(), y.data(), 0, 50}},                                  // does not end at 100
      {{&a, x.data() + 50, y.data() + 50, 50, 50}, {&a, x.data() + 50, y.data() + 50, 50, 50}},
      {{&a, nullptr, y.data(), 0, 100}},
      {{nullptr, x.data(), y.data(), 0, 100}},
      {{&a, x.data(), y.data(), 0, 100}, {&b, x.data(), y.data(), 0, 99}},
  };
  for (const auto& chunks : refused) {
    EXPECT_FALSE(SweepChunks(stages, chunks));
    EXPECT_EQ(y, Samples(100, 77));
    EXPECT_EQ(a.remaining, 100u);
  }
  SweepStages unusable = stages;
  unusable.usable = false;
  const SweepChunk whole{&a, x.data(), y.data(), 0, 100};
  EXPECT_FALSE(SweepChunks(unusable, {&whole, 1}));
  EXPECT_TRUE(SweepChunks(stages, {&whole, 1}));
  EXPECT_EQ(a.remaining, 0u);
  EXPECT_EQ(y, StepByStep(chain, x));
}

// The integer product against the processor's multiplication, bit for bit, where
// operands or results are subnormal or near them.
TEST(ExactProduct, EqualsTheHardwareProductNearUnderflow) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Pair {
    double a, y;
  };
  std::vector<Pair> pairs = {
      {0.5, tiny},          {1.5, tiny},          {-0.5, 3 * tiny},      {2.5, tiny},
      {-1.0, 0.0},          {1.0, -0.0},          {0.0, -tiny},          {-0.0, -tiny},
      {1.9999999999999998, 0x1p-1022}, {0.9999999999999999, 0x1p-1022},
      {0.5, 0x1.fffffffffffffp-1022},  {2.0, 0x1.fffffffffffffp-1023},
      {1.0000000000000002, 0x0.fffffffffffffp-1022}, {1e-10, 1e-300}, {3.0, -0x1p-1060},
  };
  gen::Random random(3);
  auto randomDouble = [&random](int lowExponent, int highExponent) {
    const std::uint64_t fraction = random.Next() >> 12;
    const auto exponent = static_cast<std::uint64_t>(random.Between(lowExponent, highExponent) + 1023);
    const std::uint64_t sign = random.Next() >> 63;
    // Exponent field 0 makes a subnormal number of the same fraction.
    return std::bit_cast<double>((sign << 63) | (exponent << 52) | fraction);
  };
  for (int i = 0; i < 200000; ++i) {
    const double a = randomDouble(-40, 2);
    pairs.push_back({a, randomDouble(-1023, -900)});               // subnormal and tiny y
    pairs.push_back({a, randomDouble(-1023, -1023) * 0x1p-30});   // small subnormals
    pairs.push_back({randomDouble(-1023, 2), randomDouble(-1023, -1000)});
  }
  // Exact ties: an odd number of the smallest steps times a half.
  for (std::uint64_t k = 1; k < 2000; k += 2) pairs.push_back({0.5, static_cast<double>(k) * tiny});
  for (const Pair& p : pairs) {
    const double expected = p.a * p.y;
    const double got = ExactProduct(p.a, p.y);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << std::hexfloat << p.a << " x " << p.y << ": " << got << " instead of " << expected;
  }
}

TEST(ExactProduct, LimitCoversEveryProductThatMeetsSubnormalNumbers) {
  for (double a : {1e-30, 0.001, 0.5, 0.9995, 1.0, 1.9, -2.0, -0.25}) {
    const double limit = SubnormalProductLimit(a);
    EXPECT_GE(limit, 0x1p-1022) << a;           // every subnormal y is below it
    EXPECT_LE(std::fabs(a) * limit, 0x1p-1019) << a;  // and it is not far above
    EXPECT_GE(std::fabs(a) * limit, 0x1p-1022) << a;  // products below it may be subnormal
  }
  EXPECT_EQ(SubnormalProductLimit(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(SubnormalProductLimit(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(ReverseSweep, RefusesChunksOutOfOrderAndUnusableChains) {
  FilterSettings s;
  s.slowRate = 1000;
  s.oversampling = 2;
  FilterIPP chain;
  testing::RecordingSink sink;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  const Samples x = FieldPotential(100, 5);
  Samples y(100, 77);

  ReverseSweep sweep(chain, 100);
  EXPECT_FALSE(sweep.Process(x.data(), y.data(), 0, 50));        // does not end at 100
  EXPECT_FALSE(sweep.Process(x.data(), y.data(), 60, 50));       // beyond the end
  EXPECT_FALSE(sweep.Process(nullptr, y.data(), 50, 50));
  EXPECT_FALSE(sweep.Process(x.data() + 50, nullptr, 50, 50));
  EXPECT_EQ(y, Samples(100, 77));
  EXPECT_EQ(sweep.Remaining(), 100u);
  EXPECT_TRUE(sweep.Process(nullptr, nullptr, 100, 0));  // an empty chunk at the right place
  EXPECT_TRUE(sweep.Process(x.data() + 50, y.data() + 50, 50, 50));
  EXPECT_FALSE(sweep.Process(x.data() + 50, y.data() + 50, 50, 50));  // the same chunk again
  EXPECT_TRUE(sweep.Process(x.data(), y.data(), 0, 50));
  EXPECT_EQ(sweep.Remaining(), 0u);
  EXPECT_EQ(y, StepByStep(chain, x));

  FilterIPP otherFactor = chain;
  otherFactor.oversampling = 3;
  ReverseSweep refused(otherFactor, 100);
  Samples z(100, 77);
  EXPECT_FALSE(refused.Process(x.data(), z.data(), 0, 100));
  EXPECT_EQ(z, Samples(100, 77));

  Samples w = x;
  std::int16_t* pointers[] = {w.data(), nullptr};
  const std::uint32_t lengths[] = {100, 5};
  EXPECT_FALSE(AlignChannelsInPlace(chain, pointers, lengths));  // null channel
  EXPECT_FALSE(AlignChannelsInPlace(chain, {pointers, 1}, lengths));  // sizes differ
  EXPECT_FALSE(AlignChannelsInPlace(otherFactor, {pointers, 1}, {lengths, 1}));
  EXPECT_EQ(w, x);
  const std::uint32_t emptySecond[] = {100, 0};
  EXPECT_TRUE(AlignChannelsInPlace(chain, pointers, emptySecond));
  EXPECT_EQ(w, StepByStep(chain, x));
}

}  // namespace
}  // namespace zentrel
