// Speed of the reverse pass in ns per sample: the step-by-step path (Oversample,
// ApplyReverse, Decimate with work arrays made once), the sweep with one channel
// per call, channels side by side in the vector lanes (whole and in chunks), on
// field potentials and on channels that are mostly a zero-filled gap, with the
// gaps' way chosen as on this processor or as where subnormal numbers are slow.
// Compare a row with the step-by-step row of the same input and chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filters/FilterIPP.h"
#include "filters/sweep/SweepChunks.h"
#include "tools/kdrgen/FieldPotential.h"

namespace zentrel {
namespace {

constexpr int kRate = 1000;
constexpr std::size_t kChannels = 16;
constexpr std::size_t kSamples = 1000000;
constexpr std::uint32_t kChunk = 4096;

class NoMessages : public MessageSink {
 public:
  void ShowMessage(const std::string&) override {}
};

// 0: the defaults (4-pole lowpass, 2-pole highpass); 1: every stage, with a
// 12-pole elliptic separator.
FilterIPP Chain(std::int64_t which) {
  FilterSettings s;
  if (which == 1) {
    s.lowpassType = FilterType::Bessel;
    s.lowpassFreq = 300.0;
    s.separatorEnabled = true;
    s.separatorType = FilterType::Elliptic;
    s.separatorPoles = 12;
    s.separatorFreq = 150.0;
    s.headstageCoupling = HeadstageCoupling::VlsiAC;
    s.breakoutBoard = true;
  }
  s.slowRate = kRate;
  s.oversampling = 2;
  FilterIPP chain;
  NoMessages sink;
  chain.Configure(s, sink);
  return chain;
}

// 0: field potentials; 1: 5% signal at each end and a zero-filled gap between.
std::vector<std::vector<std::int16_t>> Channels(std::int64_t which) {
  std::vector<std::vector<std::int16_t>> channels(kChannels, std::vector<std::int16_t>(kSamples));
  for (std::size_t j = 0; j < kChannels; ++j) {
    gen::FieldPotential source(kRate, 42, j % 8);
    source.Generate(channels[j]);
    if (which == 1) {
      std::memset(channels[j].data() + kSamples / 20, 0, (kSamples - kSamples / 10) * 2);
    }
  }
  return channels;
}

// 0: zero gaps as this processor's subnormal speed has them; 1: as where
// subnormal numbers are slow (the scalar run path).
SweepOptions Options(std::int64_t which) {
  SweepOptions options;
  if (which == 1) options.subnormals = SubnormalChoice::Slow;
  return options;
}

std::string Label(const benchmark::State& state) {
  return std::string(state.range(0) == 0 ? "defaults" : "every stage") +
         (state.range(1) == 0 ? ", field potentials" : ", 90% zero gap") +
         (state.range(2) == 0 ? "" : ", slow subnormals");
}

// Runs body over fresh copies of the channels each iteration and reports ns per sample.
template <class Body>
void Measure(benchmark::State& state, Body body) {
  const FilterIPP chain = Chain(state.range(0));
  const auto input = Channels(state.range(1));
  auto work = input;
  for (auto _ : state) {
    state.PauseTiming();
    work = input;
    state.ResumeTiming();
    body(chain, work);
    benchmark::DoNotOptimize(work.front().data());
  }
  // Seconds per sample: printed as e.g. "8.1n", nanoseconds.
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(kChannels * kSamples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(Label(state));
}

void StepByStep(benchmark::State& state) {
  std::vector<double> a(2 * kSamples);
  std::vector<double> b(2 * kSamples);
  Measure(state, [&](const FilterIPP& chain, std::vector<std::vector<std::int16_t>>& channels) {
    for (auto& x : channels) {
      const auto n = static_cast<std::uint32_t>(x.size());
      FilterIPP::Oversample(x.data(), a.data(), 2, n);
      chain.ApplyReverse(a.data(), b.data(), static_cast<std::int32_t>(2 * n - 1));
      FilterIPP::Decimate(b.data(), x.data(), 2, n);
    }
  });
}

// Each channel alone through the sweep, whole.
void SingleSweep(benchmark::State& state) {
  const SweepStages stages = SweepStages::FromChain(Chain(state.range(0)));
  const SweepOptions options = Options(state.range(2));
  Measure(state, [&](const FilterIPP&, std::vector<std::vector<std::int16_t>>& channels) {
    for (auto& x : channels) {
      SweepChannel sweep(static_cast<std::uint32_t>(x.size()));
      const SweepChunk chunk{&sweep, x.data(), x.data(), 0, sweep.remaining};
      SweepChunks(stages, {&chunk, 1}, options);
    }
  });
}

// Whole channels side by side in the vector lanes, one call.
void Interleaved(benchmark::State& state) {
  const SweepStages stages = SweepStages::FromChain(Chain(state.range(0)));
  const SweepOptions options = Options(state.range(2));
  Measure(state, [&](const FilterIPP&, std::vector<std::vector<std::int16_t>>& channels) {
    std::vector<SweepChannel> sweeps;
    sweeps.reserve(channels.size());
    std::vector<SweepChunk> chunks;
    for (auto& x : channels) {
      sweeps.emplace_back(static_cast<std::uint32_t>(x.size()));
      chunks.push_back({&sweeps.back(), x.data(), x.data(), 0, sweeps.back().remaining});
    }
    SweepChunks(stages, chunks, options);
  });
}

void InterleavedChunks(benchmark::State& state) {
  const SweepStages stages = SweepStages::FromChain(Chain(state.range(0)));
  const SweepOptions options = Options(state.range(2));
  Measure(state, [&](const FilterIPP&, std::vector<std::vector<std::int16_t>>& channels) {
    std::vector<SweepChannel> sweeps;
    for (auto& x : channels) sweeps.emplace_back(static_cast<std::uint32_t>(x.size()));
    for (bool more = true; more;) {
      std::vector<SweepChunk> chunks;
      more = false;
      for (std::size_t j = 0; j < channels.size(); ++j) {
        SweepChannel& sweep = sweeps[j];
        if (sweep.remaining == 0) continue;
        more = true;
        const std::uint32_t count = std::min(kChunk, sweep.remaining);
        const std::uint32_t start = sweep.remaining - count;
        std::int16_t* x = channels[j].data() + start;
        chunks.push_back({&sweep, x, x, start, count});
      }
      SweepChunks(stages, chunks, options);
    }
  });
}

void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The step-by-step path takes no options.
void StepArguments(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1}, {0, 1}, {0}})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(StepByStep)->Apply(StepArguments);
BENCHMARK(SingleSweep)->Apply(Arguments);
BENCHMARK(Interleaved)->Apply(Arguments);
BENCHMARK(InterleavedChunks)->Apply(Arguments);

}  // namespace
}  // namespace zentrel
