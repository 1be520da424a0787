// The kdr-gen command: presets and options reach the recording writer, and bad
// options fail with a nonzero exit status.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/SettingsProfile.h"
#include "filters/PreampPresets.h"
#include "tests/kdrgen/FileWalk.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::gen {
namespace {

using zentrel::testing::ReadAll;
using zentrel::testing::ScratchFolder;

// Runs the built kdr-gen with the words of arguments (separated by spaces); its
// exit status. What it prints goes to the file output, when one is named.
int RunKdrGen(const std::string& arguments, const std::string& output = "") {
  // The stream splits at whitespace and knows no quoting, so "--rate 500" becomes two words, an
  // empty string gives no words at all, and a path with a space in it would arrive as two
  // arguments.
  std::vector<std::string> words;
  std::istringstream split(arguments);
  for (std::string word; split >> word;) words.push_back(word);
  test::RunOptions options;
  // Standard error joins standard output, so the file written below holds the command's messages
  // as well as its listing.
  options.errorIntoOutput = true;
  const test::ProgramRun run = test::RunProgram(KDR_GEN_PATH, words, ".", options);
  // Written before the status is returned and whatever that status is, so a failed run leaves its
  // text behind too.
  if (!output.empty()) zentrel::testing::WriteAll(output, std::vector<std::uint8_t>(run.out.begin(), run.out.end()));
  return run.exitCode;
}

// The library serves as the reference: the same plan is written once by calling WriteRecording and
// once by running the program, and the two files must agree byte for byte. The asserts stop the
// test before a comparison if either writer reports failure.
TEST(KdrGenCommand, APresetWritesWhatTheLibraryWrites) {
  ScratchFolder scratch;
  std::string error;
  ASSERT_TRUE(WriteRecording(SmallRecording(), scratch.Path("lib.kdr"), error)) << error;
  ASSERT_EQ(RunKdrGen("--preset small -o " + scratch.Path("cmd.kdr")), 0);
  EXPECT_EQ(ReadAll(scratch.Path("cmd.kdr")), ReadAll(scratch.Path("lib.kdr")));

  // The second preset is compared with its length overridden on both sides, which also shows that
  // an option given with a preset changes that one value and leaves the rest of the preset alone.
  RecordingPlan sample = SampleRecording();
  sample.seconds = 3;
  ASSERT_TRUE(WriteRecording(sample, scratch.Path("lib-sample.kdr"), error)) << error;
  ASSERT_EQ(RunKdrGen("--preset sample --seconds 3 -o " + scratch.Path("cmd-sample.kdr")), 0);
  EXPECT_EQ(ReadAll(scratch.Path("cmd-sample.kdr")), ReadAll(scratch.Path("lib-sample.kdr")));
}

// Each field set on the plan has its counterpart among the options below, so the two lists must be
// changed together. No preset is named on the command line: the fields not set here match only
// because the command starts from the small recording by itself.
TEST(KdrGenCommand, OptionsShapeTheRecording) {
  ScratchFolder scratch;
  RecordingPlan plan = SmallRecording();
  // The plan counts channels from 0 and the command line from 1, so the 10 here pairs with
  // --first-channel 11.
  plan.slowChannels = NumberedSlowChannels(3, 500, 10);
  plan.seconds = 1.5;
  plan.fastRate = 30000;
  plan.spikeChannels = 0;
  plan.eventChannels = 3;
  plan.seed = 11;
  plan.blockSamples = 120;
  plan.varyBlockSizes = true;
  plan.gapProbability = 0.25;
  plan.fractionalGaps = true;
  plan.zeroWaveformBlocks = true;
  plan.spikeByteShare = 0.1;
  plan.trailingStrayBytes = 3;
  plan.scrambleUninterpretedBytes = true;
  // A fault is part of what gets written, not a failure to write: the library call must still
  // return true and the command must still exit with 0.
  plan.fault = Fault::TwoSlowRates;
  std::string error;
  ASSERT_TRUE(WriteRecording(plan, scratch.Path("lib.kdr"), error)) << error;
  ASSERT_EQ(RunKdrGen("-o " + scratch.Path("cmd.kdr") +
                      " --channels 3 --first-channel 11 --rate 500 --seconds 1.5 --fast-rate 30000"
                      " --spike-channels 0 --event-channels 3 --seed 11 --block-samples 120 --vary-block-sizes"
                      " --gap-probability 0.25 --fractional-gaps --zero-waveform-blocks --spike-share 0.1"
                      " --stray-bytes 3 --scramble --fault two-slow-rates"),
            0);
  EXPECT_EQ(ReadAll(scratch.Path("cmd.kdr")), ReadAll(scratch.Path("lib.kdr")));
}

TEST(KdrGenCommand, SlowChannelsCanBeGivenOneByOne) {
  ScratchFolder scratch;
  // Numbered from 1 on the command line, from 0 in the file.
  ASSERT_EQ(RunKdrGen("-o " + scratch.Path("s.kdr") + " --slow 6:EEG:250 --slow 701:Wide:0 --seconds 1"), 0);
  const auto walk = zentrel::testing::WalkFile(scratch.Path("s.kdr"));
  ASSERT_TRUE(walk.headersRead) << walk.error;
  // An assert rather than an expectation, because the lines below index both headers.
  ASSERT_EQ(walk.headers.slowHeaders.size(), 2u);
  EXPECT_EQ(walk.headers.slowHeaders[0].channel(), 5);
  EXPECT_EQ(walk.headers.slowHeaders[0].name(), "EEG");
  EXPECT_EQ(walk.headers.slowHeaders[0].freq(), 250);
  EXPECT_EQ(walk.headers.slowHeaders[1].channel(), 700);
  // A rate of 0 is accepted and kept in the header, not refused or replaced by a default.
  EXPECT_EQ(walk.headers.slowHeaders[1].freq(), 0);
}

TEST(KdrGenCommand, BadOptionsFail) {
  ScratchFolder scratch;
  const std::string out = " -o " + scratch.Path("bad.kdr");
  // Except for the first row, each is run with a valid output path added, so that the missing
  // output cannot be what makes it fail.
  const char* const bad[] = {
      "",                                 // no output
      "--preset huge",                    // unknown preset
      "--fault no-such-fault",            // unknown fault
      "--slow 5-EEG-250",                 // malformed channel
      "--slow 5:EEG:250 --channels 2",    // two ways of giving channels
      "--slow 0:EEG:250",                 // channels count from 1
      "--channels 2 --first-channel 0",   // likewise
      "--block-samples 40000",            // beyond a block
      "--channels 2 --rate 50000",        // rate above the fast rate
      "--seconds 1 --fault overlapping-blocks --channels 0",  // nothing to overlap
      "--evoked 1",                       // no latency
      "--evoked 1:20ms",                  // likewise
      "--evoked 2:20",                    // the small preset has one event channel
      "--evoked 1:20 --fault overlapping-blocks",  // evoked recordings carry no fault
      "--evoked-width 3",                 // without --evoked
      "--evoked 1:20 --chain-preset 12",  // no such preset
      "--evoked 1:20 --chain-settings missing.json",
  };
  for (const char* arguments : bad) {
    // The empty row stays empty, which makes it the run without -o.
    const std::string args = std::string(arguments) + (arguments[0] == '\0' ? "" : out);
    EXPECT_NE(RunKdrGen(args), 0) << arguments;
  }
  // Listing the faults succeeds without an output path, unlike making a recording.
  EXPECT_EQ(RunKdrGen("--list-faults", scratch.Path("faults.txt")), 0);
  const auto listed = ReadAll(scratch.Path("faults.txt"));
  const std::string text(listed.begin(), listed.end());
  // The newline makes the name end its line: a name that is only the beginning of a longer listed
  // one is not found by mistake.
  for (Fault fault : AllFaults()) EXPECT_NE(text.find(std::string(FaultName(fault)) + "\n"), std::string::npos);
}

TEST(KdrGenCommand, EvokedOptionsReachThePlan) {
  ScratchFolder scratch;
  RecordingPlan plan = SmallRecording();
  plan.seconds = 5;
  // The small preset has a single event channel, so a second one is needed before the evoked
  // events can follow channel 2.
  plan.eventChannels = 2;
  EvokedPlan evoked;
  // Counted from 1 in the plan as on the command line, so 2 pairs with --evoked 2:35.5 without the
  // shift that slow channels have.
  evoked.eventChannel = 2;
  evoked.latencyMs = 35.5;
  evoked.amplitude = 2500;
  evoked.widthMs = 6;
  evoked.intervalSeconds = 0.3;
  zentrel::ApplyPreset(3, evoked.chain);
  plan.evoked = evoked;
  std::string error;
  ASSERT_TRUE(WriteRecording(plan, scratch.Path("lib.kdr"), error)) << error;
  ASSERT_EQ(RunKdrGen("-o " + scratch.Path("cmd.kdr") +
                      " --seconds 5 --event-channels 2 --evoked 2:35.5 --evoked-amplitude 2500 --evoked-width 6"
                      " --evoked-interval 0.3 --chain-preset 3"),
            0);
  EXPECT_EQ(ReadAll(scratch.Path("cmd.kdr")), ReadAll(scratch.Path("lib.kdr")));
  // The same chain from a settings profile.
  SettingsProfile profile;
  // Only the preset number is set in the profile. Reading it back must lead to the same chain as
  // --chain-preset 3, so lib.kdr serves as the reference for both runs.
  profile.preset = 3;
  ASSERT_TRUE(WriteProfileFile(scratch.Path("rig.json"), profile, error)) << error;
  ASSERT_EQ(RunKdrGen("-o " + scratch.Path("profile.kdr") +
                      " --seconds 5 --event-channels 2 --evoked 2:35.5 --evoked-amplitude 2500 --evoked-width 6"
                      " --evoked-interval 0.3 --chain-settings " + scratch.Path("rig.json")),
            0);
  EXPECT_EQ(ReadAll(scratch.Path("profile.kdr")), ReadAll(scratch.Path("lib.kdr")));
  // The chain changes the recording, and the evoked events are there.
  plan.evoked->chain = FilterSettings{};
  // Only the chain differs from the plan behind lib.kdr. Without this comparison, the two
  // equalities above would also hold if the chain had no effect on the recording.
  ASSERT_TRUE(WriteRecording(plan, scratch.Path("default-chain.kdr"), error)) << error;
  EXPECT_NE(ReadAll(scratch.Path("default-chain.kdr")), ReadAll(scratch.Path("lib.kdr")));
}

}  // namespace
}  // namespace zentrel::gen
