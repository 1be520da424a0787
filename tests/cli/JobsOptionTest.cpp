// kdr-align --jobs: the value reaches the request, bad values are usage errors, and
// the built program writes the same file, the reference engine's, whatever N.
#include <gtest/gtest.h>

#include <sstream>

#include "KdrAlignRun.h"
#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "cli/CommandLine.h"
#include "convert/Converter.h"
#include "tests/support/ReferenceEngine.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// Checks --jobs at two levels. The first test hands argument lists straight to
// cli::ParseCommandLine and looks at the outcome, so in.kdr need not exist. The second makes a
// reference file in-process with a Converter, then runs the built program once per job count and
// compares bytes.
TEST(JobsOption, ReachesTheRequestOrIsAUsageError) {
  const struct {
    std::vector<std::string> args;
    // Without the option the request holds 0, yet a typed "--jobs 0" is refused, so 0 can only
    // mean that no number was given.
    int jobs;  // -1: a usage error
  } cases[] = {
      {{"in.kdr"}, 0},          {{"--jobs", "3", "in.kdr"}, 3}, {{"-j", "1", "in.kdr"}, 1},
      {{"--jobs=16", "in.kdr"}, 16}, {{"--jobs", "0", "in.kdr"}, -1}, {{"--jobs", "-2", "in.kdr"}, -1},
      {{"--jobs", "two", "in.kdr"}, -1},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const cli::ParseOutcome outcome = cli::ParseCommandLine(c.args, out, err);
    if (c.jobs < 0) {
      // args[1] is the refused value itself; the one row with a single argument expects success
      // and does not come here.
      EXPECT_FALSE(outcome.request.has_value()) << c.args[1];
      EXPECT_EQ(outcome.exitCode, cli::kExitUsage) << c.args[1];
      EXPECT_NE(err.str().find("--jobs"), std::string::npos) << err.str();
    } else {
      ASSERT_TRUE(outcome.request.has_value()) << err.str();
      EXPECT_EQ(outcome.request->jobs, c.jobs);
    }
  }
}

TEST(JobsOption, EveryNumberOfJobsWritesTheReferenceEnginesFile) {
  ScratchFolder folder;
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 8;
  const std::string input = folder.Path("rec.kdr");
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, input, error)) << error;

  RecordingFeedback feedback;
  Converter reference(feedback);
  reference.SetEngine(MakerFor(TestedEngine::Reference));
  reference.SetOutputPath(folder.Path("reference.kdr"));
  ASSERT_EQ(LoadAndConvert(reference, input, true), 0) << ::testing::PrintToString(feedback.messages);
  const std::vector<std::uint8_t> expected = ReadBytes(folder.Path("reference.kdr"));

  for (const char* jobs : {"1", "2", "7"}) {
    // A name of its own for each job count, so a file left by an earlier round cannot pass for
    // this one.
    const std::string output = folder.Path(std::string("jobs") + jobs + ".kdr");
    const ProgramRun run = RunKdrAlign(folder, {"-q", "--jobs", jobs, "-o", output, input});
    ASSERT_EQ(run.exitCode, 0) << jobs << ": " << run.err;
    EXPECT_TRUE(ReadBytes(output) == expected) << "--jobs " << jobs;
  }
}

}  // namespace
}  // namespace zentrel::test
