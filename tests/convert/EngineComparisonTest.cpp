// The streaming engine against the reference engine: for generated recordings with
// every feature and fault of the generator, every preset and stage of the chain and
// several channel selections, both must give the same result, the same messages
// and status texts in the same order, the same output file to the byte after a
// successful run and none after a failed one, and the same per-file tables that
// the run's scan fills, with one worker or several and with windows of any size.
// The streaming engine's percentage is its own: it only grows, and reaches 100
// when the run succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "filters/PreampPresets.h"
#include "tests/support/ReferenceEngine.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

using gen::KdrBuilder;
using gen::MakeBlockHeader;
using gen::RecordingPlan;

// One way of running a conversion. Convert hands the three values to the converter before the file
// is loaded; the default window is 8 MiB.
struct EngineOptions {
  TestedEngine engine = TestedEngine::Streaming;
  int jobs = 0;
  std::uint64_t windowBytes = std::uint64_t{8} << 20;
};

// Labels the trace of a failing comparison, so that the failure tells which of the ways differed.
std::string Describe(const EngineOptions& o) {
  std::ostringstream text;
  text << (o.engine == TestedEngine::Reference ? "reference" : "streaming") << ", jobs " << o.jobs
       << ", windows of " << o.windowBytes << " bytes";
  return text.str();
}

// Everything a run shows and leaves behind.
struct RunRecord {
  // What ConvertFile returned, or -2 when LoadFile already failed and no conversion was tried.
  int result = 0;
  std::vector<std::string> events;  // all but the percentages and the pumping points
  // Kept apart from the events because the two engines needn't report the same percentages; they
  // are checked for growth instead of equality.
  std::vector<int> positions;
  std::vector<std::uint8_t> output;
  bool outputExists = false;
  // Filled only after a successful run, so two failed runs compare as equal here whatever their
  // state holds.
  std::vector<std::string> tables;
};

// Has no default case, so that a compiler can warn when a new kind is added without a text. The
// final return only serves values outside the enumeration. Convert leaves out Progress and Pump
// before it calls this.
std::string EventText(const RecordingFeedback::Event& e) {
  switch (e.kind) {
    case RecordingFeedback::Kind::Status: return "status " + e.text;
    case RecordingFeedback::Kind::Progress: return "progress " + std::to_string(e.position);
    case RecordingFeedback::Kind::Pump: return "pump";
    case RecordingFeedback::Kind::Message: return "message " + e.text;
    case RecordingFeedback::Kind::BeginBusy: return "busy";
    case RecordingFeedback::Kind::EndBusy: return "idle";
    case RecordingFeedback::Kind::ReadFrequencies: return "frequencies";
  }
  return "?";
}

// The per-file tables that the run's rate check and scan fill, one line per channel
// that has anything in them. (The gather pass's own tables, gatheredCount to
// largestBlock, are the step-by-step engine's alone; what they hold shows in the
// output's blocks.)
std::vector<std::string> Tables(const ConversionState& s) {
  std::vector<std::string> lines;
  std::ostringstream head;
  head << "rate " << s.slowRate << " ticks " << s.ticksPerSample << " maxSpan " << s.maxSpan;
  lines.push_back(head.str());
  // The dot after each number keeps different bytes from giving the same text: 1 and 23 become
  // "1.23.", 12 and 3 become "12.3.".
  const auto bytes = [](const DataBlockHeader& h) {
    std::string text;
    for (const std::uint8_t b : h.bytes) text += std::to_string(b) + ".";
    return text;
  };
  for (std::size_t c = 0; c < static_cast<std::size_t>(ConversionState::kChannels); ++c) {
    // A selected channel without samples still gets its line, so a difference in its gap count or
    // its first and last block isn't hidden.
    if (s.sampleCount[c] == 0 && !s.selected[c]) continue;
    std::ostringstream line;
    line << c << ": selected " << s.selected[c] << " samples " << s.sampleCount[c] << " gaps " << s.gapCount[c]
         << " first " << bytes(s.firstBlock[c]) << " last " << bytes(s.lastBlock[c]);
    lines.push_back(line.str());
  }
  return lines;
}

using Selection = std::function<void(ConversionState&)>;

RunRecord Convert(const std::string& input, const std::string& output, const FilterSettings& settings,
                  const Selection& select, const EngineOptions& options) {
  // All runs on one input share this path. Without the removal, a run that fails would seem to
  // have left the file of the run before it. Removing a file that doesn't exist is no error.
  std::filesystem::remove(output);
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.Settings() = settings;
  converter.SetEngine(MakerFor(options.engine));
  converter.SetJobs(options.jobs);
  converter.SetWindowBytes(options.windowBytes);
  converter.SetOutputPath(output);
  RunRecord record;
  // The order matters: the state is reset, then the file is loaded, then the selection is applied.
  // The selection comes last so that nothing done while loading can override the channels a test
  // chose.
  converter.ResetFileState();
  if (converter.LoadFile(input) != 0) {
    record.result = -2;
  } else {
    // A null selection leaves the channels as loading selected them.
    if (select) select(converter.State());
    record.result = converter.ConvertFile(false);
  }
  // Drops the percentages and pumping points, which depend on how an engine divides its work, and
  // keeps the rest in the order it was reported. Comparing these lists therefore checks the order
  // of messages and status texts as well as their wording.
  for (const auto& e : feedback.events) {
    if (e.kind != RecordingFeedback::Kind::Progress && e.kind != RecordingFeedback::Kind::Pump) {
      record.events.push_back(EventText(e));
    }
  }
  record.positions = feedback.positions;
  record.outputExists = FileExists(output);
  if (record.outputExists) record.output = ReadBytes(output);
  if (record.result == 0) record.tables = Tables(converter.State());
  // Each BeginBusy must have met its EndBusy by now, also on the paths where loading or converting
  // failed.
  EXPECT_EQ(feedback.busyDepth, 0);
  // No channel's samples may stay in the state after a run, whether it succeeded or not.
  for (const auto& samples : converter.State().channelSamples) EXPECT_TRUE(samples.empty());
  return record;
}

// Index of the first difference of two byte strings, for a readable failure.
std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Only the common length can be compared byte by byte. If one string is the start of the other,
  // the loop finds nothing and the sizes are the answer.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return "first difference at byte " + std::to_string(i);
  }
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// Runs the reference once and the streaming engine with each of the options;
// returns the reference's record.
RunRecord ExpectEnginesAgree(const std::string& input, const FilterSettings& settings, const Selection& select,
                             const std::vector<EngineOptions>& streaming) {
  // A single path for the reference and the streaming runs, so that the output's name can't make
  // their messages differ. It works because the runs follow one another and Convert reads each
  // output into memory before the next run removes it.
  const std::string output = input + "-out.kdr";
  const RunRecord reference =
      Convert(input, output, settings, select, {TestedEngine::Reference, 1, std::uint64_t{8} << 20});
  for (const EngineOptions& options : streaming) {
    SCOPED_TRACE(Describe(options));
    const RunRecord fast = Convert(input, output, settings, select, options);
    EXPECT_EQ(fast.result, reference.result);
    EXPECT_EQ(fast.events, reference.events);
    // Looks for a neighbouring pair whose first value is not below its second, so 40, 40 is caught
    // as well as 40, 30. Finding none means the percentages strictly increase; an empty list or a
    // single value passes.
    EXPECT_EQ(std::adjacent_find(fast.positions.begin(), fast.positions.end(), std::greater_equal<>()),
              fast.positions.end())
        << ::testing::PrintToString(fast.positions);
    // The test for an empty list must come first, as back() may not be called on one. A failed run
    // is free to stop at any percentage.
    if (fast.result == 0) {
      EXPECT_TRUE(!fast.positions.empty() && fast.positions.back() == 100)
          << ::testing::PrintToString(fast.positions);
    }
    // Checked against the result directly, so a failed run that leaves a partial file is caught
    // even though the reference is compared separately.
    EXPECT_EQ(fast.outputExists, fast.result == 0);
    // The text of the first difference is built only when the check fails; gtest doesn't evaluate
    // the streamed part otherwise.
    EXPECT_TRUE(fast.output == reference.output) << FirstDifference(fast.output, reference.output);
    EXPECT_EQ(fast.tables, reference.tables);
  }
  // The reference is held to the same rule as the engine compared with it. Its record is returned
  // because agreement alone isn't enough: two engines that both refuse a file agree too, so the
  // callers also check the result they expect.
  EXPECT_EQ(reference.outputExists, reference.result == 0);
  return reference;
}

// Other tests pick from this list by position: ChainSettings takes entries 0 and 2,
// EngineSelections entries 1 and 2. Add new ways at the end, or those tests will silently run
// different ones.
const std::vector<EngineOptions>& EveryWay() {
  static const std::vector<EngineOptions> ways = {
      {TestedEngine::Streaming, 1, std::uint64_t{8} << 20},
      {TestedEngine::Streaming, 3, std::uint64_t{8} << 20},
      {TestedEngine::Streaming, 2, 40000},
      {TestedEngine::Streaming, 4, 1},  // every block a window of its own
  };
  return ways;
}

FilterSettings Preset(int position) {
  FilterSettings settings;
  ApplyPreset(position, settings);
  return settings;
}

// --- Recordings from the generator, one feature or fault at a time ---

struct RecordingCase {
  // A string of its own rather than a literal, because the fault cases build their names at run
  // time.
  std::string name;
  // A function rather than a finished plan, so the plan is made afresh when the test runs.
  std::function<RecordingPlan()> plan;
  bool succeeds;
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

// Each case starts from its own new small recording, so a change made for one case can't reach
// another.
RecordingPlan Small(std::function<void(RecordingPlan&)> change) {
  RecordingPlan plan = gen::SmallRecording();
  change(plan);
  return plan;
}

// Gaps and varied block sizes are on in every recording made here, so cases that differ in the
// number of channels also have channels whose blocks don't line up.
RecordingPlan Channels(int count, double seconds) {
  RecordingPlan plan = gen::SmallRecording();
  plan.slowChannels = gen::NumberedSlowChannels(count, 1000);
  plan.seconds = seconds;
  plan.gapProbability = 0.1;
  plan.varyBlockSizes = true;
  return plan;
}

class GeneratedRecording : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(GeneratedRecording, EnginesAgree) {
  const RecordingCase& c = GetParam();
  ScratchFolder folder;
  const std::string input = folder.Path("in.kdr");
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(c.plan(), input, error)) << error;
  // Default settings, the selection that loading makes, and all four ways of EveryWay.
  const RunRecord reference = ExpectEnginesAgree(input, FilterSettings{}, nullptr, EveryWay());
  EXPECT_EQ(reference.result == 0, c.succeeds) << ::testing::PrintToString(reference.events);
}

// The names become parts of gtest test names, so they may hold only letters, digits and
// underscores and must differ from one another.
std::vector<RecordingCase> FeatureCases() {
  return {
      {"Small", [] { return gen::SmallRecording(); }, true},
      {"Sample", [] { return gen::SampleRecording(); }, true},
      {"Gaps", [] { return Small([](RecordingPlan& s) { s.gapProbability = 0.4; }); }, true},
      {"FractionalGaps", [] { return Small([](RecordingPlan& s) {
         s.gapProbability = 0.4;
         s.fractionalGaps = true;
       }); }, true},
      {"VariedBlocks", [] { return Small([](RecordingPlan& s) { s.varyBlockSizes = true; }); }, true},
      {"ZeroWaveformBlocks", [] { return Small([](RecordingPlan& s) { s.zeroWaveformBlocks = true; }); }, true},
      {"StrayBytes", [] { return Small([](RecordingPlan& s) { s.trailingStrayBytes = 11; }); }, true},
      {"Scrambled", [] { return Small([](RecordingPlan& s) { s.scrambleUninterpretedBytes = true; }); }, true},
      {"MostlySpikes", [] { return Small([](RecordingPlan& s) { s.spikeByteShare = 0.9; }); }, true},
      {"NoSpikeOrEventChannels", [] { return Small([](RecordingPlan& s) {
         s.spikeChannels = 0;
         s.eventChannels = 0;
       }); }, true},
      {"OneChannel", [] { return Channels(1, 30); }, true},
      {"TwoChannels", [] { return Channels(2, 10); }, true},
      {"ThreeChannels", [] { return Channels(3, 10); }, true},
      {"FiveChannels", [] { return Channels(5, 6); }, true},
      {"NineChannels", [] { return Channels(9, 4); }, true},
      {"SeventeenChannels", [] { return Channels(17, 3); }, true},
      // With one worker, groups as large as they get: more channels than the
      // widest call has lanes.
      {"SeventyChannels", [] { return Channels(70, 2); }, true},
      {"Clock30000Rate500", [] { return Small([](RecordingPlan& s) {
         // 30000 ticks a second at 500 Hz make 60 ticks per sample.
         s.fastRate = 30000;
         s.slowChannels = gen::NumberedSlowChannels(3, 500);
         s.gapProbability = 0.3;
         s.fractionalGaps = true;
       }); }, true},
      {"Rate2000", [] { return Small([](RecordingPlan& s) { s.slowChannels = gen::NumberedSlowChannels(4, 2000); }); },
       true},
      {"OneSampleBlocks", [] { return Small([](RecordingPlan& s) {
         s.blockSamples = 1;
         s.seconds = 0.5;
       }); }, true},
      // A channel's chunk of one-sample blocks is written a buffer's worth at a time.
      {"LongChannelOfOneSampleBlocks", [] { return Small([](RecordingPlan& s) {
         // 40 seconds at 1000 Hz are about 40000 samples, each behind a block header of its own,
         // so the headers take up more of the output than the samples do.
         s.blockSamples = 1;
         s.seconds = 40;
         s.slowChannels = gen::NumberedSlowChannels(1, 1000);
       }); }, true},
      {"LargestBlocks", [] { return Small([](RecordingPlan& s) {
         // A block header holds its number of samples as a signed 16-bit value, so 32767 is the
         // most it can state. 70 seconds at 1000 Hz are about 70000 samples, more than the 65534
         // that fit in two such blocks, so each channel needs at least a third.
         s.blockSamples = 32767;
         s.seconds = 70;
         s.slowChannels = gen::NumberedSlowChannels(2, 1000);
       }); }, true},
      {"HighChannelNumbers", [] { return Small([](RecordingPlan& s) {
         s.slowChannels = gen::NumberedSlowChannels(3, 1000, 1019);
       }); }, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Features, GeneratedRecording, ::testing::ValuesIn(FeatureCases()),
                         [](const auto& tested) { return tested.param.name; });

// Makes a case of each fault the generator knows, so a fault added to AllFaults is tested without
// a change here. It is expected to make the conversion fail unless it is listed among the
// exceptions below.
std::vector<RecordingCase> FaultCases() {
  std::vector<RecordingCase> cases;
  for (const gen::Fault fault : gen::AllFaults()) {
    std::string name(gen::FaultName(fault));
    // Hyphens aren't allowed in gtest test names.
    for (char& ch : name) {
      if (ch == '-') ch = '_';
    }
    // The faults a conversion gets past. For these the output must match the reference byte for
    // byte; for the others both engines must fail with the same messages and leave no output.
    const bool succeeds = fault == gen::Fault::OneWaveformZeroWords || fault == gen::Fault::DuplicateSlowChannel ||
                          fault == gen::Fault::EndsInsidePayload;
    // The fault is captured by value in both lambdas, since the outer one is kept in the case and
    // called long after the loop variable is gone.
    cases.push_back({name, [fault] {
                       return Small([fault](RecordingPlan& s) {
                         s.fault = fault;
                         s.gapProbability = 0.2;
                       });
                     },
                     succeeds});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, GeneratedRecording, ::testing::ValuesIn(FaultCases()),
                         [](const auto& tested) { return tested.param.name; });

// --- Every preset and every stage of the chain ---

struct ChainCase {
  // Only the pointer is kept, so a name must be a literal or have static storage, as the arrays in
  // ChainCases do.
  const char* name;
  FilterSettings settings;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

std::vector<ChainCase> ChainCases() {
  std::vector<ChainCase> cases;
  // Needs one name per preset. If kPreampPresetCount grows without a new name, the missing entries
  // are null pointers, from which the test's name can't be made; if it shrinks, the surplus names
  // no longer compile.
  static const char* const presetNames[kPreampPresetCount] = {"Preset0", "Preset1", "Preset2", "Preset3",
                                                              "Preset4", "Preset5", "Preset6", "Preset7",
                                                              "Preset8", "Preset9", "Preset10", "Preset11"};
  for (int p = 0; p < kPreampPresetCount; ++p) cases.push_back({presetNames[p], Preset(p)});
  FilterSettings none;
  none.highpassType = FilterType::None;
  none.lowpassType = FilterType::None;
  cases.push_back({"NoFilters", none});
  for (const int poles : {2, 4, 6, 8, 10, 12}) {
    // Indexed by poles / 2 - 1, so 2 poles take the first name and 12 poles the sixth. A new pole
    // count needs its name at the matching place.
    static const char* const names[] = {"Separator2", "Separator4", "Separator6",
                                        "Separator8", "Separator10", "Separator12"};
    FilterSettings s = Preset(3);
    s.separatorEnabled = true;
    // Elliptic for 4, 8 and 12 poles, Butterworth for 2, 6 and 10. Bessel isn't reached by this
    // loop and has a case of its own below.
    s.separatorType = poles % 4 == 0 ? FilterType::Elliptic : FilterType::Butterworth;
    s.separatorPoles = poles;
    s.separatorFreq = 220.0;
    cases.push_back({names[poles / 2 - 1], s});
  }
  FilterSettings bessel = Preset(5);
  bessel.separatorEnabled = true;
  bessel.separatorType = FilterType::Bessel;
  bessel.separatorPoles = 4;
  cases.push_back({"BesselSeparator", bessel});
  FilterSettings ac = Preset(0);
  ac.headstageCoupling = HeadstageCoupling::StandardAC;
  cases.push_back({"HeadstageAc", ac});
  FilterSettings vlsi = Preset(2);
  vlsi.headstageCoupling = HeadstageCoupling::VlsiAC;
  cases.push_back({"HeadstageVlsi", vlsi});
  FilterSettings breakout = Preset(4);
  breakout.breakoutBoard = true;
  cases.push_back({"Breakout", breakout});
  FilterSettings every = Preset(1);
  every.separatorEnabled = true;
  every.separatorType = FilterType::Elliptic;
  every.separatorPoles = 6;
  every.separatorFreq = 250.0;
  every.headstageCoupling = HeadstageCoupling::VlsiAC;
  every.breakoutBoard = true;
  cases.push_back({"EveryStage", every});
  // Built on the default settings instead of a preset, so the filter types are the defaults and
  // only the pole counts and the coupling differ from them.
  FilterSettings onePoles;
  onePoles.highpassPoles = 1;
  onePoles.lowpassPoles = 1;
  onePoles.headstageCoupling = HeadstageCoupling::StandardAC;
  cases.push_back({"OnePoleFilters", onePoles});
  return cases;
}

class ChainSettings : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainSettings, EnginesAgree) {
  ScratchFolder folder;
  const std::string input = folder.Path("in.kdr");
  // Five channels of three seconds, with gaps and varied block sizes from Channels. Blocks without
  // samples and fractional gaps are added so that each chain also meets these.
  RecordingPlan plan = Channels(5, 3);
  plan.zeroWaveformBlocks = true;
  plan.fractionalGaps = true;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, input, error)) << error;
  // One worker with 8 MiB windows, and two workers with windows of 40000 bytes.
  const RunRecord reference = ExpectEnginesAgree(input, GetParam().settings, nullptr,
                                                 {EveryWay()[0], EveryWay()[2]});
  // No chain listed may be refused. Without this check, settings that both engines reject would
  // pass as agreement.
  EXPECT_EQ(reference.result, 0) << ::testing::PrintToString(reference.events);
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainSettings, ::testing::ValuesIn(ChainCases()),
                         [](const auto& tested) { return std::string(tested.param.name); });

// --- Channel selections on the sample recording (channels 0-3 and 8-11 at 1000 Hz,
// 16 at 5000 Hz, 31 switched off) ---

TEST(EngineSelections, EnginesAgree) {
  ScratchFolder folder;
  const std::string input = folder.Path("sample.kdr");
  std::string error;
  RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 20;
  ASSERT_TRUE(gen::WriteRecording(plan, input, error)) << error;
  const struct {
    const char* name;
    std::vector<int> channels;
    bool succeeds;
  } cases[] = {
      {"one channel", {2}, true},
      {"first and last", {0, 11}, true},
      {"every other", {0, 2, 8, 10}, true},
      {"with the fast and the switched-off channel", {1, 16, 31}, true},
      {"only channels that cannot be aligned", {16, 31}, false},
      {"a number without a header", {3, 500}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what loading selected before setting the case's own channels; otherwise these would
    // only be added to the others. The case is captured by reference, which holds because the
    // selection is used only within this turn of the loop.
    const Selection select = [&c](ConversionState& state) {
      state.selected.fill(false);
      for (const int channel : c.channels) state.selected[static_cast<std::size_t>(channel)] = true;
    };
    // Both of these ways use more than one worker, so the selected channels, few as they are, are
    // also shared out between workers.
    const RunRecord reference = ExpectEnginesAgree(input, Preset(6), select, {EveryWay()[1], EveryWay()[2]});
    EXPECT_EQ(reference.result == 0, c.succeeds);
  }
}

// --- Hand-made files for what the generator does not make ---

struct BuiltCase {
  const char* name;
  std::function<void(KdrBuilder&)> build;
  bool succeeds;
};

void PrintTo(const BuiltCase& c, std::ostream* os) { *os << c.name; }

class BuiltFile : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltFile, EnginesAgree) {
  ScratchFolder folder;
  KdrBuilder builder;
  GetParam().build(builder);
  const std::string input = folder.Path("in.kdr");
  WriteFixture(builder, input);
  const RunRecord reference = ExpectEnginesAgree(input, FilterSettings{}, nullptr, EveryWay());
  EXPECT_EQ(reference.result == 0, GetParam().succeeds) << ::testing::PrintToString(reference.events);
}

// Adds blocks of type 1 with 32 samples each, 7 ticks apart. Put between the continuous blocks,
// they give the engines data to copy through among the data to align.
void Spikes(KdrBuilder& b, std::uint32_t timestamp, int count) {
  for (int i = 0; i < count; ++i) {
    b.AddBlock(MakeBlockHeader(1, timestamp + 7 * static_cast<std::uint32_t>(i), 1, 1, 32), TestSignal(32, i));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltFile,
    ::testing::Values(
        // A gap of 300 000 samples: far more zeros than one chunk, passed over as a run.
        BuiltCase{"LongGap",
                  [](KdrBuilder& b) {
                    b.AddSpikeHeader();
                    b.AddSlowHeader(0, "A", 1000);
                    b.AddSlowHeader(1, "B", 1000);
                    b.AddContinuousBlock(0, 0, TestSignal(1500, 1));
                    b.AddContinuousBlock(1, 0, TestSignal(1500, 2));
                    Spikes(b, 100, 3);
                    // At 40 ticks per sample this block starts at sample 301500. Channel A's first
                    // block ended at sample 1500, which leaves the gap of 300000.
                    b.AddContinuousBlock(0, 40u * 301500u, TestSignal(1500, 3));
                    // Starts just where B's first block ends, so B has no gap and is 3000 samples
                    // long against A's 303000.
                    b.AddContinuousBlock(1, 40u * 1500u, TestSignal(1500, 4));
                  },
                  true},
        // Channel A lies in the first half of the file, B in the second.
        BuiltCase{"ChannelsInDifferentWindows",
                  [](KdrBuilder& b) {
                    b.AddSpikeHeader();
                    b.AddSlowHeader(4, "A", 1000);
                    b.AddSlowHeader(2, "B", 1000);
                    // 1000 samples at 40 ticks fill the 40000 ticks between blocks, so neither
                    // channel has gaps. The samples alone take 48000 bytes, so the file fits in
                    // one window of 8 MiB but not in one of 40000 bytes.
                    for (std::uint32_t k = 0; k < 12; ++k) {
                      b.AddContinuousBlock(4, k * 40000u, TestSignal(1000, static_cast<int>(k)));
                      Spikes(b, k * 40000u, 2);
                    }
                    for (std::uint32_t k = 0; k < 12; ++k) {
                      b.AddContinuousBlock(2, 480000u + k * 40000u, TestSignal(1000, static_cast<int>(k) + 20));
                      Spikes(b, 480000u + k * 40000u, 2);
                    }
                  },
                  true},
        // A selected channel whose only blocks carry no samples is copied like the rest.
        BuiltCase{"ChannelWithOnlyEmptyBlocks",
                  [](KdrBuilder& b) {
                    b.AddSlowHeader(0, "A", 1000);
                    b.AddSlowHeader(1, "Empty", 1000);
                    for (std::uint32_t k = 0; k < 6; ++k) {
                      b.AddContinuousBlock(0, k * 20000u, TestSignal(500, static_cast<int>(k)));
                      // Two ways for a block to carry nothing: one waveform of 0 samples here, and
                      // no waveform although 77 samples are stated in the next line. Neither is
                      // followed by a payload.
                      b.AddBlock(MakeBlockHeader(5, k * 20000u, 1, 1, 0), {});
                      b.AddBlock(MakeBlockHeader(5, k * 20000u, 1, 0, 77), {});
                    }
                  },
                  true},
        // Channel A starts with a block announcing one waveform of no samples, long
        // before its first samples; B's empty block lies in a window of its own.
        BuiltCase{"FirstBlockWithoutSamples",
                  [](KdrBuilder& b) {
                    b.AddSpikeHeader();
                    b.AddSlowHeader(0, "A", 1000);
                    b.AddSlowHeader(1, "B", 1000);
                    b.AddBlock(MakeBlockHeader(5, 400, 0, 1, 0), {});
                    // These 40 spike blocks put distance between the two empty blocks in the file,
                    // so that small windows separate them.
                    Spikes(b, 500, 40);
                    b.AddBlock(MakeBlockHeader(5, 800, 1, 1, 0), {});
                    for (std::uint32_t k = 0; k < 6; ++k) {
                      // 400 samples last 16000 of the 20000 ticks up to A's next block, which
                      // leaves gaps of 100 samples. B's 500 samples in steps of 24000 ticks leave
                      // gaps of the same length at other times.
                      b.AddContinuousBlock(0, 40000u + k * 20000u, TestSignal(400, static_cast<int>(k)));
                      b.AddContinuousBlock(1, 40000u + k * 24000u, TestSignal(500, static_cast<int>(k) + 7));
                      Spikes(b, 40000u + k * 20000u, 3);
                    }
                  },
                  true},
        // Blocks of a channel number without a header are copied through.
        BuiltCase{"ChannelWithoutHeader",
                  [](KdrBuilder& b) {
                    b.AddSlowHeader(0, "A", 1000);
                    for (std::uint32_t k = 0; k < 5; ++k) {
                      // Channel 7 never gets a header in this file, while channel 0 has one and is
                      // aligned. Their blocks alternate, so copying and aligning take turns.
                      b.AddContinuousBlock(7, k * 8000u, TestSignal(200, static_cast<int>(k)));
                      b.AddContinuousBlock(0, k * 8000u, TestSignal(200, static_cast<int>(k) + 9));
                    }
                  },
                  true},
        // The channel's last block wraps its span below its samples, after copies.
        BuiltCase{"SpanWrappedLate",
                  [](KdrBuilder& b) {
                    b.AddSpikeHeader();
                    b.AddSlowHeader(0, "A", 1000);
                    b.AddSlowHeader(1, "B", 1000);
                    for (std::uint32_t k = 0; k < 8; ++k) {
                      b.AddContinuousBlock(0, k * 4000u, TestSignal(100, static_cast<int>(k)));
                      Spikes(b, k * 4000u, 3);
                      b.AddContinuousBlock(1, k * 4000u, TestSignal(100, static_cast<int>(k) + 30));
                    }
                    // The block's 100 samples last 4000 ticks, so its end passes 2^32 and comes
                    // out as 3744. That is below the 32000 ticks B's first eight blocks already
                    // fill, which is why the run must fail. As this shows only near the end of the
                    // file, an engine that writes while it reads has output to take back.
                    b.AddContinuousBlock(1, 0xFFFFFF00u, TestSignal(100, 50));
                    Spikes(b, 0xFFFFFF00u, 2);
                  },
                  false},
        // Two channels pass their span; the one whose block comes first is named.
        BuiltCase{"TwoSpansWrapped",
                  [](KdrBuilder& b) {
                    b.AddSlowHeader(0, "A", 1000);
                    b.AddSlowHeader(1, "B", 1000);
                    b.AddContinuousBlock(0, 0, TestSignal(10, 1));
                    b.AddContinuousBlock(1, 0, TestSignal(10, 2));
                    Spikes(b, 0, 4);
                    // Ends at 3984 after passing 2^32, while the channel's 110 samples need 4400
                    // ticks. B's block must stay ahead of A's: the engines' messages are compared,
                    // and the case is there for which channel they name.
                    b.AddContinuousBlock(1, 0xFFFFFFF0u, TestSignal(100, 3));
                    b.AddContinuousBlock(0, 0xFFFFFFF0u, TestSignal(100, 4));
                  },
                  false},
        // Timestamps that run past 2^32 ticks and blocks one sample long.
        BuiltCase{"TimestampsWrapAround",
                  [](KdrBuilder& b) {
                    // With the clock at the channel's own rate, one tick is one sample, so blocks
                    // of one sample on successive ticks leave no gap.
                    b.fileHeader().setFastRate(1000);
                    b.AddSlowHeader(0, "A", 1000);
                    for (std::uint32_t k = 0; k < 50; ++k) {
                      // The unsigned sum wraps to 0 at k = 32, so 32 blocks lie before the wrap
                      // and 18 after it. Taken modulo 2^32, the last timestamp is still just 49
                      // ticks after the first, so unlike the two cases above this one must
                      // succeed.
                      b.AddContinuousBlock(0, 0xFFFFFFE0u + k, TestSignal(1, static_cast<int>(k)));
                    }
                  },
                  true},
        // A one-sample channel and a channel whose only block starts a run of equal samples.
        BuiltCase{"ShortAndConstantChannels",
                  [](KdrBuilder& b) {
                    b.AddSlowHeader(0, "One", 1000);
                    b.AddSlowHeader(1, "Flat", 1000);
                    b.AddSlowHeader(2, "Zero", 1000);
                    // The three channels have 1, 5000 and 700 samples, so channels of very unequal
                    // length, two of them without any change in value, are converted in one run.
                    b.AddContinuousBlock(0, 0, TestSignal(1, 1));
                    b.AddContinuousBlock(1, 0, std::vector<std::int16_t>(5000, -1234));
                    b.AddContinuousBlock(2, 0, std::vector<std::int16_t>(700, 0));
                  },
                  true}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zentrel::test
