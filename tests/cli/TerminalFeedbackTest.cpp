// kdr-align's display on standard error: messages prefixed with their file, and the
// progress line only when it was asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/TerminalFeedback.h"

namespace zentrel::cli {
namespace {

// Runs f against a feedback writing into a temporary stream; returns what it wrote.
template <typename F>
std::string Shown(bool progress, F f) {
  // tmpfile gives a stream open for both writing and reading, which is deleted when it is closed.
  std::FILE* stream = std::tmpfile();
  EXPECT_NE(stream, nullptr);
  {
    // The inner block ends the feedback's life before the stream is read back and closed, so the
    // feedback never outlives the stream it was given.
    TerminalFeedback feedback(stream, progress);
    f(feedback);
  }
  // Changing from writing to reading on one stream requires a repositioning call such as this.
  std::rewind(stream);
  std::string text;
  // The character is held in an int so that a byte of 0xFF is not mistaken for EOF.
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text.push_back(static_cast<char>(c));
  std::fclose(stream);
  return text;
}

// One file's course in order: the message arrives while a status and a position are set, and the
// summary line follows EndFile, when no file name should precede it.
void Convert(TerminalFeedback& feedback) {
  feedback.SetFile("rat3/session.kdr");
  feedback.SetStatus("Reading data...");
  feedback.SetProgress(40);
  feedback.ShowMessage("Output file written as rat3/session-aligned.kdr.");
  feedback.EndFile();
  feedback.ShowLine("1 of 2 files were processed successfully.");
}

TEST(TerminalFeedback, MessagesCarryTheirFile) {
  // With progress off, the status and the position leave no trace in the output.
  EXPECT_EQ(Shown(false, Convert),
            "rat3/session.kdr: Output file written as rat3/session-aligned.kdr.\n"
            "1 of 2 files were processed successfully.\n");
}

TEST(TerminalFeedback, ProgressLineIsClearedBeforeEveryMessage) {
  const std::string shown = Shown(true, Convert);
  // The bar has 30 cells; 40 percent of 30 fills 12 and leaves 18 dots.
  EXPECT_NE(shown.find("\rrat3/session.kdr: [############..................]  40% Reading data..."),
            std::string::npos)
      << shown;
  const std::size_t message = shown.find("rat3/session.kdr: Output file");
  ASSERT_NE(message, std::string::npos);
  // The four characters are a carriage return and the three-character terminal sequence that
  // erases to the end of the line, so no rest of a longer progress line stays behind the message.
  EXPECT_EQ(shown.substr(message - 4, 4), "\r\x1b[K");
  const std::size_t summary = shown.find("1 of 2 files");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_EQ(shown.substr(summary - 4, 4), "\r\x1b[K");
}

// The window shows "Can't open KDR file!" alone; the command line adds the reason.
TEST(TerminalFeedback, OpenFailuresAreFollowedByTheSystemsReason) {
  // An empty reason drops the parentheses too, instead of printing an empty pair.
  EXPECT_EQ(Shown(false,
                  [](TerminalFeedback& f) {
                    f.SetFile("a.kdr");
                    f.ShowOpenFailure("Can't open KDR file!", "No such file or directory");
                    f.ShowOpenFailure("Can't open output file!", "");
                  }),
            "a.kdr: Can't open KDR file! (No such file or directory)\n"
            "a.kdr: Can't open output file!\n");
}

TEST(TerminalFeedback, PositionsOutsideTheBarShowAsItsEnds) {
  const std::string shown = Shown(true, [](TerminalFeedback& f) {
    f.SetFile("f");
    f.SetStatus("Writing channel 1...");
    // 250 is shown as 100 and -3 as 1, so the lower end of the display is 1 percent and not 0.
    f.SetProgress(250);
    f.SetProgress(-3);
  });
  EXPECT_NE(shown.find("100% Writing channel 1..."), std::string::npos) << shown;
  EXPECT_NE(shown.find("  1% Writing channel 1..."), std::string::npos) << shown;
}

// --verbose: the sweep's counts as one message of the file, in the modes' order,
// with singular and plural; without --verbose nothing.
TEST(TerminalFeedback, SweepCountsShowOnlyWhenVerbose) {
  SweepCounts counts;
  counts.Samples(SweepMode::Vector) = 1000;
  counts.Samples(SweepMode::Fade) = 200;
  counts.Entered(SweepMode::Fade) = 1;
  counts.fadesWorkedOut = 1;
  counts.Samples(SweepMode::Skip) = 30;
  counts.Entered(SweepMode::Skip) = 2;
  counts.Samples(SweepMode::Run) = 4;
  counts.Entered(SweepMode::Run) = 1;
  const auto report = [&](bool verbose) {
    return Shown(false, [&](TerminalFeedback& f) {
      f.SetFile("a.kdr");
      f.SetVerbose(verbose);
      f.ReportSweep(counts);
    });
  };
  EXPECT_EQ(report(true),
            "a.kdr: sweep: 1234 samples; vector 1000; fade 200 (1 gap, 1 worked out in full); skip 30 (2 gaps); "
            "run 4 (1 run)\n");
  EXPECT_EQ(report(false), "");
  EXPECT_EQ(SweepReportText(SweepCounts{}),
            "sweep: 0 samples; vector 0; fade 0 (0 gaps, 0 worked out in full); skip 0 (0 gaps); run 0 (0 runs)");
}

}  // namespace
}  // namespace zentrel::cli
