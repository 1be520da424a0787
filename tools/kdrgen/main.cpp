// kdr-gen: writes synthetic KDR recordings for tests, benchmarks and the bundled sample.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/HelpFormat.h"
#include "convert/SettingsProfile.h"
#include "filters/PreampPresets.h"
#include "platform/Platform.h"
#include "tools/kdrgen/Recording.h"

namespace {

// Turns a command line into a recording plan and hands it to WriteRecording, which gets the
// finished plan and the output path. A preset supplies the starting plan, and an option overwrites
// its part of that plan only if it was given, so whatever is not mentioned keeps the preset's
// value. The two parsers split the colon-separated arguments that CLI11 takes as plain strings.
// The order in main matters: parse, list the faults if asked, require an output path, change the
// plan, then write. Usage errors found along the way return before WriteRecording is called.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Passed to UsePlainHelp in main. The exit numbers, option names and defaults are written out by
// hand here, so a change to the constants above or to an option has to be repeated in this text.
constexpr const char* kClosingSections =
    "\n"
    "Exit status:\n"
    "  0    the recording was written\n"
    "  1    it could not be written (the reason is given)\n"
    "  2    the command line was wrong\n"
    "\n"
    "Examples:\n"
    "  kdr-gen -o rec.kdr\n"
    "       a small recording: a few seconds, four slow channels, spikes and events\n"
    "  kdr-gen --preset sample --seconds 600 -o sample.kdr\n"
    "       ten minutes shaped like the bundled sample recording\n"
    "  kdr-gen --channels 32 --first-channel 1 --rate 1000 --seconds 7200 -o long.kdr\n"
    "       two hours of 32 slow channels numbered 1 to 32, at 1000 Hz\n"
    "  kdr-gen --slow 1:FP01:1000 --slow 3:EEG:250 --gap-probability 0.1 -o gaps.kdr\n"
    "       two slow channels, numbers 1 and 3, with gaps between blocks\n"
    "  kdr-gen --fault two-slow-rates -o bad.kdr\n"
    "       a recording with one deliberate defect (see --list-faults)\n"
    "  kdr-gen --seconds 60 --evoked 1:20 -o evoked.kdr\n"
    "       events on event channel 1, each evoking a response that peaks 20 ms\n"
    "       later, recorded through the default chain (kdr-align's defaults)\n";

// "CHANNEL:NAME:FREQ", as in 4:FP04:1000, the channel counted from 1 as people
// (and kdr-align --channels) count channels.
bool ParseSlowChannel(const std::string& text, zentrel::gen::SlowChannelPlan& plan) {
  // Splitting at the first and the last colon lets the name itself contain colons: "3:A:B:250"
  // gives the name "A:B". With a single colon both searches find the same position, and the text
  // is rejected.
  const auto first = text.find(':');
  const auto last = text.rfind(':');
  if (first == std::string::npos || first == last) return false;
  try {
    // std::stoi stops quietly at the first character it cannot use, so the number of characters
    // consumed is compared with the length. "12x" consumes 2 of 3 and is refused instead of being
    // read as 12.
    std::size_t used = 0;
    const std::string channel = text.substr(0, first);
    const std::string freq = text.substr(last + 1);
    // Channels are counted from 1 on the command line and from 0 in the plan, so "3:EEG:250"
    // stores channel 2. Typing channel 0 gives -1, which the next check refuses.
    plan.channel = std::stoi(channel, &used) - 1;
    if (used != channel.size() || plan.channel < 0) return false;
    plan.freq = std::stoi(freq, &used);
    if (used != freq.size()) return false;
  } catch (const std::exception&) {
    // std::stoi throws when there is no number at all, as in an empty field, or when it does not
    // fit an int; both become an ordinary parse failure. The plan may already be partly filled in
    // by then, so a caller must not use it after false.
    return false;
  }
  // For "3:EEG:250" the colons are at 1 and 5, so this takes 3 characters from position 2, "EEG".
  // An empty name, as in "3::250", is accepted.
  plan.name = text.substr(first + 1, last - first - 1);
  return true;
}

// "EVENTCHANNEL:LATENCY_MS", as in 1:20.
bool ParseEvoked(const std::string& text, zentrel::gen::EvokedPlan& plan) {
  // One colon is looked for, and everything after it must be the latency. "1:20:5" leaves "20:5",
  // of which std::stod consumes only "20", so the length check refuses it.
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  try {
    std::size_t used = 0;
    const std::string channel = text.substr(0, colon);
    const std::string latency = text.substr(colon + 1);
    // Unlike the slow channel above, the event channel is stored as typed, with no shift to
    // counting from 0.
    plan.eventChannel = std::stoi(channel, &used);
    if (used != channel.size()) return false;
    plan.latencyMs = std::stod(latency, &used);
    if (used != latency.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zentrel::gen;
  CLI::App app{"Writes a synthetic KDR recording with field potentials, spikes and events."};
  app.allow_windows_style_options(false);  // /path is a path, not a /option, on Windows too
  app.set_version_flag("--version", std::string("kdr-gen ") + ZENTREL_VERSION);
  zentrel::cli::UsePlainHelp(app, kClosingSections);

  std::string output;
  std::string preset = "small";
  app.add_option("-o,--output", output, "the file to write (required)")->option_text("PATH");
  app.add_option("--preset", preset,
                 "the starting recording, small (the default), sample or benchmark; the options below change it")
      ->check(CLI::IsMember({"sample", "small", "benchmark"}))
      ->option_text("NAME");

  // Most of these starting values never reach the plan, because each is copied only if its option
  // was given. The exceptions are firstChannel and rate, which are also used when only a related
  // option was given, and fault, which is looked up on every run.
  double seconds = 0;
  int channels = 0;
  int firstChannel = 1;
  int rate = 1000;
  std::vector<std::string> slow;
  int fastRate = 0, spikeChannels = 0, eventChannels = 0, blockSamples = 0, strayBytes = 0;
  std::uint64_t seed = 0;
  double gapProbability = 0, spikeShare = 0;
  std::string fault = "none";
  auto* secondsOpt = app.add_option("--seconds", seconds, "length of the recording in seconds, above 0")
                         ->check(CLI::PositiveNumber)
                         ->option_text("S");
  auto* channelsOpt = app.add_option("--channels", channels, "N slow channels, 0 to 1024, numbered from --first-channel")
                          ->check(CLI::Range(0, 1024))
                          ->option_text("N");
  auto* firstOpt = app.add_option("--first-channel", firstChannel,
                                  "number of the first of --channels, counted from 1 as kdr-align --channels counts "
                                  "(default 1)")
                       ->check(CLI::Range(1, 1024))
                       ->option_text("N");
  auto* rateOpt = app.add_option("--rate", rate, "rate of the --channels in Hz (1000 unless given)")->option_text("HZ");
  auto* slowOpt = app.add_option("--slow", slow,
                                 "a slow channel CHANNEL:NAME:FREQ, CHANNEL counted from 1 (repeatable; replaces "
                                 "the preset's)")
                      ->option_text("CHANNEL:NAME:FREQ");
  auto* fastOpt = app.add_option("--fast-rate", fastRate, "timestamp clock in Hz")->option_text("HZ");
  auto* spikeOpt = app.add_option("--spike-channels", spikeChannels, "N spike channels, 0 to 512")
                       ->check(CLI::Range(0, 512))
                       ->option_text("N");
  auto* eventOpt = app.add_option("--event-channels", eventChannels, "N event channels, 0 to 64")
                       ->check(CLI::Range(0, 64))
                       ->option_text("N");
  auto* seedOpt = app.add_option("--seed", seed, "seed of the random content")->option_text("N");
  auto* blockOpt = app.add_option("--block-samples", blockSamples, "samples of the largest continuous block, 1 to 32767")
                       ->check(CLI::Range(1, 32767))
                       ->option_text("N");
  auto* gapOpt = app.add_option("--gap-probability", gapProbability, "chance of a gap after a block, 0 to 1")
                     ->check(CLI::Range(0.0, 1.0))
                     ->option_text("P");
  auto* shareOpt = app.add_option("--spike-share", spikeShare, "share of the bytes in spike blocks, 0 to 0.9")
                       ->check(CLI::Range(0.0, 0.9))
                       ->option_text("P");
  auto* strayOpt = app.add_option("--stray-bytes", strayBytes, "N bytes after the last block, 0 to 15")
                       ->check(CLI::Range(0, 15))
                       ->option_text("N");
  bool vary = false, fractional = false, zeroWaveforms = false, scramble = false, listFaults = false;
  auto* varyOpt = app.add_flag("--vary-block-sizes", vary, "blocks of a quarter to all of --block-samples");
  auto* fractionalOpt = app.add_flag("--fractional-gaps", fractional, "gaps that are not whole samples too");
  auto* zeroOpt = app.add_flag("--zero-waveform-blocks", zeroWaveforms, "some continuous blocks without samples");
  auto* scrambleOpt = app.add_flag("--scramble", scramble, "random bytes in the fields the format leaves open");
  std::string evoked, chainSettings;
  int chainPreset = 0;
  double evokedAmplitude = 0, evokedWidth = 0, evokedInterval = 0;
  auto* evokedOpt = app.add_option("--evoked", evoked,
                                   "events on event channel EVENTCHANNEL, each evoking the same response on every slow "
                                   "channel, peaking LATENCY_MS after the event; the field potentials pass through "
                                   "the recording chain (--chain-preset, --chain-settings; default kdr-align's defaults)")
                        ->option_text("EVENTCHANNEL:LATENCY_MS");
  // needs() makes CLI11 reject this option during parsing when --evoked is absent. The other
  // options that shape the response or its chain do the same, so their values are read only inside
  // the --evoked branch below.
  auto* amplitudeOpt = app.add_option("--evoked-amplitude", evokedAmplitude,
                                      "the evoked response's peak in sample counts (default -4000)")
                           ->needs(evokedOpt)
                           ->option_text("COUNTS");
  auto* widthOpt = app.add_option("--evoked-width", evokedWidth, "the evoked response's standard deviation in ms (default 4)")
                       ->needs(evokedOpt)
                       ->option_text("MS");
  auto* intervalOpt = app.add_option("--evoked-interval", evokedInterval,
                                     "mean seconds between evoked events, varied by a quarter either way (default 0.5)")
                          ->needs(evokedOpt)
                          ->option_text("S");
  auto* chainPresetOpt = app.add_option("--chain-preset", chainPreset,
                                        "the recording chain's preamp preset, 0..11 as kdr-align --list-presets lists them")
                             ->check(CLI::Range(0, 11))
                             ->needs(evokedOpt)
                             ->option_text("N");
  // A profile replaces the whole chain and so would discard a preset; excludes() makes giving both
  // a parse error.
  auto* chainSettingsOpt = app.add_option("--chain-settings", chainSettings,
                                          "the recording chain from a settings profile (as kdr-align --save-settings "
                                          "writes it)")
                               ->needs(evokedOpt)
                               ->excludes(chainPresetOpt)
                               ->option_text("PROFILE.json");
  app.add_option("--fault", fault, "one deliberate defect (see --list-faults); default none")->option_text("NAME");
  app.add_flag("--list-faults", listFaults, "print the fault names and exit");
  // The arguments in UTF-8 (on Windows argv cannot spell every file name); CLI11
  // takes them last first.
  std::vector<std::string> arguments = zentrel::platform::Arguments(argc, argv);
  std::reverse(arguments.begin(), arguments.end());
  if (argc > 0) app.name(argv[0]);  // the usage line names the program as it was called
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version through this exception as well. exit() prints the fitting
    // text and returns the status, which is 0 for those two.
    return app.exit(e);
  }

  // Comes before the check for an output path so that --list-faults works by itself. That is also
  // why -o is checked by hand below and not marked as required to CLI11.
  if (listFaults) {
    for (Fault f : AllFaults()) std::cout << FaultName(f) << '\n';
    return 0;
  }
  if (output.empty()) {
    std::cerr << "kdr-gen: -o PATH is required (see --help)\n";
    return kExitUsage;
  }

  // IsMember has limited the name to three values, so the last branch means "small". A new name
  // added to that list without a branch here would silently get the small recording.
  RecordingPlan plan = preset == "sample" ? SampleRecording() : preset == "benchmark" ? BenchmarkRecording() : SmallRecording();
  // An option pointer, dereferenced, is true when the option was on the command line. Testing that
  // instead of the value lets an explicit 0, as in --spike-channels 0, override the preset.
  if (*secondsOpt) plan.seconds = seconds;
  // Any one of the three options rebuilds the whole channel list, so the preset's own channels are
  // not kept, only their count when --channels is missing. With a preset of four channels,
  // --first-channel 5 alone calls NumberedSlowChannels(4, 1000, 4): the rate is the default 1000,
  // not the preset's.
  if (*channelsOpt || *rateOpt || *firstOpt) {
    const int count = *channelsOpt ? channels : static_cast<int>(plan.slowChannels.size());
    plan.slowChannels = NumberedSlowChannels(count, rate, firstChannel - 1);
  }
  if (*slowOpt) {
    if (*channelsOpt || *rateOpt || *firstOpt) {
      std::cerr << "kdr-gen: --slow cannot be combined with --channels, --rate or --first-channel\n";
      return kExitUsage;
    }
    // The first --slow drops the preset's channels; the list then holds exactly the given ones, in
    // command line order.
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
  // Runs even without --fault, so FaultFromName has to keep accepting "none", the default.
  const auto parsedFault = FaultFromName(fault);
  if (!parsedFault) {
    std::cerr << "kdr-gen: unknown fault \"" << fault << "\" (see --list-faults)\n";
    return kExitUsage;
  }
  plan.fault = *parsedFault;

  // Shared by the profile reader and the writer, which put their reason for failing here.
  std::string error;
  if (*evokedOpt) {
    // Starts from EvokedPlan's own defaults, which stay in force for every option not given. The
    // latency and event channel come from the argument itself.
    EvokedPlan e;
    if (!ParseEvoked(evoked, e)) {
      std::cerr << "kdr-gen: --evoked expects EVENTCHANNEL:LATENCY_MS, not \"" << evoked << "\"\n";
      return kExitUsage;
    }
    if (*amplitudeOpt) e.amplitude = evokedAmplitude;
    if (*widthOpt) e.widthMs = evokedWidth;
    if (*intervalOpt) e.intervalSeconds = evokedInterval;
    if (*chainPresetOpt) zentrel::ApplyPreset(chainPreset, e.chain);
    if (*chainSettingsOpt) {
      const auto profile = zentrel::ReadProfileFile(chainSettings, error);
      if (!profile) {
        std::cerr << "kdr-gen: --chain-settings " << chainSettings << ": " << error << '\n';
        return kExitUsage;
      }
      e.chain = profile->Filters();
    }
    // Assigned last, once the response and its chain are complete. Without --evoked, plan.evoked
    // stays as the preset left it.
    plan.evoked = e;
  }
  if (!WriteRecording(plan, output, error)) {
    std::cerr << "kdr-gen: " << error << '\n';
    return kExitFailed;
  }
  return 0;
}
