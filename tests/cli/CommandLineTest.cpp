// kdr-align's command line: what a run is asked to do, help, version, the preset
// list, and usage errors with exit status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/CommandLine.h"

namespace zentrel::cli {
namespace {

// The parser's result together with all it wrote to its two streams.
struct Parsed {
  ParseOutcome outcome;
  std::string out;
  std::string err;
};

// Calls the parser directly with string streams, so no process is started. The arguments begin
// after the program name. The streams are read once the call has filled them.
Parsed Parse(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Parsed parsed{ParseCommandLine(args, out, err), {}, {}};
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CommandLine, EveryOptionReachesTheRequest) {
  const Parsed p = Parse({"--preset", "3", "--highpass", "bessel:1:0.5", "--lowpass", "none", "--separator",
                        "elliptic:6:250", "--headstage", "vlsi", "--breakout", "--channels", "1,3", "-o",
                        "out.kdr", "-q", "in.kdr"});
  // An assertion, because the next line dereferences the optional. The reference r points into p,
  // which has to stay alive as long as r is used.
  ASSERT_TRUE(p.outcome.request.has_value()) << p.err;
  const AlignRequest& r = *p.outcome.request;
  EXPECT_EQ(r.chain.preset, 3);
  ASSERT_TRUE(r.chain.highpass.has_value());
  // A filter is given as TYPE:POLES:FREQ, so "bessel:1:0.5" is one pole at 0.5 Hz.
  EXPECT_EQ(r.chain.highpass->type, FilterType::Bessel);
  EXPECT_EQ(r.chain.highpass->freq, 0.5);
  // "none" gives a filter that is present and has type None. That differs from an option left out,
  // which leaves the optional empty.
  ASSERT_TRUE(r.chain.lowpass.has_value());
  EXPECT_EQ(r.chain.lowpass->type, FilterType::None);
  ASSERT_TRUE(r.chain.separator.has_value());
  EXPECT_EQ(r.chain.separator->poles, 6);
  EXPECT_EQ(r.chain.headstage, HeadstageCoupling::VlsiAC);
  EXPECT_TRUE(r.chain.breakoutBoard);
  // Channels are typed from 1 and stored from 0, so "1,3" becomes 0 and 2.
  EXPECT_EQ(r.channels, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(r.output, std::optional<std::string>("out.kdr"));
  EXPECT_TRUE(r.quiet);
  EXPECT_EQ(r.files, std::vector<std::string>{"in.kdr"});
  EXPECT_TRUE(p.err.empty());
  // No --method was given above, so Reverse is the default.
  EXPECT_EQ(r.profile.method, AlignmentMethod::Reverse);
  const Parsed phase = Parse({"--method", "phase", "in.kdr"});
  ASSERT_TRUE(phase.outcome.request.has_value()) << phase.err;
  EXPECT_EQ(phase.outcome.request->profile.method, AlignmentMethod::Phase);
  // The method must also arrive in the settings that Filters() derives from the profile, not only
  // in the profile itself.
  EXPECT_EQ(phase.outcome.request->profile.Filters().method, AlignmentMethod::Phase);
}

TEST(CommandLine, ManyFilesOptionsReachTheRequest) {
  const std::string dir = ::testing::TempDir();
  const std::string list = dir + "/zentrel-commandline-list.txt";
  {
    std::ofstream file(list);
    // The empty line in the middle must be skipped: three files are expected below, none with an
    // empty name.
    file << "b.kdr\n\nc.kdr\n";
  }
  const Parsed p =
      Parse({"a.kdr", "--files-from", list, "--output-dir", dir, "--skip-existing", "--parallel-files", "3"});
  // The parser has read the list by now. Removing it before the first assertion means that a
  // failure, which returns at once, leaves no file behind.
  std::remove(list.c_str());
  ASSERT_TRUE(p.outcome.request.has_value()) << p.err;
  const AlignRequest& r = *p.outcome.request;
  EXPECT_EQ(r.files, (std::vector<std::string>{"a.kdr", "b.kdr", "c.kdr"}));
  EXPECT_EQ(r.outputDir, std::optional<std::string>(dir));
  EXPECT_TRUE(r.skipExisting);
  EXPECT_EQ(r.parallelFiles, 3);

  // The same fields without their options: no output folder, nothing skipped and one file at a
  // time.
  const Parsed plain = Parse({"a.kdr"});
  ASSERT_TRUE(plain.outcome.request.has_value());
  EXPECT_FALSE(plain.outcome.request->outputDir);
  EXPECT_FALSE(plain.outcome.request->skipExisting);
  EXPECT_EQ(plain.outcome.request->parallelFiles, 1);
}

TEST(CommandLine, OutputTakesOneFileAlsoFromAList) {
  const std::string list = ::testing::TempDir() + "/zentrel-commandline-two.txt";
  {
    std::ofstream file(list);
    // One file in the list and one on the command line make two, so the limit for -o must be
    // applied to the total, after the list has been read.
    file << "b.kdr\n";
  }
  const Parsed p = Parse({"-o", "x.kdr", "a.kdr", "--files-from", list});
  std::remove(list.c_str());
  EXPECT_FALSE(p.outcome.request.has_value());
  EXPECT_EQ(p.outcome.exitCode, kExitUsage);
  EXPECT_NE(p.err.find("-o/--output takes exactly one FILE"), std::string::npos) << p.err;
}

TEST(CommandLine, DefaultsWithSeveralFiles) {
  const Parsed p = Parse({"a.kdr", "b.kdr", "c.kdr"});
  ASSERT_TRUE(p.outcome.request.has_value()) << p.err;
  const AlignRequest& r = *p.outcome.request;
  EXPECT_EQ(r.chain.preset, 0);
  // All three are unset, not of type None, so a reader of the request can tell that no filter was
  // chosen here.
  EXPECT_FALSE(r.chain.highpass || r.chain.lowpass || r.chain.separator);
  EXPECT_EQ(r.chain.headstage, HeadstageCoupling::DC);
  EXPECT_FALSE(r.chain.breakoutBoard);
  // No value, rather than an empty list, stands for no choice of channels.
  EXPECT_FALSE(r.channels.has_value());
  EXPECT_FALSE(r.output.has_value());
  EXPECT_FALSE(r.quiet);
  EXPECT_EQ(r.files, (std::vector<std::string>{"a.kdr", "b.kdr", "c.kdr"}));
}

// Paths are files on every system: one starting with a slash is no /option, and
// one with letters beyond ASCII arrives byte for byte.
TEST(CommandLine, PathsOfEveryFormAreFiles) {
  // "/q" could be taken for the short form of --quiet, which is why quiet is checked below. The
  // bytes C3 84 are one letter in UTF-8. The escaped backslash after them also ends the hex
  // escape; a hex digit in that place would become part of it.
  const std::vector<std::string> files = {"/data/day1.kdr", "/q", "D:\\Daten\\Maus \xC3\x84\\a.kdr", "C:/x/b.kdr"};
  const Parsed p = Parse(files);
  ASSERT_TRUE(p.outcome.request.has_value()) << p.err;
  EXPECT_EQ(p.outcome.request->files, files);
  EXPECT_FALSE(p.outcome.request->quiet);
  // The value of -o may start with a slash too, and isn't mistaken for another option.
  const Parsed out = Parse({"-o", "/out/x.kdr", "/in/x.kdr"});
  ASSERT_TRUE(out.outcome.request.has_value()) << out.err;
  EXPECT_EQ(out.outcome.request->output, std::optional<std::string>("/out/x.kdr"));
}

// --subnormals chooses the way of zero gaps (measured by default); --verbose asks
// for the sweep's counts.
TEST(CommandLine, SubnormalsAndVerboseReachTheRequest) {
  // Leaving the option out and giving "measure" must come to the same choice. The last case uses
  // the form with an equals sign, which has to work like the one with a space.
  const struct {
    std::vector<std::string> args;
    SubnormalChoice subnormals;
    bool verbose;
  } cases[] = {
      {{"a.kdr"}, SubnormalChoice::Measured, false},
      {{"--subnormals", "measure", "a.kdr"}, SubnormalChoice::Measured, false},
      {{"--subnormals", "fast", "--verbose", "a.kdr"}, SubnormalChoice::Fast, true},
      {{"--subnormals=slow", "a.kdr"}, SubnormalChoice::Slow, false},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    ASSERT_TRUE(p.outcome.request.has_value()) << p.err;
    EXPECT_EQ(p.outcome.request->sweep.subnormals, c.subnormals) << c.args[0];
    EXPECT_EQ(p.outcome.request->verbose, c.verbose) << c.args[0];
    // None of these options may switch this on as a side effect.
    EXPECT_FALSE(p.outcome.request->sweep.workOutFades);
  }
  // An unknown word is a usage error that names the option; it doesn't fall back to the default.
  const Parsed bad = Parse({"--subnormals", "quick", "a.kdr"});
  EXPECT_FALSE(bad.outcome.request.has_value());
  EXPECT_EQ(bad.outcome.exitCode, 2);
  EXPECT_NE(bad.err.find("--subnormals"), std::string::npos) << bad.err;
}

TEST(CommandLine, HelpVersionAndPresetsEndWithSuccess) {
  const Parsed help = Parse({"--help"});
  // There is no request here, just as after a usage error; the exit code of 0 is what tells the
  // two apart.
  EXPECT_FALSE(help.outcome.request.has_value());
  EXPECT_EQ(help.outcome.exitCode, 0);
  // A selection, not the full set: --method and --files-from, for instance, aren't looked for, so
  // a new option has to be added here to be covered.
  for (const char* option : {"--preset", "--highpass", "--lowpass", "--separator", "--headstage", "--breakout",
                             "--channels", "--output", "--quiet", "--verbose", "--subnormals", "--list-presets",
                             "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }

  const Parsed version = Parse({"--version"});
  EXPECT_FALSE(version.outcome.request.has_value());
  EXPECT_EQ(version.outcome.exitCode, 0);
  // Only the start of the text is fixed, so a new version number doesn't break the test.
  EXPECT_EQ(version.out.rfind("kdr-align ", 0), 0u) << version.out;

  const Parsed presets = Parse({"--list-presets"});
  EXPECT_FALSE(presets.outcome.request.has_value());
  EXPECT_EQ(presets.outcome.exitCode, 0);
  // The numbers are padded to two places, hence the space before 0. This and the next check cover
  // the first preset and number 11, the highest that is accepted.
  EXPECT_NE(presets.out.find(" 0  Torva Quell: 0.77 Hz 2 pole / 170 Hz 4 pole\n"), std::string::npos) << presets.out;
  EXPECT_NE(presets.out.find("11  Vorin Amp: 3 Hz 1 pole / 8 kHz 4 pole\n"), std::string::npos) << presets.out;
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
  // Each case needs its text in the error output, mostly the option at fault. Preset 12 is one
  // past the last. A separator of "none" is refused although --lowpass takes it. For a highpass of
  // 0.01 Hz the message must contain 0.0249, not merely the option's name.
  const struct {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{}, "no FILE"},
      {{"--quiet"}, "no FILE"},
      {{"--preset", "12", "a.kdr"}, "--preset"},
      {{"--preset", "-1", "a.kdr"}, "--preset"},
      {{"--preset", "two", "a.kdr"}, "--preset"},
      {{"--highpass", "chebyshev:2:1", "a.kdr"}, "--highpass"},
      {{"--highpass", "butterworth:2:0.01", "a.kdr"}, "0.0249"},
      {{"--lowpass", "butterworth:4:fast", "a.kdr"}, "--lowpass"},
      {{"--separator", "none", "a.kdr"}, "--separator"},
      {{"--headstage", "0.8", "a.kdr"}, "--headstage"},
      {{"--channels", "1,x", "a.kdr"}, "--channels"},
      {{"-o", "out.kdr", "a.kdr", "b.kdr"}, "exactly one FILE"},
      {{"--no-such-option", "a.kdr"}, "--no-such-option"},
      {{"--highpass"}, "--highpass"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    // Prints the whole list, as the first case has no arguments and args[0] wouldn't exist.
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_FALSE(p.outcome.request.has_value()) << shown;
    EXPECT_EQ(p.outcome.exitCode, 2) << shown;
    EXPECT_NE(p.err.find(c.mentions), std::string::npos) << shown << ": " << p.err;
    // Errors go to the error stream alone, so standard output stays empty for whatever reads it.
    EXPECT_TRUE(p.out.empty()) << shown;
  }
}

}  // namespace
}  // namespace zentrel::cli
