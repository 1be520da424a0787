// Messages and the progress bar on standard error.
#include "cli/TerminalFeedback.h"

#include <algorithm>
#include <cstdint>

namespace zentrel::cli {

namespace {
// Writes messages and a progress line that is redrawn in place on one C stream. Text that is shown
// clears the progress line first, and lineShown_ remembers whether there is one to clear.
// ShowMessage draws the line again afterwards, while ShowLine and ShowLines leave that to the next
// change of status or position. Draw does nothing until SetStatus has given a text, and SetFile
// empties that text again for the next file.
constexpr int kBarWidth = 30;
}

TerminalFeedback::TerminalFeedback(std::FILE* stream, bool showProgress)
    : stream_(stream), showProgress_(showProgress) {}

void TerminalFeedback::SetFile(const std::string& file) {
  file_ = file;
  status_.clear();
  position_ = 1;
}

void TerminalFeedback::EndFile() { ClearLine(); }

void TerminalFeedback::ShowLine(const std::string& text) {
  ClearLine();
  std::fprintf(stream_, "%s\n", text.c_str());
  std::fflush(stream_);
}

void TerminalFeedback::ShowLines(const std::string& text) {
  if (text.empty()) return;
  ClearLine();
  // Written by length and not as a format, so percent signs in the text come out unchanged.
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fflush(stream_);
}

void TerminalFeedback::ShowMessage(const std::string& text) {
  ClearLine();
  std::fprintf(stream_, "%s: %s\n", file_.c_str(), text.c_str());
  std::fflush(stream_);
  Draw();
}

void TerminalFeedback::ShowOpenFailure(const std::string& text, const std::string& reason) {
  ShowMessage(reason.empty() ? text : text + " (" + reason + ")");
}

std::string SweepReportText(const SweepCounts& counts) {
  const auto number = [](std::uint64_t n) { return std::to_string(n); };
  const auto samples = [&](SweepMode mode) { return number(counts.Samples(mode)); };
  const auto entered = [&](SweepMode mode, const char* one, const char* many) {
    const std::uint64_t n = counts.Entered(mode);
    // The singular is for exactly one: "1 gap", but "0 gaps".
    return number(n) + " " + (n == 1 ? one : many);
  };
  std::uint64_t total = 0;
  for (const std::uint64_t n : counts.samples) total += n;
  return "sweep: " + number(total) + " samples; vector " + samples(SweepMode::Vector) + "; fade " +
         samples(SweepMode::Fade) + " (" + entered(SweepMode::Fade, "gap", "gaps") + ", " +
         number(counts.fadesWorkedOut) + " worked out in full); skip " + samples(SweepMode::Skip) + " (" +
         entered(SweepMode::Skip, "gap", "gaps") + "); run " + samples(SweepMode::Run) + " (" +
         entered(SweepMode::Run, "run", "runs") + ")";
}

void TerminalFeedback::ReportSweep(const SweepCounts& counts) {
  if (verbose_) ShowMessage(SweepReportText(counts));
}

void TerminalFeedback::SetStatus(const std::string& text) {
  status_ = text;
  Draw();
}

void TerminalFeedback::SetProgress(int position) {
  // The bar runs from 1 to 100; positions outside show as the nearest end.
  position = std::clamp(position, 1, 100);
  // An unchanged position is not drawn again, which spares the terminal when progress is reported
  // often.
  if (position != position_) {
    position_ = position;
    Draw();
  }
}

void TerminalFeedback::Draw() {
  if (!showProgress_ || status_.empty()) {
    return;
  }
  // Integer division rounds down: position 3 fills 0 of the 30 cells, 4 fills 1, 50 fills 15 and
  // 100 all 30. As positions stay within 1 to 100, the count of dots below can't go negative.
  const int filled = position_ * kBarWidth / 100;
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  // \r returns to the line's start, ESC [K clears what an earlier, longer line left.
  std::fprintf(stream_, "\r%s: [%s] %3d%% %s\x1b[K", file_.c_str(), bar.c_str(), position_,
               status_.c_str());
  std::fflush(stream_);
  lineShown_ = true;
}

void TerminalFeedback::ClearLine() {
  // Without this check the escape codes would also go to streams on which no bar was drawn, such
  // as a log file.
  if (lineShown_) {
    std::fprintf(stream_, "\r\x1b[K");
    lineShown_ = false;
  }
}

}  // namespace zentrel::cli
