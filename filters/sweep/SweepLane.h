// One lane of the sweep as an explicit state: the job it works on, the mode it is
// in (SweepModes.h), one function per mode and the transitions between the modes
// in one place (NextMode). The driver (SweepChunks.cpp) runs the kernel steps of
// all lanes side by side; everything else a lane does is here. DESIGN.md beside
// this file says what holds in each mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/sweep/SweepChunks.h"
#include "filters/sweep/SweepModes.h"
#include "filters/sweep/SweepRun.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {

// Runs of equal samples at least this long may leave the Vector mode. Shorter ones
// cannot carry the states down to subnormal numbers and are cheaper in the kernel.
inline constexpr std::size_t kLongRun = 256;

// A piece of work for a lane: count samples x[0 .. count-1] of channel, aligned
// into y, from the end. atEnd: x[count-1] is the channel's last sample, where the
// sweep starts. The channel holds the states before and receives them after, with
// the mode a gap left it in and the samples counted per mode.
struct LaneJob {
  const std::int16_t* x = nullptr;
  std::int16_t* y = nullptr;
  std::size_t count = 0;
  bool atEnd = false;
  SweepChannel* channel = nullptr;
};

// What a mode's function reports to the transitions.
enum class LaneEvent : std::uint8_t {
  Steps,          // the lane takes its next steps in the kernel, in its mode
  Worked,         // it did samples of its mode itself and stays in it
  Passable,       // a zero gap's states are bounded well enough to pass over it
  Fades,          // a zero gap's first stages sank out of sight of the rest
  SlowSubnormal,  // a long run's states near subnormal numbers, slow here
  Ended,          // the gap or run is over, or its fade was given up
};

// The transitions, all of them:
//   Vector --Passable--> Skip, --Fades--> Fade, --SlowSubnormal--> Run
//   Run    --Passable--> Skip, --Ended--> Vector
//   Fade   --Ended--> Vector
//   Skip   --Ended--> Vector
// Steps and Worked keep the mode.
SweepMode NextMode(SweepMode mode, LaneEvent event);

struct SweepLaneState {
  SweepMode mode = SweepMode::Vector;
  LaneJob job;
  // Samples of the job still to do: x[0 .. pos-1].
  std::size_t pos = 0;
  // While pos is above runFrom, x[runFrom .. pos-1] is one run of equal samples,
  // the whole of it: found once, not again at every block of a long gap.
  std::size_t runFrom = 0;
  // Vector: a fade of this run fell back to the full computation: not again in it.
  bool noFade = false;
  // Vector, in a long run: the smallest state's exponent at the last block
  // boundary, to see the pace of the decay.
  bool decaying = false;
  int lastExponent = 0;
  // Fade: the lane's states at the start of the block, should its watch fail.
  SweepLanes<1> before;
  // The job's samples per mode so far, handed to its channel with the states
  // when the job is done (the channel's stay out of the cache meanwhile).
  SweepCounts counts;
};

// What the lanes of one call share.
struct SweepLaneContext {
  const SweepStages& stages;
  // Where a decaying zero gap goes: true keeps it in the kernel.
  bool subnormalsFast = false;
  const SweepOptions& options;
  // The scalar run path's working memory, reset for each run.
  SweepRunContext& run;
};

void CopyLane(SweepLaneView to, SweepLaneView from, std::size_t stageCount);

// Puts job into the lane: the states and mode its channel holds, or at the
// channel's last sample the sweep's start (in the Vector mode).
void StartLaneJob(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s, const LaneJob& job);

// The job is done (pos 0): its channel keeps the lane's states.
void EndLaneJob(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s);

// Runs the lane's modes up to its next kernel steps: true when it takes part in
// the next block (in the Vector or Fade mode), false when its job is done.
bool PrepareLane(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s);

// The most steps the lane may take in the next block, at most steps.
std::size_t LaneSteps(const SweepLaneState& s, std::size_t steps);

// After a block of steps steps: held is false when a fading lane's watched stage
// met its floor in it (the lane then starts the block again).
void AfterBlock(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s, std::size_t steps, bool held);

}  // namespace zentrel
