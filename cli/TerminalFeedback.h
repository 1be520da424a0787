// What kdr-align shows on standard error while it converts: each message prefixed
// with the file it concerns, a one-line progress bar when asked for, and with
// --verbose the ways through the sweep (SweepReportText).
#pragma once

#include <cstdio>
#include <string>

#include "convert/ConversionFeedback.h"

namespace zentrel::cli {

// "sweep: N samples; vector N; fade N (G gaps, W worked out in full); skip N (G
// gaps); run N (R runs)": the samples each mode aligned, and how often a lane
// entered each of the gap modes.
std::string SweepReportText(const SweepCounts& counts);

class TerminalFeedback : public ConversionFeedback {
 public:
  // showProgress: draw the progress bar (only on a terminal).
  TerminalFeedback(std::FILE* stream, bool showProgress);

  // The file that the following messages concern.
  void SetFile(const std::string& file);
  // Clears the progress line at the end of a file.
  void EndFile();
  // A line of its own, without a file prefix.
  void ShowLine(const std::string& text);
  // Lines written elsewhere already (each with its file and newline), as they are.
  void ShowLines(const std::string& text);
  // Where the following text goes (a file's messages gathered in memory, say).
  void SetStream(std::FILE* stream) { stream_ = stream; }
  // Shows the sweep's counts (ReportSweep) as a message of the file.
  void SetVerbose(bool verbose) { verbose_ = verbose; }

  void ShowMessage(const std::string& text) override;
  // The message followed by the reason in parentheses.
  void ShowOpenFailure(const std::string& text, const std::string& reason) override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int position) override;
  void ReportSweep(const SweepCounts& counts) override;

 private:
  void Draw();
  void ClearLine();

  std::FILE* stream_;
  bool showProgress_;
  bool lineShown_ = false;
  bool verbose_ = false;
  std::string file_;
  std::string status_;
  int position_ = 1;
};

}  // namespace zentrel::cli
