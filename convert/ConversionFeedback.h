// What a conversion tells its front end while it runs: status texts, progress
// positions, the points at which the window may process pending events, the busy
// cursor, and messages for the user. The desktop window and the command line each
// implement it; the engine never shows anything itself.
#pragma once

#include <string>

#include "filters/FilterSettings.h"
#include "filters/MessageSink.h"
#include "filters/sweep/SweepModes.h"

namespace zentrel {

class ConversionFeedback : public MessageSink {
 public:
  // Replaces the one-line status text ("Reading data...", "Aligning channel 3...").
  virtual void SetStatus(const std::string& text) = 0;
  // Progress position, 1..100 (positions outside show as the nearest end).
  virtual void SetProgress(int position) = 0;
  // Lets the window repaint and react; called each time the progress advanced.
  virtual void PumpMessages() {}
  // Busy cursor around the filter configuration; nested holders stack.
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
  // A message about a file that could not be opened, with the system's reason ("No
  // such file or directory", "Permission denied"). The window shows the message as
  // it always has; the command line adds the reason.
  virtual void ShowOpenFailure(const std::string& text, const std::string& reason) {
    (void)reason;
    ShowMessage(text);
  }
  // Called once per conversion before the filter chain is checked: the window
  // reads its three frequency boxes into settings here. False when a text is
  // bad: the window has said so, and the conversion stops without a further
  // message rather than go on with a value the user did not type. The command
  // line has nothing to read.
  virtual bool ReadFrequencies(FilterSettings& settings) {
    (void)settings;
    return true;
  }
  // Once the sweep has aligned the file's channels: the samples that went each
  // way through it, summed over the channels. Only the command line's --verbose
  // shows them.
  virtual void ReportSweep(const SweepCounts& counts) { (void)counts; }
};

// Holds the busy cursor for its own lifetime.
class BusyCursor {
 public:
  explicit BusyCursor(ConversionFeedback& feedback) : feedback_(feedback) { feedback_.BeginBusy(); }
  ~BusyCursor() { feedback_.EndBusy(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  ConversionFeedback& feedback_;
};

}  // namespace zentrel
