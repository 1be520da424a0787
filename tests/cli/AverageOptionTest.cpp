// kdr-align --average on evoked recordings from the generator: the table beside the
// input, its aligned column the average of what a conversion writes, the peaks it
// prints against the known truth, and the refusals with their exit statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "KdrAlignRun.h"
#include "convert/SlowChannelReader.h"
#include "convert/TriggerScan.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// Used both to generate the recordings and as the truth the printed peaks are held against, so the
// two can't drift apart.
constexpr double kLatencyMs = 20.0;

// Returns the bare name, not the path: the tests hand it to kdr-align as its argument and use
// folder.Path() where they open the file themselves. The length matters to the callers, as it
// decides whether a long window fits around a trigger.
std::string WriteEvoked(const ScratchFolder& folder, const std::string& name, double seconds = 40) {
  gen::RecordingPlan plan = gen::SmallRecording();
  plan.seconds = seconds;
  gen::EvokedPlan evoked;
  evoked.latencyMs = kLatencyMs;
  plan.evoked = evoked;
  std::string error;
  EXPECT_TRUE(gen::WriteRecording(plan, folder.Path(name), error)) << error;
  return name;
}

// The channel is numbered from 1 as on the command line, while the readers in convert/ count from
// 0.
struct Row {
  int channel;
  double timeMs, original, aligned;
};

// The table's rows after its comments and its column line.
std::vector<Row> ReadTable(const std::string& path, std::string* comments = nullptr) {
  std::istringstream text(ReadText(path));
  std::vector<Row> rows;
  bool header = false;
  for (std::string line; std::getline(text, line);) {
    // rfind with position 0 matches only at the start of the line, so this is a prefix test. A
    // comment after the column line fails the test but is still skipped, not parsed as a row.
    if (line.rfind("# ", 0) == 0) {
      EXPECT_FALSE(header) << "a comment after the column line";
      if (comments != nullptr) *comments += line + "\n";
      continue;
    }
    if (!header) {
      EXPECT_EQ(line, "channel,time_ms,original,aligned");
      header = true;
      continue;
    }
    Row row{};
    char c1, c2, c3;
    std::istringstream fields(line);
    // Reads numbers and commas in turn. The stream is tested first below, so the three characters
    // are compared only when every field was read.
    fields >> row.channel >> c1 >> row.timeMs >> c2 >> row.original >> c3 >> row.aligned;
    EXPECT_TRUE(fields && c1 == ',' && c2 == ',' && c3 == ',') << line;
    rows.push_back(row);
  }
  return rows;
}

// The printed latency of "original peak" or "aligned peak" on the line of channel.
double PrintedLatency(const std::string& out, int channel, const std::string& which) {
  // The closing space keeps "channel 1 " from matching channel 10.
  const std::string key = "channel " + std::to_string(channel) + " ";
  const auto line = out.find(key);
  EXPECT_NE(line, std::string::npos) << out;
  // Takes the first match from the channel's text onwards, which relies on each channel's peaks
  // being printed after its number.
  const auto at = out.find(which + " peak ", line);
  EXPECT_NE(at, std::string::npos) << out;
  // The 6 is the length of " peak ". For "aligned" the number starts 7 + 6 = 13 characters after
  // the match, and strtod stops at the first character that isn't part of it.
  return std::strtod(out.c_str() + at + which.size() + 6, nullptr);
}

TEST(AverageOption, WritesTheTableAndPrintsThePeaksAtTheTruth) {
  ScratchFolder folder;
  const std::string input = WriteEvoked(folder, "ev.kdr");
  const ProgramRun run = RunKdrAlign(folder, {"--average", "event:1", "--window", "-200:800", input});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_FALSE(FileExists(folder.Path("ev-aligned.kdr")));  // nothing converted
  std::string comments;
  const std::vector<Row> rows = ReadTable(folder.Path("ev-average.csv"), &comments);
  // Both ends of the window count: -200 to 800 ms at 1000 Hz is 1001 samples, for each of four
  // channels. Row 1000 is therefore the last one of channel 1.
  ASSERT_EQ(rows.size(), 4u * 1001u);
  EXPECT_EQ(rows.front().channel, 1);
  EXPECT_EQ(rows.front().timeMs, -200.0);
  EXPECT_EQ(rows[1000].timeMs, 800.0);
  EXPECT_EQ(rows.back().channel, 4);
  EXPECT_NE(comments.find("# trigger: event 1 (event:1)"), std::string::npos) << comments;
  EXPECT_NE(comments.find("# window: -200 to 800 ms"), std::string::npos) << comments;
  EXPECT_NE(comments.find("\"preset\": 0"), std::string::npos) << comments;
  EXPECT_NE(comments.find("triggers used, 0 left out"), std::string::npos) << comments;

  // Has to match the plan in WriteEvoked, or the expected peak would belong to another response.
  gen::EvokedPlan evoked;
  evoked.latencyMs = kLatencyMs;
  std::vector<double> recorded;
  std::string error;
  ASSERT_TRUE(gen::RecordedEvokedResponse(evoked, 1000, 100, recorded, error));
  // The response's main peak is negative, hence the minimum. Its index is used as milliseconds
  // below, which holds because the rate of 1000 Hz gives one sample per millisecond.
  const auto peak = std::min_element(recorded.begin(), recorded.end()) - recorded.begin();
  for (int channel = 1; channel <= 4; ++channel) {
    EXPECT_LE(std::fabs(PrintedLatency(run.out, channel, "aligned") - kLatencyMs), 1.0) << run.out;
    EXPECT_LE(std::fabs(PrintedLatency(run.out, channel, "original") - static_cast<double>(peak)), 1.0) << run.out;
    // The recorded peak must lie at least 2 ms after the true one. Without this, a response that
    // the recording hardly delayed would let the two checks above pass with no alignment at all.
    EXPECT_GE(PrintedLatency(run.out, channel, "original") - kLatencyMs, 2.0) << run.out;
  }
}

TEST(AverageOption, TheAlignedColumnIsTheAverageOfTheConvertedRecording) {
  ScratchFolder folder;
  const std::string input = WriteEvoked(folder, "ev.kdr", 20);
  // This run writes only the table; the next one converts the file. Both need the same preset and
  // channels, or the aligned column and the converted samples would come from different filters.
  ASSERT_EQ(RunKdrAlign(folder, {"--preset", "6", "--channels", "2", "--average", "event:1", "--window", "-50:100", input})
                .exitCode,
            0);
  ASSERT_EQ(RunKdrAlign(folder, {"--preset", "6", "--channels", "2", "--no-record", input}).exitCode, 0);
  std::vector<SlowChannelSamples> before, after;
  std::vector<std::uint32_t> ticks;
  std::string error;
  ASSERT_TRUE(ReadSlowChannels(folder.Path(input), before, error)) << error;
  ASSERT_TRUE(ReadSlowChannels(folder.Path("ev-aligned.kdr"), after, error)) << error;
  ASSERT_TRUE(ReadTriggerTimes(folder.Path(input), {kEventBlockType, 1, 0}, ticks, error)) << error;
  // Index 1 is the channel that --channels calls 2; the check on converted.channel below confirms
  // it.
  const SlowChannelSamples& recorded = before[1];
  const SlowChannelSamples& converted = after[1];
  ASSERT_EQ(converted.channel, 1);
  // 50 samples before the trigger, the trigger's own and 100 after it make 151.
  std::vector<double> original(151, 0.0), aligned(151, 0.0);
  int used = 0;
  for (std::uint32_t t : ticks) {
    // A sample lasts 40 ticks, and adding 20 rounds to the nearest one: a trigger 4030 ticks after
    // the start gives 4050 / 40 = 101.
    const auto at = static_cast<long>((t - recorded.firstTimestamp + 20) / 40);
    // Leaves out triggers whose window isn't wholly inside the recording, as the program does;
    // otherwise the means would differ, or the loop would read outside the samples.
    if (at - 50 < 0 || at + 100 >= static_cast<long>(recorded.samples.size())) continue;
    for (long i = 0; i < 151; ++i) {
      original[static_cast<std::size_t>(i)] += recorded.samples[static_cast<std::size_t>(at - 50 + i)];
      aligned[static_cast<std::size_t>(i)] += converted.samples[static_cast<std::size_t>(at - 50 + i)];
    }
    ++used;
  }
  // Keeps the comparison from passing on a handful of triggers, and the divisions below from
  // dividing by zero.
  ASSERT_GT(used, 20);
  const std::vector<Row> rows = ReadTable(folder.Path("ev-average.csv"));
  ASSERT_EQ(rows.size(), 151u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].channel, 2);
    // The sums of 16-bit samples are exact in a double, so the tolerance only has to cover the
    // division and the rounding of the printed text.
    EXPECT_NEAR(rows[i].original, original[i] / used, 1e-6) << i;
    EXPECT_NEAR(rows[i].aligned, aligned[i] / used, 1e-6) << i;
  }
}

TEST(AverageOption, WritesIntoTheOutputFolder) {
  ScratchFolder folder;
  const std::string input = WriteEvoked(folder, "ev.kdr", 10);
  // Made beforehand, and passed to the program as a name relative to the scratch folder.
  std::filesystem::create_directory(folder.Path("out"));
  const ProgramRun run = RunKdrAlign(folder, {"--average", "event:1", "--output-dir", "out", input});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(FileExists(folder.Path("out/ev-average.csv")));
  EXPECT_FALSE(FileExists(folder.Path("ev-average.csv")));
}

TEST(AverageOption, RefusesUsageErrorsWithStatus2) {
  ScratchFolder folder;
  const std::string input = WriteEvoked(folder, "ev.kdr", 5);
  // The input exists and is readable, so status 2 can come only from the arguments. The last case
  // has valid options but no file.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--average", "unit:1", input}, "--average: expects TYPE:CHANNEL"},
      {{"--average", "event", input}, "--average: expects TYPE:CHANNEL"},
      {{"--average", "event:1", "--window", "800:-200", input}, "--window: FROM must be below TO"},
      {{"--average", "event:1", "--window", "-200..800", input}, "--window: expects FROM:TO"},
      {{"--average", "event:1", "--window", "a:b", input}, "--window: expects FROM:TO"},
      {{"--window", "-200:800", input}, "--window requires --average"},
      {{"--average", "event:1", "-o", "x.csv", input}, "--average converts nothing"},
      {{"--average", "event:1"}, "no FILE given"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunKdrAlign(folder, c.args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Checked once after all the cases: none of them may have written a table.
  EXPECT_FALSE(FileExists(folder.Path("ev-average.csv")));
}

TEST(AverageOption, AFileThatFailsLeavesNoTableAndTheOthersAreWritten) {
  ScratchFolder folder;
  const std::string good = WriteEvoked(folder, "good.kdr", 40);
  const std::string other = WriteEvoked(folder, "other.kdr", 5);
  // An earlier table that the failing runs must leave untouched, neither emptied nor removed.
  WriteText(folder.Path("other-average.csv"), "earlier\n");
  // The failing file is named first, so a table for good.kdr shows that the run went on after the
  // failure. A window reaching 30000 ms after the trigger can't fit in the 5 seconds of other.kdr
  // but does in the 40 of good.kdr. Spike 9 and channel 9 fail for both files.
  const struct {
    std::vector<std::string> args;
    const char* message;
    bool goodWritten;  // the longer good.kdr passes where other.kdr fails
  } cases[] = {
      {{"--average", "spike:9", other, good}, "other.kdr: no blocks of spike 9 (spike:9); its triggers are spike:1",
       false},
      {{"--average", "event:1", "--window", "-200:30000", other, good},
       "other.kdr: channel 1 (FP01): No trigger has its whole window inside the recording", true},
      {{"--average", "event:1", "missing.kdr", good}, "missing.kdr: Can't open KDR file!", true},
      {{"--average", "event:1", "--channels", "9", other, good}, "other.kdr: channel 9: ", false},
  };
  for (const auto& c : cases) {
    // Clears the table of the case before, so that its presence below speaks for this run alone.
    // Removing a file that isn't there is no error.
    std::filesystem::remove(folder.Path("good-average.csv"));
    const ProgramRun run = RunKdrAlign(folder, c.args);
    // One failed file is enough for status 1, even when the other was written; status 2 is kept
    // for usage errors.
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(folder.Path("other-average.csv")), "earlier\n");
    EXPECT_EQ(FileExists(folder.Path("good-average.csv")), c.goodWritten) << c.message;
  }
}

}  // namespace
}  // namespace zentrel::test
