// A lane's modes, each one function, and the transitions between them.
#include "filters/sweep/SweepLane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "filters/sweep/SweepFade.h"
#include "filters/sweep/SweepSkip.h"

namespace zentrel {
namespace {

// In a long run the lane stays in the kernel, as fast as ordinary data, while the
// states decay; where subnormal numbers are slow it leaves for the Run mode before
// they can turn subnormal: when the smallest state (apart from zeros) is below
// 2^kLaneFloor, or would fall below it in the next block at the pace of the last one.
constexpr int kLaneFloor = -960;

// How many of x[end-1], x[end-2], ... x[0] in a row equal value. Zero gaps are
// long: sixteen samples are compared at a time while they all match.
std::size_t RunBelow(const std::int16_t* x, std::size_t end, std::int16_t value) {
  const std::uint64_t pattern = 0x0001000100010001ULL * static_cast<std::uint16_t>(value);
  std::size_t r = 0;
  while (r + 16 <= end) {
    std::array<std::uint64_t, 4> words;
    std::memcpy(words.data(), x + (end - r - 16), sizeof words);
    if (((words[0] ^ pattern) | (words[1] ^ pattern) | (words[2] ^ pattern) | (words[3] ^ pattern)) != 0) break;
    r += 16;
  }
  while (r < end && x[end - 1 - r] == value) ++r;
  return r;
}

// Binary exponent of the lane's smallest state that is not zero; 0 when all are
// zero (or not finite, which the kernel handles as well as anything).
int SmallestExponent(const SweepStages& stages, SweepLaneView lane) {
  int smallest = 0;
  for (std::size_t k = 0; k < stages.count; ++k) {
    for (double x : {lane.s1[k * lane.stride], lane.s2[k * lane.stride]}) {
      if (x != 0.0 && std::isfinite(x)) smallest = std::min(smallest, std::ilogb(x));
    }
  }
  return smallest;
}

SweepCounts& CountsOf(SweepLaneState& s) { return s.counts; }

void Change(SweepLaneState& s, LaneEvent event) {
  const SweepMode next = NextMode(s.mode, event);
  if (next != s.mode) ++CountsOf(s).Entered(next);
  s.mode = next;
}

// Vector. Holds: every stage's states are the full computation's, bit for bit.
// At a block boundary the lane looks at the run of equal samples ahead of it; a
// long zero run may be passed over or faded, and a long run whose states near
// subnormal numbers leaves for the Run mode where those are slow.
LaneEvent VectorMode(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s) {
  const std::int16_t* x = s.job.x;
  const std::int16_t value = x[s.pos - 1];
  if (s.pos <= s.runFrom) s.runFrom = s.pos - RunBelow(x, s.pos, value);
  if (s.pos - s.runFrom < kLongRun) {
    s.decaying = false;
    s.noFade = false;
    return LaneEvent::Steps;
  }
  SweepChannel& channel = *s.job.channel;
  // A zero run whose states are already small enough is passed over at once.
  if (value == 0 && StartSkip(c.stages, lane, channel.skip)) return LaneEvent::Passable;
  if (value == 0 && !s.noFade && FadeStages(c.stages, lane, channel.fade)) return LaneEvent::Fades;
  const int exponent = SmallestExponent(c.stages, lane);
  const int pace = s.decaying ? std::min(exponent - s.lastExponent, 0) : 0;
  s.decaying = true;
  s.lastExponent = exponent;
  // Where subnormal numbers cost no more than others, a decaying run stays in the
  // kernel, as fast as ordinary data, until it can be passed over.
  if (exponent + pace >= kLaneFloor || c.subnormalsFast) return LaneEvent::Steps;
  return LaneEvent::SlowSubnormal;
}

// Run. Holds: as Vector; the whole run x[runFrom .. pos-1] is stepped here at once
// (SweepRun.h), and a zero run found small enough on the way is passed over.
LaneEvent RunMode(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s) {
  const std::size_t r = s.pos - s.runFrom;
  c.run.Reset();
  SweepRun(c.stages, lane, c.run, s.job.x[s.pos - 1], s.job.y + (s.pos - 1), r);
  s.pos -= r;
  s.decaying = false;
  SweepCounts& counts = CountsOf(s);
  if (c.run.skip.active) {
    // Finished by the Skip mode, whose samples these are.
    s.job.channel->skip = c.run.skip;
    counts.Samples(SweepMode::Run) += r - c.run.skip.steps;
    counts.Samples(SweepMode::Skip) += c.run.skip.steps;
    return LaneEvent::Passable;
  }
  counts.Samples(SweepMode::Run) += r;
  return LaneEvent::Ended;
}

// Skip. Holds: the channel's skip is active; the lane's states are those before
// the skip.steps samples passed over, which the bounds of skip cover. The gap's
// samples are 0; the sample after it is worked out from the bounds.
LaneEvent SkipMode(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s) {
  SweepSkip& skip = s.job.channel->skip;
  const std::size_t r = RunBelow(s.job.x, s.pos, 0);
  std::fill(s.job.y + (s.pos - r), s.job.y + s.pos, std::int16_t{0});
  skip.steps += r;
  s.pos -= r;
  SweepCounts& counts = CountsOf(s);
  counts.Samples(SweepMode::Skip) += r;
  // The job may end inside the gap: the channel carries the skip on.
  if (s.pos == 0) return LaneEvent::Worked;
  s.job.y[s.pos - 1] = FinishSkip(c.stages, lane, skip, s.job.x[s.pos - 1]);
  --s.pos;
  ++counts.Samples(SweepMode::Skip);
  return LaneEvent::Ended;
}

// Fade. Holds: the channel's fade is active; its first fade.prefix stages are 0
// in the lane and their full states stay within the fade's bounds; the next stage
// is watched in the kernel against fade.floor, which keeps its outputs the full
// computation's; every later state is the full computation's. The lane steps only
// through its gap's zeros.
LaneEvent FadeMode(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s) {
  SweepFade& fade = s.job.channel->fade;
  const std::int16_t* x = s.job.x;
  std::int16_t* y = s.job.y;
  SweepCounts& counts = CountsOf(s);
  if (x[s.pos - 1] != 0) {
    // The gap has ended: the sample after it on the faded stages' bounds, or else
    // in full from their worked-out states (by the kernel, in the Vector mode).
    std::int16_t aligned = 0;
    if (FinishFade(c.stages, lane, fade, x[s.pos - 1], aligned, c.options)) {
      y[s.pos - 1] = aligned;
      --s.pos;
      ++counts.Samples(SweepMode::Fade);
    } else {
      Unfade(c.stages, lane, fade);
      ++counts.fadesWorkedOut;
    }
    return LaneEvent::Ended;
  }
  if (s.pos <= s.runFrom) s.runFrom = s.pos - RunBelow(x, s.pos, 0);
  FadeStages(c.stages, lane, fade);
  if (fade.prefix == c.stages.count) {
    // Every stage faded: what is left of the run aligns to 0.
    std::fill(y + s.runFrom, y + s.pos, std::int16_t{0});
    fade.steps += s.pos - s.runFrom;
    counts.Samples(SweepMode::Fade) += s.pos - s.runFrom;
    s.pos = s.runFrom;
    return LaneEvent::Worked;
  }
  return LaneEvent::Steps;
}

}  // namespace

SweepMode NextMode(SweepMode mode, LaneEvent event) {
  switch (event) {
    case LaneEvent::Steps:
    case LaneEvent::Worked: return mode;
    case LaneEvent::Passable: return SweepMode::Skip;
    case LaneEvent::Fades: return SweepMode::Fade;
    case LaneEvent::SlowSubnormal: return SweepMode::Run;
    case LaneEvent::Ended: return SweepMode::Vector;
  }
  return mode;
}

void CopyLane(SweepLaneView to, SweepLaneView from, std::size_t stageCount) {
  *to.next = *from.next;
  for (std::size_t k = 0; k < stageCount; ++k) {
    to.s1[k * to.stride] = from.s1[k * from.stride];
    to.s2[k * to.stride] = from.s2[k * from.stride];
  }
}

void StartLaneJob(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s, const LaneJob& job) {
  s.job = job;
  s.pos = job.count;
  s.runFrom = s.pos;
  s.decaying = false;
  s.noFade = false;
  s.counts = SweepCounts{};
  SweepChannel& channel = *job.channel;
  CopyLane(lane, LaneOf(channel.lane, 0), c.stages.count);
  if (job.atEnd) {
    channel.skip.active = false;
    channel.fade.active = false;
    s.mode = SweepMode::Vector;
    job.y[s.pos - 1] = StartSweep(c.stages, job.x[s.pos - 1], lane);
    --s.pos;
    ++s.counts.Samples(SweepMode::Vector);
    return;
  }
  // A gap of an earlier chunk goes on in its mode.
  s.mode = channel.fade.active ? SweepMode::Fade : channel.skip.active ? SweepMode::Skip : SweepMode::Vector;
}

void EndLaneJob(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s) {
  CopyLane(LaneOf(s.job.channel->lane, 0), lane, c.stages.count);
  s.job.channel->counts += s.counts;
  s.job.channel->remaining -= static_cast<std::uint32_t>(s.job.count);
  s.job = LaneJob{};
}

bool PrepareLane(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s) {
  while (s.pos > 0) {
    LaneEvent event = LaneEvent::Steps;
    switch (s.mode) {
      case SweepMode::Vector: event = VectorMode(c, lane, s); break;
      case SweepMode::Fade: event = FadeMode(c, lane, s); break;
      case SweepMode::Skip: event = SkipMode(c, lane, s); break;
      case SweepMode::Run: event = RunMode(c, lane, s); break;
    }
    if (event == LaneEvent::Steps) return true;
    Change(s, event);
  }
  return false;
}

std::size_t LaneSteps(const SweepLaneState& s, std::size_t steps) {
  steps = std::min(steps, s.pos);
  // A fading lane goes no further than its gap.
  if (s.mode == SweepMode::Fade) steps = std::min(steps, s.pos - s.runFrom);
  return steps;
}

void AfterBlock(const SweepLaneContext& c, SweepLaneView lane, SweepLaneState& s, std::size_t steps, bool held) {
  SweepFade& fade = s.job.channel->fade;
  if (s.mode == SweepMode::Fade && !held) {
    // The watched stage met its floor somewhere in the block: back to its start,
    // where that stage fades too, or the faded ones come back in full.
    CopyLane(lane, LaneOf(s.before, 0), c.stages.count);
    if (!FadeWatched(c.stages, lane, fade, c.options)) {
      s.noFade = true;
      ++CountsOf(s).fadesWorkedOut;
      Change(s, LaneEvent::Ended);
    }
    return;
  }
  s.pos -= steps;
  CountsOf(s).Samples(s.mode) += steps;
  if (s.mode == SweepMode::Fade) fade.steps += steps;
}

}  // namespace zentrel
