// A ConversionFeedback for tests: records, in order, every status text, progress
// position, message-pumping point, busy cursor change, message and frequency read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/ConversionFeedback.h"

namespace zentrel::test {

class RecordingFeedback : public ConversionFeedback {
 public:
  enum class Kind { Status, Progress, Pump, Message, BeginBusy, EndBusy, ReadFrequencies };
  struct Event {
    Kind kind;
    std::string text;  // status or message text
    int position = 0;  // progress position
  };

  void ShowMessage(const std::string& text) override {
    events.push_back({Kind::Message, text});
    messages.push_back(text);
  }
  void SetStatus(const std::string& text) override {
    events.push_back({Kind::Status, text});
    statuses.push_back(text);
  }
  void SetProgress(int position) override {
    events.push_back({Kind::Progress, {}, position});
    positions.push_back(position);
  }
  void PumpMessages() override {
    events.push_back({Kind::Pump, {}});
    ++pumps;
  }
  void BeginBusy() override {
    events.push_back({Kind::BeginBusy, {}});
    ++busyDepth;
  }
  void EndBusy() override {
    events.push_back({Kind::EndBusy, {}});
    --busyDepth;
  }
  bool ReadFrequencies(FilterSettings& settings) override {
    events.push_back({Kind::ReadFrequencies, {}});
    if (onReadFrequencies) {
      onReadFrequencies(settings);
    }
    return frequenciesUsable;
  }

  void Clear() {
    events.clear();
    messages.clear();
    statuses.clear();
    positions.clear();
    pumps = 0;
  }

  std::vector<Event> events;
  std::vector<std::string> messages;
  std::vector<std::string> statuses;
  std::vector<int> positions;
  int pumps = 0;
  int busyDepth = 0;
  // What the window would read from its frequency boxes; nothing when unset.
  std::function<void(FilterSettings&)> onReadFrequencies;
  // What ReadFrequencies answers: false as after a bad frequency text.
  bool frequenciesUsable = true;
};

}  // namespace zentrel::test
