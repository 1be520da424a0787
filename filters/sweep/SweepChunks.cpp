// Drives the sweep: chunks of channels, several at a time in the vector lanes.
// Ordinary stretches go through the vector kernel; long runs of equal samples
// (zero-filled gaps above all) go through SweepRun, which passes over them once
// the states stop changing.
#include "filters/sweep/SweepChunks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "filters/sweep/LaneTranspose.h"
#include "filters/sweep/SweepKernel.h"
#include "filters/sweep/SubnormalSpeed.h"
#include "filters/sweep/SweepSkip.h"

namespace zentrel {
namespace {

// Steps per kernel call: the lanes' samples for one call stay in the first-level cache.
constexpr std::size_t kBlockSteps = 256;
// Runs at least this long leave the vector lanes for SweepRun once the states near
// zero. Shorter ones cannot carry the states down to subnormal numbers and are
// cheaper in the kernel.
constexpr std::size_t kLongRun = 256;
// In a long run the lanes stay in the kernel, as fast as ordinary data, while the
// states decay; a lane leaves for SweepRun before they can turn subnormal: when
// the smallest state (apart from zeros) is below 2^kLaneFloor, or would fall
// below it in the next block at the pace of the last one.
constexpr int kLaneFloor = -960;

// How many of x[end-1], x[end-2], ... equal value, at most limit.
std::size_t RunBelow(const std::int16_t* x, std::size_t end, std::int16_t value, std::size_t limit) {
  std::size_t r = 0;
  while (r < limit && r < end && x[end - 1 - r] == value) ++r;
  return r;
}

// Binary exponent of the smallest state of lane l that is not zero; 0 when all
// are zero (or not finite, which the kernel handles as well as anything).
template <int L>
int SmallestExponent(const SweepStages& stages, const SweepLanes<L>& lanes, int l) {
  int smallest = 0;
  for (std::size_t k = 0; k < stages.count; ++k) {
    for (double x : {lanes.s1[k * L + l], lanes.s2[k * L + l]}) {
      if (x != 0.0 && std::isfinite(x)) smallest = std::min(smallest, std::ilogb(x));
    }
  }
  return smallest;
}

}  // namespace

namespace {

// A piece of work for a lane: count samples x[0 .. count-1] of a channel, aligned
// into y, from the end. atEnd: x[count-1] is the channel's last sample, where the
// sweep starts. channel (may be null) holds the states before and receives them
// after; without one the lane starts from StartSweep.
struct LaneJob {
  const std::int16_t* x = nullptr;
  std::int16_t* y = nullptr;
  std::size_t count = 0;
  bool atEnd = false;
  SweepChannel* channel = nullptr;
};

void CopyLane(SweepLaneView to, SweepLaneView from, std::size_t stageCount) {
  *to.next = *from.next;
  for (std::size_t k = 0; k < stageCount; ++k) {
    to.s1[k * to.stride] = from.s1[k * from.stride];
    to.s2[k * to.stride] = from.s2[k * from.stride];
  }
}

// Jobs through L lanes: each lane takes the next job when its own is done, so
// jobs of different lengths keep every lane busy. next() gives a job with a count
// above 0, or one with count 0 when there are no more.
template <int L, class Next>
void RunLanes(const SweepStages& stages, Next next) {
  struct Slot {
    LaneJob job;
    std::size_t pos = 0;  // samples of the job still to do: x[0 .. pos-1]
    // A zero gap passed over; the channel's own when the job has a channel.
    SweepSkip localSkip;
    SweepSkip* skip = nullptr;
    // In a long run: the smallest state's exponent at the last block boundary.
    bool decaying = false;
    int lastExponent = 0;
  };
  std::array<Slot, L> slots{};
  SweepLanes<L> lanes;
  const bool subnormalsFast = SubnormalsAreFast();
  bool more = true;
  alignas(64) std::array<std::int16_t, kBlockSteps * L> in{};
  alignas(64) std::array<std::int16_t, kBlockSteps * L> out{};
  SweepRunContext run;
  run.allowSkip = true;

  for (;;) {
    // Give finished lanes new jobs; long runs leave the lanes.
    bool anyActive = false;
    for (int l = 0; l < L; ++l) {
      Slot& s = slots[l];
      const SweepLaneView lane = LaneOf(lanes, l);
      for (;;) {
        if (s.pos == 0) {
          if (s.job.count > 0) {
            // Done: the channel keeps its states; the idle lane computes zeros,
            // never subnormal numbers.
            if (s.job.channel != nullptr) {
              CopyLane(LaneOf(s.job.channel->lane, 0), lane, stages.count);
              s.job.channel->remaining -= static_cast<std::uint32_t>(s.job.count);
            }
            s.job = LaneJob{};
            lanes.Clear(l);
          }
          if (!more) break;
          s.job = next();
          if (s.job.count == 0) {
            more = false;
            break;
          }
          s.pos = s.job.count;
          s.decaying = false;
          s.skip = &s.localSkip;
          s.localSkip.active = false;
          if (s.job.channel != nullptr) {
            CopyLane(lane, LaneOf(s.job.channel->lane, 0), stages.count);
            s.skip = &s.job.channel->skip;
          }
          if (s.job.atEnd) {
            s.skip->active = false;
            s.job.y[s.pos - 1] = StartSweep(stages, s.job.x[s.pos - 1], lane);
            --s.pos;
          }
          continue;
        }
        const std::int16_t* x = s.job.x;
        std::int16_t* y = s.job.y;
        if (s.skip->active) {
          // A gap passed over in an earlier chunk goes on here: its samples are 0,
          // and the first one after it is worked out from the bounds.
          const std::size_t r = RunBelow(x, s.pos, 0, s.pos);
          std::fill(y + (s.pos - r), y + s.pos, std::int16_t{0});
          s.skip->steps += r;
          s.pos -= r;
          if (s.pos > 0) {
            y[s.pos - 1] = FinishSkip(stages, lane, *s.skip, x[s.pos - 1]);
            --s.pos;
          }
          continue;
        }
        const std::int16_t value = x[s.pos - 1];
        if (RunBelow(x, s.pos, value, kLongRun) < kLongRun) {
          s.decaying = false;
          break;
        }
        if (value == 0 && StartSkip(stages, lane, *s.skip)) {
          // A zero run whose states are already small enough is passed over at
          // once (the branch above finishes it).
          continue;
        }
        // Where subnormal numbers cost no more than others, the run stays in the
        // kernel, as fast as ordinary data, until it can be passed over.
        if (subnormalsFast) break;
        const int exponent = SmallestExponent(stages, lanes, l);
        const int pace = s.decaying ? std::min(exponent - s.lastExponent, 0) : 0;
        s.decaying = true;
        s.lastExponent = exponent;
        if (exponent + pace >= kLaneFloor) break;
        const std::size_t r = RunBelow(x, s.pos, value, s.pos);
        run.Reset();
        SweepRun(stages, lane, run, value, y + (s.pos - 1), r);
        s.pos -= r;
        s.decaying = false;
        if (run.skip.active) *s.skip = run.skip;  // finished by the branch above
      }
      if (s.pos > 0) anyActive = true;
    }
    if (!anyActive) return;

    std::size_t steps = kBlockSteps;
    for (const Slot& s : slots) {
      if (s.pos > 0) steps = std::min(steps, s.pos);
    }
    // Each lane's samples from the end of its job backwards: lanes eight at a
    // time, eight steps at a time, where all eight are busy.
    std::array<const std::int16_t*, L> xs{};
    std::array<std::int16_t*, L> ys{};
    for (int l = 0; l < L; ++l) {
      const Slot& s = slots[l];
      if (s.pos == 0) continue;
      xs[l] = s.job.x + (s.pos - 1);
      ys[l] = s.job.y + (s.pos - 1);
    }
    const std::size_t tiled = steps / 8 * 8;
    // Steps the tiles cover for the eight lanes from l0 (the rest go one by one).
    const auto tiledSteps = [&](int l0) {
      if (L - l0 < 8) return std::size_t{0};
      for (int l = l0; l < l0 + 8; ++l) {
        if (xs[l] == nullptr) return std::size_t{0};
      }
      return tiled;
    };
    for (int l0 = 0; l0 < L; l0 += 8) {
      const std::size_t from = tiledSteps(l0);
      for (std::size_t t = 0; t < from; t += 8) GatherTile8<L>(xs.data() + l0, in.data(), l0, t);
      for (int l = l0; l < L && l < l0 + 8; ++l) {
        const std::int16_t* x = xs[l];
        for (std::size_t t = from; t < steps; ++t) in[t * L + l] = x ? x[-static_cast<std::ptrdiff_t>(t)] : 0;
      }
    }
    SweepSteps<L>(stages, lanes, in.data(), out.data(), steps);
    for (int l0 = 0; l0 < L; l0 += 8) {
      const std::size_t from = tiledSteps(l0);
      for (std::size_t t = 0; t < from; t += 8) ScatterTile8<L>(out.data(), ys.data() + l0, l0, t);
      for (int l = l0; l < L && l < l0 + 8; ++l) {
        std::int16_t* y = ys[l];
        if (y == nullptr) continue;
        for (std::size_t t = from; t < steps; ++t) y[-static_cast<std::ptrdiff_t>(t)] = out[t * L + l];
      }
    }
    for (Slot& s : slots) {
      if (s.pos > 0) s.pos -= steps;
    }
  }
}

// Picks the lane count for busy jobs (those with samples) and runs them.
template <class Next>
void RunJobs(const SweepStages& stages, std::size_t busy, Next next) {
  const std::size_t widest = SweepPreferredLanes();
  if (busy >= 32 && widest >= 32) {
    RunLanes<32>(stages, next);
  } else if (busy >= 16 && widest >= 16) {
    RunLanes<16>(stages, next);
  } else if (busy >= 8) {
    RunLanes<8>(stages, next);
  } else if (busy >= 3) {
    RunLanes<4>(stages, next);
  } else if (busy == 2) {
    RunLanes<2>(stages, next);
  } else if (busy == 1) {
    RunLanes<1>(stages, next);
  }
}

}  // namespace

std::size_t SweepPreferredLanes() {
  return 4 * static_cast<std::size_t>(SweepVectorWidth());
}

bool SweepChunks(const SweepStages& stages, std::span<const SweepChunk> chunks) {
  if (!stages.usable) return false;
  std::size_t busy = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const SweepChunk& c = chunks[i];
    if (c.channel == nullptr) return false;
    if (static_cast<std::uint64_t>(c.start) + c.count != c.channel->remaining) return false;
    if (c.count == 0) continue;
    if (c.x == nullptr || c.y == nullptr) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (chunks[j].channel == c.channel && chunks[j].count > 0) return false;
    }
    ++busy;
  }
  // Longest first: a lane that finishes early takes a shorter one, so the lanes
  // run out of work at about the same time. (Beyond kOrdered chunks, the rest
  // follow in the order given.)
  constexpr std::size_t kOrdered = 128;
  std::array<std::size_t, kOrdered> order{};
  std::size_t ordered = 0;
  std::size_t i = 0;
  for (; i < chunks.size() && ordered < kOrdered; ++i) {
    if (chunks[i].count > 0) order[ordered++] = i;
  }
  std::sort(order.begin(), order.begin() + ordered, [&](std::size_t a, std::size_t b) {
    return chunks[a].count != chunks[b].count ? chunks[a].count > chunks[b].count : a < b;
  });
  std::size_t taken = 0;
  RunJobs(stages, busy, [&]() {
    const SweepChunk* c = nullptr;
    if (taken < ordered) {
      c = &chunks[order[taken++]];
    } else {
      while (i < chunks.size() && chunks[i].count == 0) ++i;
      if (i == chunks.size()) return LaneJob{};
      c = &chunks[i++];
    }
    return LaneJob{c->x, c->y, c->count, c->channel->remaining == c->channel->length, c->channel};
  });
  return true;
}

}  // namespace zentrel
