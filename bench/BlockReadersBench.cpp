// Speed of the readers that walk a recording outside a conversion, on an evoked
// recording of the benchmark's shape (64 slow channels at 1000 Hz, ten minutes):
// one channel gathered for the preview and the window's averages, the index of
// every channel's blocks with one channel gathered through it (kdr-align
// --average), the triggers listed and one trigger's times read, and every channel
// read for the Python module. Compare a build's rows with another build's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/ChannelGather.h"
#include "convert/SlowChannelReader.h"
#include "convert/TriggerScan.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel {
namespace {

// The recording, written once into the temporary folder and removed at exit.
const std::string& Recording() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string p = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/zentrel-readers-bench.kdr";
    gen::RecordingPlan plan = gen::BenchmarkRecording(600);
    plan.evoked = gen::EvokedPlan{};
    std::string error;
    if (!gen::WriteRecording(plan, p, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    std::atexit([] { std::remove(Recording().c_str()); });
    return p;
  }();
  return path;
}

void Fail(benchmark::State& state, const std::string& error) { state.SkipWithError(error.c_str()); }

void GatherOneChannel(benchmark::State& state) {
  const std::string& path = Recording();
  for (auto _ : state) {
    GatheredSlowChannel gathered;
    std::string error;
    if (!GatherSlowChannel(path, 0, gathered, error)) return Fail(state, error);
    benchmark::DoNotOptimize(gathered.samples.data());
  }
}
BENCHMARK(GatherOneChannel)->Unit(benchmark::kMillisecond);

void IndexThenGatherOneChannel(benchmark::State& state) {
  const std::string& path = Recording();
  for (auto _ : state) {
    SlowBlockIndex index;
    GatheredSlowChannel gathered;
    std::string error;
    if (!IndexSlowBlocks(path, index, error) || !GatherIndexedChannel(index, 0, gathered, error)) {
      return Fail(state, error);
    }
    benchmark::DoNotOptimize(gathered.samples.data());
  }
}
BENCHMARK(IndexThenGatherOneChannel)->Unit(benchmark::kMillisecond);

void ListAndReadTriggers(benchmark::State& state) {
  const std::string& path = Recording();
  for (auto _ : state) {
    std::vector<TriggerSource> sources;
    std::vector<std::uint32_t> ticks;
    std::string error;
    if (!ListTriggers(path, sources, error) || !ReadTriggerTimes(path, {kEventBlockType, 1}, ticks, error)) {
      return Fail(state, error);
    }
    benchmark::DoNotOptimize(ticks.data());
  }
}
BENCHMARK(ListAndReadTriggers)->Unit(benchmark::kMillisecond);

void ReadEveryChannel(benchmark::State& state) {
  const std::string& path = Recording();
  for (auto _ : state) {
    std::vector<SlowChannelSamples> channels;
    std::string error;
    if (!ReadSlowChannels(path, channels, error)) return Fail(state, error);
    benchmark::DoNotOptimize(channels.data());
  }
}
BENCHMARK(ReadEveryChannel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentrel
