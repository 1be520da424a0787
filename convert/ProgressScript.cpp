// Building the step-by-step passes' feedback and playing it back.
#include "convert/ProgressScript.h"

#include <algorithm>

#include "convert/ConversionMessages.h"

namespace zentrel {

// Builds a list of status, progress and message-pumping events in advance, then plays it back in
// step with work that is measured differently. The Add methods append in call order: the reading,
// each channel, then the end. PlayUpTo turns the share of work done into a number of pumping
// points and plays events up to there, remembering its place between calls. PlayReading replays
// just the opening part and leaves that place alone.
void ProgressScript::AddReading(const std::vector<int>& percentages) {
  events_.push_back({Kind::Reading, 0});
  for (const int p : percentages) {
    events_.push_back({Kind::Progress, p});
    events_.push_back({Kind::Pump, 0});
    ++pumps_;
  }
  events_.push_back({Kind::DoneReading, 0});
  events_.push_back({Kind::Progress, 1});
}

void ProgressScript::AddChannel(std::int32_t userChannel, std::uint32_t n, std::uint32_t blockSize) {
  events_.push_back({Kind::Aligning, userChannel});
  events_.push_back({Kind::Progress, 1});
  events_.push_back({Kind::Progress, 95});
  events_.push_back({Kind::Writing, userChannel});
  // Only whole blocks count, so a channel shorter than one block gets no writing progress. The max
  // keeps a block size of 0 from dividing by zero.
  const std::uint32_t full = n / std::max<std::uint32_t>(blockSize, 1);
  // Thins long channels to fewer than 200 points: 250 full blocks give a step of 2 and 125 points,
  // while 199 blocks still use a step of 1.
  const std::uint32_t step = std::max<std::uint32_t>(full / 100, 1);
  for (std::uint32_t b = 0; b < full; b += step) {
    // The writer's count runs on from one channel to the next.
    events_.push_back({Kind::Progress, static_cast<std::int32_t>(writerCount_ % 100)});
    events_.push_back({Kind::Pump, 0});
    // Must match the Pump events pushed, because PlayUpTo scales the work done by this total.
    ++pumps_;
    ++writerCount_;
  }
}

void ProgressScript::AddEnd() {
  events_.push_back({Kind::Progress, 1});
  events_.push_back({Kind::Ready, 0});
}

void ProgressScript::Play(const Event& event, ConversionFeedback& feedback) {
  switch (event.kind) {
    case Kind::Reading: feedback.SetStatus(text::kReadingData); break;
    case Kind::DoneReading: feedback.SetStatus(text::kDoneReadingData); break;
    case Kind::Aligning: feedback.SetStatus(text::FormatMessage(text::kAligningChannel, event.value)); break;
    case Kind::Writing: feedback.SetStatus(text::FormatMessage(text::kWritingChannel, event.value)); break;
    case Kind::Ready: feedback.SetStatus(text::kReady); break;
    case Kind::Progress: feedback.SetProgress(event.value); break;
    case Kind::Pump: feedback.PumpMessages(); break;
  }
}

void ProgressScript::PlayUpTo(std::uint64_t done, std::uint64_t total, ConversionFeedback& feedback) {
  // Below the whole, the share stays below the last pumping point: the last events
  // wait for the end of the work. (done is far below 2^40 and pumps_ below 2^24.)
  const std::size_t due = done >= total ? pumps_ : static_cast<std::size_t>(done * pumps_ / total);
  while (played_ < events_.size()) {
    const Event& event = events_[played_];
    if (event.kind == Kind::Pump) {
      // Stops in front of the first pump not yet due, so the progress value just before it has
      // already been shown. With 200 pumps and half the work done, 100 are played and the 101st
      // waits. A later call with a smaller share plays nothing.
      if (pumpsPlayed_ >= due) break;
      ++pumpsPlayed_;
    }
    Play(event, feedback);
    ++played_;
  }
}

void ProgressScript::PlayReading(std::size_t count, ConversionFeedback& feedback) {
  std::size_t percentages = 0;
  for (const Event& event : events_) {
    if (event.kind == Kind::DoneReading) break;
    if (event.kind == Kind::Progress) {
      // Stopping at the next percentage rather than after the last one lets the pump that follows
      // it play too. A count of 0 shows just the reading status, and one beyond the list ends at
      // DoneReading.
      if (percentages == count) break;
      ++percentages;
    }
    Play(event, feedback);
  }
}

}  // namespace zentrel
