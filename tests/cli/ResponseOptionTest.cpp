// kdr-align --response: the delay table for the settings given, its numbers against
// the chain's response, the rate, the refusals, and the built program printing it
// without converting anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "cli/CommandLine.h"
#include "convert/SettingsProfile.h"
#include "filters/ChainResponse.h"
#include "filters/PreampPresets.h"

namespace zentrel::cli {
namespace {

// What one call of the parser gave: its outcome and the text it wrote to each stream.
struct Parsed {
  ParseOutcome outcome;
  std::string out;
  std::string err;
};

// Calls the parser inside the test process. The table is printed during parsing, so no program has
// to be started to see it.
Parsed Parse(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // The strings start empty and are filled afterwards, since the streams hold their text only once
  // the call has returned.
  Parsed parsed{ParseCommandLine(args, out, err), {}, {}};
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

// Starts from default settings and applies one preset; position 0 stands for the settings of a
// command line that names none.
FilterSettings Preset(int position) {
  FilterSettings settings;
  ApplyPreset(position, settings);
  return settings;
}

// The heading, then one line "Hz gain delay" per frequency below half the rate,
// each number within rounding of the chain's response.
void ExpectTableOf(const std::string& text, const FilterSettings& settings, std::int32_t rate,
                   const std::vector<double>& frequencies) {
  // The expected numbers are computed here for the same settings and rate, not stored. The test
  // thus shows that the table agrees with the chain, not that the chain's own figures are right.
  ChainResponse response;
  std::string error;
  ASSERT_TRUE(response.Build(settings, rate, error)) << error;
  std::istringstream lines(text);
  std::string heading;
  ASSERT_TRUE(std::getline(lines, heading));
  std::istringstream words(heading);
  // Splitting at white space keeps the check free of column widths; the three columns "Hz", "gain
  // dB" and "delay ms" become five words.
  std::vector<std::string> columns{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  EXPECT_EQ(columns, (std::vector<std::string>{"Hz", "gain", "dB", "delay", "ms"}));
  std::vector<double> printed;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    double hz = 0.0, gainDb = 0.0, delayMs = 0.0;
    // Any line that does not begin with three numbers fails here, so a text with a method line
    // after the table would not pass.
    ASSERT_TRUE(cells >> hz >> gainDb >> delayMs) << line;
    const ChainPoint point = response.At(hz);
    // Half a unit of the third decimal: 1.2344 printed as 1.234 is off by 0.0004 and passes, while
    // 1.235 would be off by 0.0006.
    EXPECT_NEAR(gainDb, point.gainDb, 0.0005) << line;
    EXPECT_NEAR(delayMs, point.groupDelayMs, 0.0005) << line;
    printed.push_back(hz);
  }
  // Compares order and number of lines too. The frequencies are whole numbers, so they read back
  // exactly.
  EXPECT_EQ(printed, frequencies);
}

TEST(ResponseOption, PrintsTheChainsGainAndDelayForTheSettingsGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    FilterSettings settings;
    std::int32_t rate;
    std::vector<double> frequencies;
  };
  // The expected settings are built by hand, field by field, so that a wrongly parsed option shows
  // up as other numbers in the table.
  FilterSettings acBoard = Preset(6);
  acBoard.headstageCoupling = HeadstageCoupling::StandardAC;
  acBoard.breakoutBoard = true;
  FilterSettings arbitrary = Preset(0);
  arbitrary.highpassType = FilterType::Bessel;
  arbitrary.highpassPoles = 1;
  arbitrary.highpassFreq = 0.5;
  arbitrary.lowpassType = FilterType::None;
  arbitrary.separatorEnabled = true;
  arbitrary.separatorType = FilterType::Elliptic;
  arbitrary.separatorPoles = 6;
  arbitrary.separatorFreq = 250.0;
  // The frequencies expected are those of 1, 4, 8, 30, 80 and 150 Hz below half the rate. At 200
  // Hz the half is 100, which drops 150; at 16 Hz it is 8, and 8 itself goes because it is not
  // below. The first case gives no --rate and so pins the default of 1000 Hz. The third puts
  // --response last, since its place must not matter.
  const Case cases[] = {
      {"defaults at 1000 Hz", {"--response"}, Preset(0), 1000, {1, 4, 8, 30, 80, 150}},
      {"preset, AC headstage and board at 200 Hz",
       {"--response", "--preset", "6", "--headstage", "ac", "--breakout", "--rate", "200"},
       acBoard,
       200,
       {1, 4, 8, 30, 80}},
      {"arbitrary filters and separator at 2000 Hz",
       {"--highpass", "bessel:1:0.5", "--lowpass", "none", "--separator", "elliptic:6:250", "--rate", "2000",
        "--response"},
       arbitrary,
       2000,
       {1, 4, 8, 30, 80, 150}},
      {"a low rate keeps the frequencies below its half", {"--response", "--rate", "16", "--lowpass", "butterworth:1:5"},
       [] {
         // Only poles and corner are changed, so this relies on preset 0 having a Butterworth
         // lowpass already. Its corner of 170 Hz could not be built at a rate of 16 Hz, which is
         // why this case sets 5 Hz.
         FilterSettings s = Preset(0);
         s.lowpassPoles = 1;
         s.lowpassFreq = 5.0;
         return s;
       }(),
       16,
       {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(c.args);
    // Success without a request: the table was the whole job, and there is nothing left to
    // convert.
    EXPECT_FALSE(p.outcome.request.has_value());
    EXPECT_EQ(p.outcome.exitCode, kExitSuccess);
    EXPECT_TRUE(p.err.empty()) << p.err;
    // A fatal assertion in the helper leaves only the helper, so the remaining cases still run.
    ExpectTableOf(p.out, c.settings, c.rate, c.frequencies);
  }
}

// Without --method (and the default method) the table alone, as it always was;
// with --method, or a profile's phase method, one more line names the method.
TEST(ResponseOption, NamesTheMethodWhenOneIsChosen) {
  // The baseline for the cases below: each must print exactly this text and then its own line, so
  // choosing a method leaves the table itself unchanged.
  const Parsed plain = Parse({"--response"});
  EXPECT_EQ(plain.out.find("method"), std::string::npos) << plain.out;
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--response", "--method", "phase"},
       "method phase: aligned channels keep the recorded gain; their delay is 0 ms\n"},
      {{"--response", "--method", "reverse"},
       "method reverse: aligned channels have twice the gain in dB; their delay is 0 ms\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.outcome.exitCode, kExitSuccess) << p.err;
    EXPECT_EQ(p.out, plain.out + c.line);
  }
  const Parsed bad = Parse({"--response", "--method", "forward"});
  EXPECT_EQ(bad.outcome.exitCode, kExitUsage);
  EXPECT_NE(bad.err.find("--method: must be reverse or phase, not forward"), std::string::npos) << bad.err;
}

TEST(ResponseOption, RefusesFilesBadRatesAndSettingsThatCannotBeBuilt) {
  struct Case {
    std::vector<std::string> args;
    std::string errContains;
  };
  // 0 and 2001 lie just outside the accepted rates; 2000 is accepted in the table test above. The
  // second case gives a valid rate without --response, which is refused as well.
  const Case cases[] = {
      {{"--response", "in.kdr"}, "--response converts nothing; give no FILE"},
      {{"--rate", "500", "in.kdr"}, "--rate"},
      {{"--response", "--rate", "0"}, "--rate"},
      {{"--response", "--rate", "2001"}, "--rate"},
      {{"--response", "--rate", "fast"}, "--rate"},
      // The first preset's 170 Hz lowpass sits at half the model rate of 170 Hz.
      {{"--response", "--rate", "170"},
       "kdr-align: There was an error in the preamp lowpass filter definition - please check values and retry."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.outcome.request.has_value());
    EXPECT_EQ(p.outcome.exitCode, kExitUsage);
    // Not even the heading may appear, so the chain has to be built before anything is printed.
    EXPECT_TRUE(p.out.empty()) << p.out;
    EXPECT_NE(p.err.find(c.errContains), std::string::npos) << p.err;
  }
}

// A corner no design can make at the rate asked for: besides the chain's message,
// which filter it is and the limit its corner must stay below.
TEST(ResponseOption, ACornerAtOrAboveHalfTheModelRateIsNamedWithTheLimit) {
  SettingsProfile rig;
  // A 300 Hz corner is fine in a profile, so writing it succeeds; it becomes impossible only with
  // the rate asked for below.
  rig.separator = {true, FilterType::Bessel, 4, 300.0};
  // The process id keeps test processes running at the same time from sharing the file.
  const std::filesystem::path profile =
      std::filesystem::temp_directory_path() / ("kdr-align-rig-" + std::to_string(::getpid()) + ".json");
  std::string error;
  ASSERT_TRUE(WriteProfileFile(profile.string(), rig, error)) << error;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The model runs at twice the slow rate, so half the model rate is the slow rate itself: 250 x 2
  // / 2 = 250 Hz. The second case has the corner exactly on the limit, 170 against 170, which is
  // refused too. The third switches the lowpass off, because its default of 170 Hz would also be
  // above the 40 Hz limit and the highpass is the one to be named.
  const Case cases[] = {
      {{"--settings", profile.string(), "--response", "--rate", "250"},
       "kdr-align: There was an error in the FP separator filter definition - please check values and retry.\n"
       "kdr-align: --response --rate 250: the separator lowpass corner of 300 Hz is not below 250 Hz, half the "
       "model rate at a slow rate of 250 Hz (oversampled by 2); choose a corner below 250 Hz\n"},
      {{"--response", "--rate", "170"},
       "kdr-align: There was an error in the preamp lowpass filter definition - please check values and retry.\n"
       "kdr-align: --response --rate 170: the preamp lowpass corner of 170 Hz is not below 170 Hz, half the model "
       "rate at a slow rate of 170 Hz (oversampled by 2); choose a corner below 170 Hz\n"},
      {{"--response", "--rate", "40", "--lowpass", "none", "--highpass", "bessel:1:40.5"},
       "kdr-align: There was an error in the preamp highpass filter definition - please check values and retry.\n"
       "kdr-align: --response --rate 40: the preamp highpass corner of 40.5 Hz is not below 40 Hz, half the model "
       "rate at a slow rate of 40 Hz (oversampled by 2); choose a corner below 40 Hz\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.outcome.exitCode, kExitUsage);
    EXPECT_TRUE(p.out.empty()) << p.out;
    // The whole text is compared, so the chain's message must come first and the line with the
    // limit second, with nothing after it.
    EXPECT_EQ(p.err, c.err);
  }
  // The loop uses only non-fatal checks, so the file is removed even when a case fails.
  std::filesystem::remove(profile);
}

TEST(ResponseOption, HelpDescribesIt) {
  // Help is expected on standard output, not among the errors.
  const Parsed p = Parse({"--help"});
  EXPECT_NE(p.out.find("--response"), std::string::npos);
  EXPECT_NE(p.out.find("--rate"), std::string::npos);
  EXPECT_NE(p.out.find("a FILE with it is a usage error"), std::string::npos);
}

// The built program prints the table on standard output and writes no file.
TEST(ResponseOption, TheProgramPrintsTheTableAndConvertsNothing) {
  // An empty folder for the program to run in, so that any file it leaves there shows.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kdr-align-response-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  test::RunOptions options;
  // Error text joins the output, so a stray message would break the reading of the table below.
  options.errorIntoOutput = true;
  const test::ProgramRun run =
      test::RunProgram(KDR_ALIGN_PATH, {"--response", "--preset", "3", "--rate", "500"}, folder.string(), options);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  // Half of 500 Hz is 250, so all six frequencies are printed.
  ExpectTableOf(run.out, Preset(3), 500, {1, 4, 8, 30, 80, 150});
  // Has to come before the folder is removed.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zentrel::cli
