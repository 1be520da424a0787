// The built kdr-align run on generated recordings: each option's effect on the
// output, messages on standard error, batches, exit statuses, and the input never
// taken as the output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "KdrAlignRun.h"
#include "KdrTestSupport.h"
#include "filters/PreampPresets.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// Channels 1-4 and 9-12 at 1000 Hz, 17 at 5000 Hz and 32 switched off (as users
// number them), with gaps and every harmless oddity of the format.
void WriteSample(const ScratchFolder& folder, const std::string& name, std::uint64_t seed = 20240611) {
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 6;
  plan.seed = seed;
  std::string error;
  // ASSERT_TRUE leaves only this helper: the calling test is marked as failed but runs on without
  // its recording.
  ASSERT_TRUE(gen::WriteRecording(plan, folder.Path(name), error)) << error;
}

// Starts from default settings and lets ApplyPreset change them. position is the number typed
// after --preset, so Preset(3) goes with "--preset 3".
FilterSettings Preset(int position) {
  FilterSettings settings;
  ApplyPreset(position, settings);
  return settings;
}

// One row of the table: the options typed before rec.kdr, and the settings and channels with which
// the model must arrive at the same bytes.
struct OptionCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::vector<std::string> args;
  FilterSettings settings;
  // Counted from 0, while --channels counts from 1: "2,9-10" becomes {1, 8, 9}.
  std::vector<std::int16_t> channels;  // empty: every channel of at most 2000 Hz
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter; without it the
// row would be printed as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

// settings comes by value, so change works on a copy. With({}, ...) starts from the defaults and
// With(Preset(3), ...) from a preset, which lets a row state just what its options alter.
FilterSettings With(FilterSettings settings, const std::function<void(FilterSettings&)>& change) {
  change(settings);
  return settings;
}

class KdrAlignOptions : public ::testing::TestWithParam<OptionCase> {};

// Runs the program with the row's options, then computes the expected file from the same input
// bytes with ExpectedOutput. The comparison is over the whole file, so a difference in copied data
// fails the row as much as one in the aligned channels.
TEST_P(KdrAlignOptions, OutputIsTheModelsForTheseSettings) {
  const OptionCase& c = GetParam();
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  std::vector<std::string> args = c.args;
  args.push_back("rec.kdr");
  const ProgramRun run = RunKdrAlign(folder, args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The whole of standard error is compared, so an extra note fails the row. The Quiet row expects
  // this line too: -q does not silence it.
  EXPECT_EQ(run.err, "rec.kdr: Output file written as rec-aligned.kdr.\n");
  EXPECT_EQ(run.out, "");
  const std::vector<std::uint8_t> input = ReadBytes(folder.Path("rec.kdr"));
  const std::vector<std::int16_t> channels = c.channels.empty() ? ChannelsUpTo2000Hz(input) : c.channels;
  EXPECT_TRUE(ReadBytes(folder.Path("rec-aligned.kdr")) == ExpectedOutput(input, c.settings, 1000, channels))
      << "output differs from the model's";
}

INSTANTIATE_TEST_SUITE_P(
    Options, KdrAlignOptions,
    ::testing::Values(
        OptionCase{"Defaults", {}, FilterSettings{}, {}},
        OptionCase{"Quiet", {"-q"}, FilterSettings{}, {}},
        OptionCase{"PresetOnePole", {"--preset", "3"}, Preset(3), {}},
        OptionCase{"MethodReverse", {"--method", "reverse"}, FilterSettings{}, {}},
        OptionCase{"MethodPhase", {"--method", "phase", "--preset", "3", "--headstage", "ac"},
                   With(Preset(3),
                        [](FilterSettings& s) {
                          // The MethodReverse row expects plain default settings, so naming
                          // reverse must give the same file as leaving --method out; phase has to
                          // be set here. Both changes go on top of preset 3.
                          s.method = AlignmentMethod::Phase;
                          s.headstageCoupling = HeadstageCoupling::StandardAC;
                        }),
                   {}},
        OptionCase{"PresetWithoutLowpass", {"--preset", "10"}, Preset(10), {}},
        OptionCase{"Highpass", {"--highpass", "elliptic:4:1.5"},
                   With({}, [](FilterSettings& s) {
                     // The argument reads type:poles:frequency, so "elliptic:4:1.5" fills these
                     // three fields in that order.
                     s.highpassType = FilterType::Elliptic;
                     s.highpassPoles = 4;
                     s.highpassFreq = 1.5;
                   }),
                   {}},
        OptionCase{"LowpassOverPreset", {"--preset", "9", "--lowpass", "bessel:2:300"},
                   With(Preset(9), [](FilterSettings& s) {
                     // --lowpass replaces all three lowpass fields of preset 9; whatever else the
                     // preset sets stays in force.
                     s.lowpassType = FilterType::Bessel;
                     s.lowpassPoles = 2;
                     s.lowpassFreq = 300.0;
                   }),
                   {}},
        OptionCase{"NoLowpass", {"--lowpass", "none"},
                   With({}, [](FilterSettings& s) { s.lowpassType = FilterType::None; }), {}},
        OptionCase{"NoHighpass", {"--highpass", "none:2:1"},
                   With({}, [](FilterSettings& s) {
                     // The frequency after "none" is still carried into the expected settings,
                     // while the pole count keeps its default.
                     s.highpassType = FilterType::None;
                     s.highpassFreq = 1.0;
                   }),
                   {}},
        OptionCase{"Separator", {"--separator", "bessel:8:150"},
                   With({}, [](FilterSettings& s) {
                     // Giving --separator both switches the separator on and defines it, so the
                     // flag has to be set along with type, poles and frequency.
                     s.separatorEnabled = true;
                     s.separatorType = FilterType::Bessel;
                     s.separatorPoles = 8;
                     s.separatorFreq = 150.0;
                   }),
                   {}},
        OptionCase{"StandardAcHeadstage", {"--headstage", "ac"},
                   With({}, [](FilterSettings& s) { s.headstageCoupling = HeadstageCoupling::StandardAC; }), {}},
        OptionCase{"VlsiHeadstageAndBreakout", {"--headstage", "vlsi", "--breakout"},
                   With({}, [](FilterSettings& s) {
                     s.headstageCoupling = HeadstageCoupling::VlsiAC;
                     s.breakoutBoard = true;
                   }),
                   {}},
        OptionCase{"ChannelList", {"--channels", "2,9-10"}, FilterSettings{}, {1, 8, 9}}),
    [](const ::testing::TestParamInfo<OptionCase>& tested) { return std::string(tested.param.name); });

// A relative --output is taken from the scratch folder the program runs in, and the message
// repeats it as typed. The default name must then stay unused, or the run would have written two
// files.
TEST(KdrAlign, OutputOption) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  std::filesystem::create_directory(folder.Path("out"));
  const ProgramRun run = RunKdrAlign(folder, {"--output", "out/aligned.kdr", "rec.kdr"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "rec.kdr: Output file written as out/aligned.kdr.\n");
  EXPECT_FALSE(FileExists(folder.Path("rec-aligned.kdr")));
  const std::vector<std::uint8_t> input = ReadBytes(folder.Path("rec.kdr"));
  EXPECT_TRUE(ReadBytes(folder.Path("out/aligned.kdr")) ==
              ExpectedOutput(input, FilterSettings{}, 1000, ChannelsUpTo2000Hz(input)));
}

TEST(KdrAlign, ListedChannelsTheFileCannotAlignAreNamed) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  // The sample has no channel 5, and 17 runs at 5000 Hz, so of the three only channel 1 is
  // aligned. Both others draw a note but leave the exit status at 0.
  const ProgramRun run = RunKdrAlign(folder, {"--channels", "1,5,17", "rec.kdr"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "rec.kdr: channel 5 is not a slow channel of this file; ignored.\n"
            "rec.kdr: channel 17 runs at 5000 Hz, outside 1 to 2000 Hz; it is copied unchanged.\n"
            "rec.kdr: Output file written as rec-aligned.kdr.\n");
  const std::vector<std::uint8_t> input = ReadBytes(folder.Path("rec.kdr"));
  // Channel 1 alone, as index 0: the model must leave channel 17's data as it was.
  EXPECT_TRUE(ReadBytes(folder.Path("rec-aligned.kdr")) == ExpectedOutput(input, FilterSettings{}, 1000, {0}));
}

// Settings that only fail against the file's rate fail the file, not the command.
TEST(KdrAlign, SettingsTheFileRateRefuses) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  // 1500 Hz is a well-formed value, but the channels to align run at 1000 Hz and a digital lowpass
  // must lie below half the rate, here 500 Hz. That cannot be known before the file is read, hence
  // exit status 1 and messages that begin with the file's name, not the status 2 of a usage error.
  const ProgramRun run = RunKdrAlign(folder, {"--lowpass", "butterworth:4:1500", "rec.kdr"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "rec.kdr: There was an error in the preamp lowpass filter definition - please check values and retry.\n"
            "rec.kdr: There was an error initializing the filters - bad filter parameter value?\n");
}

TEST(KdrAlign, BatchGoesOnAfterAFailureAndCountsSuccesses) {
  ScratchFolder folder;
  WriteSample(folder, "a.kdr", 1);
  WriteSample(folder, "c.kdr", 3);
  // The missing file stands between two good ones, so c.kdr is converted only if the batch goes on
  // after the failure. One failure is enough for exit status 1, and -q leaves both the error and
  // the summary in place.
  const ProgramRun run = RunKdrAlign(folder, {"-q", "a.kdr", "missing.kdr", "c.kdr"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "a.kdr: Output file written as a-aligned.kdr.\n"
            "missing.kdr: Can't open KDR file! (No such file or directory)\n"
            "c.kdr: Output file written as c-aligned.kdr.\n"
            "2 of 3 files were processed successfully.\n");
  for (const char* name : {"a", "c"}) {
    const std::vector<std::uint8_t> input = ReadBytes(folder.Path(std::string(name) + ".kdr"));
    EXPECT_TRUE(ReadBytes(folder.Path(std::string(name) + "-aligned.kdr")) ==
                ExpectedOutput(input, FilterSettings{}, 1000, ChannelsUpTo2000Hz(input)))
        << name;
  }

  // Runs over the outputs of the first batch: existing output files are no error without
  // --skip-existing.
  const ProgramRun allGood = RunKdrAlign(folder, {"a.kdr", "c.kdr"});
  EXPECT_EQ(allGood.exitCode, 0);
  // The leading newline makes the summary start a line of its own after earlier messages.
  EXPECT_NE(allGood.err.find("\n2 of 2 files were processed successfully.\n"), std::string::npos) << allGood.err;
  // Without a terminal there is no progress line.
  EXPECT_EQ(allGood.err.find('\r'), std::string::npos);
}

TEST(KdrAlign, InputIsNeverTheOutput) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  std::filesystem::create_symlink(folder.Path("rec.kdr"), folder.Path("link.kdr"));
  const std::vector<std::uint8_t> before = ReadBytes(folder.Path("rec.kdr"));
  // Three ways to name the input: the same text, another spelling of the path, and a symbolic
  // link. Comparing names as text would catch the first alone; the other two need the files
  // themselves compared.
  for (const char* output : {"rec.kdr", "./rec.kdr", "link.kdr"}) {
    const ProgramRun run = RunKdrAlign(folder, {"-o", output, "rec.kdr"});
    // Status 1, not 2: the refusal belongs to the file being converted, and its message starts
    // with the input's name.
    EXPECT_EQ(run.exitCode, 1) << output;
    EXPECT_EQ(run.err, "rec.kdr: Error: the output file is the input file rec.kdr - choose another output name!\n")
        << output;
    // Compared in every round, so the label tells which spelling let the input be changed.
    EXPECT_TRUE(ReadBytes(folder.Path("rec.kdr")) == before) << output;
  }
}

TEST(KdrAlign, UsageErrorsWriteNothing) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  // Values out of range, not a number, an unknown filter type, a reversed channel range, -o with
  // two file arguments, and no argument at all. The -o row is refused although both arguments name
  // the same file. Unlike the 1500 Hz lowpass above, these are rejected whatever the recording
  // holds.
  const std::vector<std::vector<std::string>> cases{
      {"--highpass", "butterworth:2:0.01", "rec.kdr"},
      {"--lowpass", "bessel:4:abc", "rec.kdr"},
      {"--separator", "chebyshev:4:200", "rec.kdr"},
      {"--channels", "3-1", "rec.kdr"},
      {"--preset", "12", "rec.kdr"},
      {"-o", "x.kdr", "rec.kdr", "rec.kdr"},
      {},
  };
  for (const auto& args : cases) {
    const ProgramRun run = RunKdrAlign(folder, args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("kdr-align: "), std::string::npos) << run.err;
    // All rows share one folder, so both possible output names are looked for after each run; the
    // label of the first failing row is the one to follow.
    EXPECT_FALSE(FileExists(folder.Path("rec-aligned.kdr")));
    EXPECT_FALSE(FileExists(folder.Path("x.kdr")));
  }
}

TEST(KdrAlign, HelpAndVersion) {
  ScratchFolder folder;
  const ProgramRun help = RunKdrAlign(folder, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--channels"), std::string::npos);
  const ProgramRun version = RunKdrAlign(folder, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind with position 0 can match at the very start only, so this tests for a prefix; the
  // version text after it is left open.
  EXPECT_EQ(version.out.rfind("kdr-align ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace zentrel::test
