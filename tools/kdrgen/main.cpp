// kdr-gen: writes synthetic KDR recordings for tests, benchmarks and the bundled sample.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tools/kdrgen/Recording.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// "CHANNEL:NAME:FREQ", as in 3:FP04:1000.
bool ParseSlowChannel(const std::string& text, zentrel::gen::SlowChannelPlan& plan) {
  const auto first = text.find(':');
  const auto last = text.rfind(':');
  if (first == std::string::npos || first == last) return false;
  try {
    std::size_t used = 0;
    const std::string channel = text.substr(0, first);
    const std::string freq = text.substr(last + 1);
    plan.channel = std::stoi(channel, &used);
    if (used != channel.size()) return false;
    plan.freq = std::stoi(freq, &used);
    if (used != freq.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  plan.name = text.substr(first + 1, last - first - 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zentrel::gen;
  CLI::App app{"Writes a synthetic KDR recording with field potentials, spikes and events."};
  app.allow_windows_style_options(false);  // /path is a path, not a /option, on Windows too
  app.set_version_flag("--version", std::string("kdr-gen ") + ZENTREL_VERSION);

  std::string output;
  std::string preset = "small";
  app.add_option("-o,--output", output, "the file to write (required)");
  app.add_option("--preset", preset, "the starting recording; the options below change it")
      ->check(CLI::IsMember({"sample", "small", "benchmark"}))
      ->capture_default_str();

  double seconds = 0;
  int channels = 0;
  int firstChannel = 0;
  int rate = 1000;
  std::vector<std::string> slow;
  int fastRate = 0, spikeChannels = 0, eventChannels = 0, blockSamples = 0, strayBytes = 0;
  std::uint64_t seed = 0;
  double gapProbability = 0, spikeShare = 0;
  std::string fault = "none";
  auto* secondsOpt = app.add_option("--seconds", seconds, "length of the recording")->check(CLI::PositiveNumber);
  auto* channelsOpt = app.add_option("--channels", channels, "slow channels numbered from --first-channel")
                          ->check(CLI::Range(0, 1024));
  auto* firstOpt = app.add_option("--first-channel", firstChannel, "number of the first of --channels (0-based)")
                       ->check(CLI::Range(0, 1023));
  auto* rateOpt = app.add_option("--rate", rate, "rate of the --channels in Hz (1000 unless given)");
  auto* slowOpt = app.add_option("--slow", slow, "a slow channel CHANNEL:NAME:FREQ (repeatable; replaces the preset's)");
  auto* fastOpt = app.add_option("--fast-rate", fastRate, "timestamp clock in Hz");
  auto* spikeOpt = app.add_option("--spike-channels", spikeChannels, "spike channels")->check(CLI::Range(0, 512));
  auto* eventOpt = app.add_option("--event-channels", eventChannels, "event channels")->check(CLI::Range(0, 64));
  auto* seedOpt = app.add_option("--seed", seed, "seed of the random content");
  auto* blockOpt = app.add_option("--block-samples", blockSamples, "samples of the largest continuous block")
                       ->check(CLI::Range(1, 32767));
  auto* gapOpt = app.add_option("--gap-probability", gapProbability, "chance of a gap after a block")
                     ->check(CLI::Range(0.0, 1.0));
  auto* shareOpt = app.add_option("--spike-share", spikeShare, "share of the bytes in spike blocks")
                       ->check(CLI::Range(0.0, 0.9));
  auto* strayOpt = app.add_option("--stray-bytes", strayBytes, "bytes after the last block")->check(CLI::Range(0, 15));
  bool vary = false, fractional = false, zeroWaveforms = false, scramble = false, listFaults = false;
  auto* varyOpt = app.add_flag("--vary-block-sizes", vary, "blocks of a quarter to all of --block-samples");
  auto* fractionalOpt = app.add_flag("--fractional-gaps", fractional, "gaps that are not whole samples too");
  auto* zeroOpt = app.add_flag("--zero-waveform-blocks", zeroWaveforms, "some continuous blocks without samples");
  auto* scrambleOpt = app.add_flag("--scramble", scramble, "random bytes in the fields the format leaves open");
  app.add_option("--fault", fault, "one deliberate defect (see --list-faults)")->capture_default_str();
  app.add_flag("--list-faults", listFaults, "print the fault names and exit");
  // The arguments in UTF-8 (on Windows argv cannot spell every file name); CLI11
  // takes them last first.
  std::vector<std::string> arguments = zentrel::platform::Arguments(argc, argv);
  std::reverse(arguments.begin(), arguments.end());
  if (argc > 0) app.name(argv[0]);  // the usage line names the program as it was called
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  if (listFaults) {
    for (Fault f : AllFaults()) std::cout << FaultName(f) << '\n';
    return 0;
  }
  if (output.empty()) {
    std::cerr << "kdr-gen: -o PATH is required (see --help)\n";
    return kExitUsage;
  }

  RecordingPlan plan = preset == "sample" ? SampleRecording() : preset == "benchmark" ? BenchmarkRecording() : SmallRecording();
  if (*secondsOpt) plan.seconds = seconds;
  if (*channelsOpt || *rateOpt || *firstOpt) {
    const int count = *channelsOpt ? channels : static_cast<int>(plan.slowChannels.size());
    plan.slowChannels = NumberedSlowChannels(count, rate, firstChannel);
  }
  if (*slowOpt) {
    if (*channelsOpt || *rateOpt || *firstOpt) {
      std::cerr << "kdr-gen: --slow cannot be combined with --channels, --rate or --first-channel\n";
      return kExitUsage;
    }
    plan.slowChannels.clear();
    for (const std::string& text : slow) {
      SlowChannelPlan c;
      if (!ParseSlowChannel(text, c)) {
        std::cerr << "kdr-gen: --slow expects CHANNEL:NAME:FREQ, not \"" << text << "\"\n";
        return kExitUsage;
      }
      plan.slowChannels.push_back(c);
    }
  }
  if (*fastOpt) plan.fastRate = fastRate;
  if (*spikeOpt) plan.spikeChannels = spikeChannels;
  if (*eventOpt) plan.eventChannels = eventChannels;
  if (*seedOpt) plan.seed = seed;
  if (*blockOpt) plan.blockSamples = blockSamples;
  if (*gapOpt) plan.gapProbability = gapProbability;
  if (*shareOpt) plan.spikeByteShare = spikeShare;
  if (*strayOpt) plan.trailingStrayBytes = strayBytes;
  if (*varyOpt) plan.varyBlockSizes = vary;
  if (*fractionalOpt) plan.fractionalGaps = fractional;
  if (*zeroOpt) plan.zeroWaveformBlocks = zeroWaveforms;
  if (*scrambleOpt) plan.scrambleUninterpretedBytes = scramble;
  const auto parsedFault = FaultFromName(fault);
  if (!parsedFault) {
    std::cerr << "kdr-gen: unknown fault \"" << fault << "\" (see --list-faults)\n";
    return kExitUsage;
  }
  plan.fault = *parsedFault;

  std::string error;
  if (!WriteRecording(plan, output, error)) {
    std::cerr << "kdr-gen: " << error << '\n';
    return kExitFailed;
  }
  return 0;
}
