// Drives the sweep: chunks of channels, several at a time in the vector lanes.
// Ordinary stretches go through the vector kernel; long runs of equal samples
// (zero-filled gaps above all) go through SweepRun, which passes over them once
// the states stop changing.
#include "filters/sweep/SweepChunks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "filters/sweep/LaneTranspose.h"
#include "filters/sweep/SweepKernel.h"
#include "filters/sweep/SweepQuiet.h"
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
// A lane found in a long run at a block boundary stays in it for the whole block
// (the marks of TryQuiet compare states across blocks of zeros only).
static_assert(kBlockSteps <= kLongRun);
// In a long run the lanes stay in the kernel, as fast as ordinary data, while the
// states decay; a lane leaves for SweepRun before they can turn subnormal: when
// the smallest state (apart from zeros) is below 2^kLaneFloor, or would fall
// below it in the next block at the pace of the last one.
constexpr int kLaneFloor = -960;
// Kernel calls between two looks, in a quiet run, at whether it can be passed over.
constexpr std::uint32_t kQuietSkipBlocks = 16;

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

// A lane's states at the last block boundaries of a zero run (look-ahead 0),
// newest last, to see when its first stages begin to repeat.
struct QuietMarks {
  static constexpr std::size_t kMarks = 4;
  std::array<SweepLanes<1>, kMarks> lanes;
  std::size_t count = 0;
};

// How many of the first stages have the same states, to the bit, in a and b.
std::size_t SamePrefix(const SweepStages& stages, SweepLaneView a, SweepLaneView b) {
  std::size_t k = 0;
  while (k < stages.count && std::bit_cast<std::uint64_t>(a.s1[k * a.stride]) ==
                                 std::bit_cast<std::uint64_t>(b.s1[k * b.stride]) &&
         std::bit_cast<std::uint64_t>(a.s2[k * a.stride]) == std::bit_cast<std::uint64_t>(b.s2[k * b.stride])) {
    ++k;
  }
  return k;
}

// How many of the first stages have every state below the smallest normal number.
std::size_t TinyPrefix(const SweepStages& stages, SweepLaneView lane) {
  std::size_t k = 0;
  while (k < stages.count && std::fabs(lane.s1[k * lane.stride]) < 0x1p-1022 &&
         std::fabs(lane.s2[k * lane.stride]) < 0x1p-1022) {
    ++k;
  }
  return k;
}

// At a block boundary of a lane in a zero run of at least kLongRun samples: when
// its first stages have come back to states they had at an earlier boundary of the
// run, they repeat from then on (their input is 0 throughout), and the lane may go
// quiet (SweepQuiet.h). Otherwise the boundary is remembered. A lane that cannot
// go quiet, or whose bound fails, tries again in the run only with more stages
// repeating (the watched stage was decaying towards them).
template <int L, class Slot>
void TryQuiet(const SweepStages& stages, SweepLanes<L>& lanes, int l, Slot& s) {
  const SweepLaneView lane = LaneOf(lanes, l);
  QuietMarks& marks = s.marks;
  if (*lane.next != 0.0) {
    marks.count = 0;
    return;
  }
  std::size_t prefix = 0;
  for (std::size_t j = 0; j < marks.count; ++j) {
    prefix = std::max(prefix, SamePrefix(stages, lane, LaneOf(marks.lanes[j], 0)));
  }
  // Stages whose states have all sunk into subnormal numbers are most likely in
  // their final short cycle already: a few scalar steps show it at once.
  std::size_t limit = kMaxRunCycle;
  if (prefix < s.quietFrom) {
    prefix = TinyPrefix(stages, lane);
    limit = QuietProbeSteps();
  }
  double largest = 0.0;
  std::size_t cycle = 0;
  if (prefix >= s.quietFrom && prefix < stages.count &&
      (cycle = SweepPrefixPeriod(stages, lane, prefix, 0.0, limit, largest)) > 0) {
    const std::size_t left = s.pos - s.runFrom;
    if (EnterQuiet(stages, lane, prefix, cycle, largest, left, s.quiet)) {
      s.quietBlocks = 0;
    } else {
      s.quietFrom = prefix + 1;
    }
    marks.count = 0;
    return;
  }
  if (marks.count == QuietMarks::kMarks) {
    std::rotate(marks.lanes.begin(), marks.lanes.begin() + 1, marks.lanes.end());
    --marks.count;
  }
  CopyLane(LaneOf(marks.lanes[marks.count], 0), lane, stages.count);
  ++marks.count;
}

// Jobs through L lanes: each lane takes the next job when its own is done, so
// jobs of different lengths keep every lane busy. next() gives a job with a count
// above 0, or one with count 0 when there are no more.
template <int L, class Next>
void RunLanes(const SweepStages& stages, Next next) {
  struct Slot {
    LaneJob job;
    std::size_t pos = 0;  // samples of the job still to do: x[0 .. pos-1]
    // A zero gap passed over, and one whose first stages are faded; the channel's
    // own when the job has a channel.
    SweepSkip localSkip;
    SweepSkip* skip = nullptr;
    SweepFade localFade;
    SweepFade* fade = nullptr;
    // The fade fell back to the full computation in this run: not again in it.
    bool noFade = false;
    // In a long run: the smallest state's exponent at the last block boundary.
    bool decaying = false;
    int lastExponent = 0;
    // A zero run stepped quiet in the kernel (SweepQuiet.h), with the states
    // before the current block, should its check fail. The lane does not try to go
    // quiet again in this run with fewer than quietFrom stages held.
    SweepQuietLane quiet;
    SweepLanes<1> before;
    std::size_t quietFrom = 1;
    std::uint32_t quietBlocks = 0;
    // The lane's states at the last few block boundaries of the zero run it is in.
    QuietMarks marks;
    // While pos is above runFrom, x[runFrom .. pos-1] is one run of equal samples,
    // the whole of it: found once, not again at every block of a long gap.
    std::size_t runFrom = 0;
  };
  std::array<Slot, L> slots{};
  SweepLanes<L> lanes;
  const bool subnormalsFast = SubnormalsAreFast();
  bool more = true;
  alignas(64) std::array<std::int16_t, kBlockSteps * L> in{};
  alignas(64) std::array<std::int16_t, kBlockSteps * L> out{};
  const std::array<std::int16_t, kBlockSteps> zeros{};
  std::array<std::int16_t, kBlockSteps> scrap{};
  SweepRunContext run;
  run.allowSkip = true;

  for (;;) {
    // Give finished lanes new jobs; long runs leave the lanes.
    bool anyActive = false;
    for (int l = 0; l < L; ++l) {
      Slot& s = slots[l];
      const SweepLaneView lane = LaneOf(lanes, l);
      for (;;) {
        if (s.quiet.active) {
          // The run has ended (or the job): the held stages' states come back.
          if (s.quiet.left == 0 || s.pos == 0) {
            LeaveQuiet(stages, lane, s.quiet);
            s.marks.count = 0;
            continue;
          }
          // Now and then the rest of the gap may turn out to be one that can be
          // passed over.
          if (++s.quietBlocks % kQuietSkipBlocks == 0) {
            SweepLanes<1> probe;
            QuietStates(stages, lane, s.quiet, LaneOf(probe, 0));
            SweepSkip skip;
            if (StartSkip(stages, LaneOf(probe, 0), skip)) {
              LeaveQuiet(stages, lane, s.quiet);
              s.marks.count = 0;
              *s.skip = skip;
              continue;
            }
          }
          break;
        }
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
          s.runFrom = s.pos;
          s.decaying = false;
          s.quietFrom = 1;
          s.marks.count = 0;
          s.noFade = false;
          s.skip = &s.localSkip;
          s.localSkip.active = false;
          s.fade = &s.localFade;
          s.localFade.active = false;
          if (s.job.channel != nullptr) {
            CopyLane(lane, LaneOf(s.job.channel->lane, 0), stages.count);
            s.skip = &s.job.channel->skip;
            s.fade = &s.job.channel->fade;
          }
          if (s.job.atEnd) {
            s.skip->active = false;
            s.fade->active = false;
            s.job.y[s.pos - 1] = StartSweep(stages, s.job.x[s.pos - 1], lane);
            --s.pos;
          }
          continue;
        }
        const std::int16_t* x = s.job.x;
        std::int16_t* y = s.job.y;
        if (s.fade->active) {
          if (x[s.pos - 1] != 0) {
            // The gap has ended: the sample after it on the faded stages' bounds,
            // or else in full from their worked-out states.
            std::int16_t aligned = 0;
            if (FinishFade(stages, lane, *s.fade, x[s.pos - 1], aligned)) {
              y[s.pos - 1] = aligned;
              --s.pos;
            } else {
              Unfade(stages, lane, *s.fade);
            }
            continue;
          }
          if (s.pos <= s.runFrom) s.runFrom = s.pos - RunBelow(x, s.pos, 0);
          FadeStages(stages, lane, *s.fade);
          if (s.fade->prefix == stages.count) {
            // Every stage faded: what is left of the run aligns to 0.
            std::fill(y + s.runFrom, y + s.pos, std::int16_t{0});
            s.fade->steps += s.pos - s.runFrom;
            s.pos = s.runFrom;
            continue;
          }
          break;
        }
        if (s.skip->active) {
          // A gap passed over in an earlier chunk goes on here: its samples are 0,
          // and the first one after it is worked out from the bounds.
          const std::size_t r = RunBelow(x, s.pos, 0);
          std::fill(y + (s.pos - r), y + s.pos, std::int16_t{0});
          s.skip->steps += r;
          s.pos -= r;
          if (s.pos > 0) {
            y[s.pos - 1] = FinishSkip(stages, lane, *s.skip, x[s.pos - 1]);
            --s.pos;
          }
          s.marks.count = 0;
          continue;
        }
        const std::int16_t value = x[s.pos - 1];
        if (s.pos <= s.runFrom) s.runFrom = s.pos - RunBelow(x, s.pos, value);
        if (s.pos - s.runFrom < kLongRun) {
          s.decaying = false;
          s.marks.count = 0;
          s.quietFrom = 1;
          s.noFade = false;
          break;
        }
        if (value == 0 && StartSkip(stages, lane, *s.skip)) {
          // A zero run whose states are already small enough is passed over at
          // once (the branch above finishes it).
          continue;
        }
        if (value == 0 && !s.noFade && FadeStages(stages, lane, *s.fade)) continue;
        const int exponent = SmallestExponent(stages, lanes, l);
        const int pace = s.decaying ? std::min(exponent - s.lastExponent, 0) : 0;
        s.decaying = true;
        s.lastExponent = exponent;
        if (exponent + pace >= kLaneFloor) break;
        if (subnormalsFast) {
          // Where subnormal numbers cost no more than others, a zero run stays in
          // the kernel, as fast as ordinary data, and goes quiet once its first
          // stages repeat.
          if (value == 0) TryQuiet(stages, lanes, l, s);
          break;
        }
        const std::size_t r = s.pos - s.runFrom;
        run.Reset();
        SweepRun(stages, lane, run, value, y + (s.pos - 1), r);
        s.pos -= r;
        s.decaying = false;
        if (run.skip.active) *s.skip = run.skip;  // finished by the branch above
      }
      if (s.pos > 0) anyActive = true;
    }
    if (!anyActive) return;

    // A fading lane goes no further than its gap.
    std::array<bool, L> fading{};
    std::size_t steps = kBlockSteps;
    for (int l = 0; l < L; ++l) {
      const Slot& s = slots[l];
      fading[l] = s.pos > 0 && s.fade->active;
      if (s.pos > 0) steps = std::min(steps, s.pos);
      if (s.quiet.active) steps = std::min(steps, s.quiet.left);
      if (fading[l]) steps = std::min(steps, s.pos - s.runFrom);
    }
    // Each quiet or fading lane has its watched stage checked against its floor.
    lanes.watch.stages = 0;
    for (int l = 0; l < L; ++l) {
      Slot& s = slots[l];
      lanes.watch.held[l] = -1;
      if (!s.quiet.active && !fading[l]) continue;
      lanes.watch.stages |= 1U << (s.quiet.active ? s.quiet.prefix : s.fade->prefix);
      CopyLane(LaneOf(s.before, 0), LaneOf(lanes, l), stages.count);
    }
    for (std::uint32_t m = lanes.watch.stages; m != 0; m &= m - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(m));
      for (int l = 0; l < L; ++l) {
        const SweepQuietLane& q = slots[l].quiet;
        double floor = 0.0;
        if (q.active && q.prefix == k) floor = q.floor;
        if (fading[l] && slots[l].fade->prefix == k) floor = slots[l].fade->floor;
        lanes.watch.floor[k * L + l] = floor;
      }
    }
    // Each lane's samples from the end of its job backwards: lanes eight at a
    // time, eight steps at a time. An idle lane reads zeros and writes into a
    // scrap column, as does a quiet lane whose bound failed in the block (y may be
    // x, and the block is computed again from its start), so that every group of
    // eight lanes goes through the tiles. A fading lane's samples are its gap's
    // zeros: it reads them where they are already in the cache.
    std::array<const std::int16_t*, L> xs{};
    std::array<std::int16_t*, L> ys{};
    for (int l = 0; l < L; ++l) {
      const Slot& s = slots[l];
      xs[l] = s.pos > 0 && !fading[l] ? s.job.x + (s.pos - 1) : zeros.data() + (kBlockSteps - 1);
      ys[l] = s.pos > 0 ? s.job.y + (s.pos - 1) : scrap.data() + (kBlockSteps - 1);
    }
    // Steps the tiles cover (the rest go one by one).
    const std::size_t tiled = L >= 8 ? steps / 8 * 8 : 0;
    for (int l0 = 0; l0 < L; l0 += 8) {
      if constexpr (L >= 8) {
        for (std::size_t t = 0; t < tiled; t += 8) GatherTile8<L>(xs.data() + l0, in.data(), l0, t);
      }
      for (int l = l0; l < L && l < l0 + 8; ++l) {
        for (std::size_t t = tiled; t < steps; ++t) in[t * L + l] = xs[l][-static_cast<std::ptrdiff_t>(t)];
      }
    }
    SweepSteps<L>(stages, lanes, in.data(), out.data(), steps);
    std::array<bool, L> failed{};
    for (int l = 0; l < L; ++l) {
      failed[l] = (slots[l].quiet.active || fading[l]) && lanes.watch.held[l] == 0;
      if (failed[l]) ys[l] = scrap.data() + (kBlockSteps - 1);
    }
    for (int l0 = 0; l0 < L; l0 += 8) {
      if constexpr (L >= 8) {
        for (std::size_t t = 0; t < tiled; t += 8) ScatterTile8<L>(out.data(), ys.data() + l0, l0, t);
      }
      for (int l = l0; l < L && l < l0 + 8; ++l) {
        for (std::size_t t = tiled; t < steps; ++t) ys[l][-static_cast<std::ptrdiff_t>(t)] = out[t * L + l];
      }
    }
    for (int l = 0; l < L; ++l) {
      Slot& s = slots[l];
      if (s.pos == 0) continue;
      if (failed[l] && fading[l]) {
        // The watched stage met its floor somewhere in the block: back to its
        // start, where that stage fades too, or the faded ones come back in full.
        CopyLane(LaneOf(lanes, l), LaneOf(s.before, 0), stages.count);
        if (!FadeWatched(stages, LaneOf(lanes, l), *s.fade)) s.noFade = true;
        continue;
      }
      if (failed[l]) {
        // The bound failed somewhere in the block: back to its start with the full
        // states, and the rest of the run computed as it is.
        CopyLane(LaneOf(lanes, l), LaneOf(s.before, 0), stages.count);
        LeaveQuiet(stages, LaneOf(lanes, l), s.quiet);
        s.quietFrom = s.quiet.prefix + 1;
        s.marks.count = 0;
        continue;
      }
      s.pos -= steps;
      if (fading[l]) s.fade->steps += steps;
      if (s.quiet.active) {
        s.quiet.left -= steps;
        s.quiet.phase = (s.quiet.phase + steps) % s.quiet.cycle;
      }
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
