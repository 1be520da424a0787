// The feedback of a conversion from "Reading data..." to "Ready", event for event as
// the step-by-step passes give it (read percentages, per channel "Aligning channel
// %d...", 1, 95, "Writing channel %d..." and the writer's count), played back while
// the streaming engine works: the window sees the same texts and positions, and
// gets its message-pumping points spread over the actual work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/ConversionFeedback.h"

namespace zentrel {

class ProgressScript {
 public:
  // The gather pass's percentages, in order.
  void AddReading(const std::vector<int>& percentages);
  // One channel as the writer goes through it: n samples in blocks of blockSize;
  // userChannel is the channel number as users count it.
  void AddChannel(std::int32_t userChannel, std::uint32_t n, std::uint32_t blockSize);
  // The end of the writing phase.
  void AddEnd();

  // Plays everything up to the pumping point that the share done of total work
  // reaches (all of it when done reaches total).
  void PlayUpTo(std::uint64_t done, std::uint64_t total, ConversionFeedback& feedback);
  // Plays "Reading data..." and the first count read percentages with their
  // pumping points, and stops there (a run that fails inside the gather pass).
  void PlayReading(std::size_t count, ConversionFeedback& feedback);

 private:
  enum class Kind : std::uint8_t { Reading, DoneReading, Aligning, Writing, Ready, Progress, Pump };
  struct Event {
    Kind kind;
    std::int32_t value;  // the position, or the channel for Aligning and Writing
  };
  void Play(const Event& event, ConversionFeedback& feedback);

  std::vector<Event> events_;
  std::size_t pumps_ = 0;
  std::uint32_t writerCount_ = 0;
  std::size_t played_ = 0;
  std::size_t pumpsPlayed_ = 0;
};

}  // namespace zentrel
