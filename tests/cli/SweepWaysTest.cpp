// kdr-align --verbose and --subnormals on a recording whose channels are a third
// gaps: the line of the sweep's counts, the same bytes whichever way the gaps go,
// and the ways the counts say they went.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "KdrAlignRun.h"
#include "KdrTestSupport.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// Blocks of up to 16000 samples, each followed by a gap of 1 to 16000 samples.
void WriteGappy(const ScratchFolder& folder, const std::string& name) {
  gen::RecordingPlan plan = gen::BenchmarkRecording(40);
  plan.slowChannels.resize(8);
  plan.blockSamples = 16000;
  plan.gapProbability = 1;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, folder.Path(name), error)) << error;
}

struct Ways {
  bool found = false;
  unsigned long long total = 0, vector = 0, fade = 0, fadeGaps = 0, workedOut = 0, skip = 0, skipGaps = 0,
                     run = 0, runs = 0;
};

// The counts of the line "FILE: sweep: ..." in err.
Ways ReadWays(const std::string& err, const std::string& file) {
  Ways w;
  const std::string start = file + ": sweep: ";
  const std::size_t at = err.find(start);
  if (at == std::string::npos) return w;
  const std::string line = err.substr(at, err.find('\n', at) - at);
  const int read = std::sscanf(line.c_str() + start.size(),
                               "%llu samples; vector %llu; fade %llu (%llu gap%*[s], %llu worked out in full); "
                               "skip %llu (%llu gap%*[s]); run %llu (%llu run",
                               &w.total, &w.vector, &w.fade, &w.fadeGaps, &w.workedOut, &w.skip, &w.skipGaps, &w.run,
                               &w.runs);
  w.found = read == 9;
  return w;
}

TEST(SweepWays, VerboseShowsTheWaysAndEveryWayWritesTheSameBytes) {
  ScratchFolder folder;
  WriteGappy(folder, "rec.kdr");
  const ProgramRun plain = RunKdrAlign(folder, {"-q", "--no-record", "-o", "plain.kdr", "rec.kdr"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err.find("sweep:"), std::string::npos) << plain.err;
  const std::vector<std::uint8_t> expected = ReadBytes(folder.Path("plain.kdr"));

  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool fades;  // the default chain fades its gaps; an AC headstage never lets it
    bool runs;   // the scalar run path takes gaps only where subnormal numbers are slow
  };
  const Case cases[] = {
      {"measured", {}, true, false},
      {"fast", {"--subnormals", "fast"}, true, false},
      {"slow", {"--subnormals", "slow"}, true, false},
      {"AC headstage, fast", {"--headstage", "ac", "--subnormals", "fast"}, false, false},
      {"AC headstage, slow", {"--headstage", "ac", "--subnormals", "slow"}, false, true},
  };
  std::vector<std::uint8_t> headstageBytes;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-q", "--no-record", "--verbose", "-o", "out.kdr"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("rec.kdr");
    const ProgramRun run = RunKdrAlign(folder, args);
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    const Ways w = ReadWays(run.err, "rec.kdr");
    ASSERT_TRUE(w.found) << c.name << ": " << run.err;
    // 8 channels of about 40 s at 1000 Hz, their gaps filled (the counts' split
    // adding up to the channels' lengths is the sweep's tests' to check).
    EXPECT_GT(w.total, 240000u) << c.name;
    EXPECT_GT(w.vector, 0u) << c.name;
    EXPECT_EQ(w.fade > 0 && w.fadeGaps > 0, c.fades) << c.name << ": " << run.err;
    EXPECT_EQ(w.run > 0 && w.runs > 0, c.runs) << c.name << ": " << run.err;
    const std::vector<std::uint8_t> bytes = ReadBytes(folder.Path("out.kdr"));
    if (c.options.empty() || c.options[0] != "--headstage") {
      EXPECT_TRUE(bytes == expected) << c.name << ": other bytes than without the options";
    } else if (headstageBytes.empty()) {
      headstageBytes = bytes;
    } else {
      EXPECT_TRUE(bytes == headstageBytes) << c.name << ": other bytes than the other way";
    }
  }
}

}  // namespace
}  // namespace zentrel::test
