// What kdr-align shows on standard error while it converts: each message prefixed
// with the file it concerns, and a one-line progress bar when asked for.
#pragma once

#include <cstdio>
#include <string>

#include "convert/ConversionFeedback.h"

namespace zentrel::cli {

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

  void ShowMessage(const std::string& text) override;
  // The message followed by the reason in parentheses.
  void ShowOpenFailure(const std::string& text, const std::string& reason) override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int position) override;

 private:
  void Draw();
  void ClearLine();

  std::FILE* stream_;
  bool showProgress_;
  bool lineShown_ = false;
  std::string file_;
  std::string status_;
  int position_ = 1;
};

}  // namespace zentrel::cli
