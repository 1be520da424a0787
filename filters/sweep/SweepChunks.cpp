// Drives the sweep: chunks of channels, several at a time in the vector lanes.
// Each lane is in one of the modes of SweepLane.h; the lanes in the Vector and
// Fade modes take their steps here, side by side in the vector kernel.
#include "filters/sweep/SweepChunks.h"

#include <algorithm>
#include <array>
#include <bit>

#include "filters/sweep/LaneTranspose.h"
#include "filters/sweep/SubnormalSpeed.h"
#include "filters/sweep/SweepKernel.h"
#include "filters/sweep/SweepLane.h"

namespace zentrel {
namespace {

// Steps per kernel call: the lanes' samples for one call stay in the first-level cache.
constexpr std::size_t kBlockSteps = 256;
// A lane that finds a long run at a block boundary decides its way through it
// there, before any of the run passes through the kernel unexamined.
static_assert(kBlockSteps <= kLongRun);

bool SubnormalsFast(const SweepOptions& options) {
  switch (options.subnormals) {
    case SubnormalChoice::Measured: return SubnormalsAreFast();
    case SubnormalChoice::Fast: return true;
    case SubnormalChoice::Slow: return false;
  }
  return false;
}

// Jobs through L lanes: each lane takes the next job when its own is done, so
// jobs of different lengths keep every lane busy. next() gives a job with a count
// above 0, or one with count 0 when there are no more.
template <int L, class Next>
void RunLanes(const SweepStages& stages, const SweepOptions& options, Next next) {
  std::array<SweepLaneState, L> slots{};
  SweepLanes<L> lanes;
  SweepRunContext run;
  run.allowSkip = true;
  const SweepLaneContext context{stages, SubnormalsFast(options), options, run};
  bool more = true;
  alignas(64) std::array<std::int16_t, kBlockSteps * L> in{};
  alignas(64) std::array<std::int16_t, kBlockSteps * L> out{};
  const std::array<std::int16_t, kBlockSteps> zeros{};
  std::array<std::int16_t, kBlockSteps> scrap{};

  for (;;) {
    // Each lane runs its modes up to its next kernel steps, taking new jobs as
    // its own are done.
    bool anyActive = false;
    for (int l = 0; l < L; ++l) {
      SweepLaneState& s = slots[l];
      const SweepLaneView lane = LaneOf(lanes, l);
      while (!PrepareLane(context, lane, s)) {
        if (s.job.count > 0) {
          // Done: the channel keeps its states; the idle lane computes zeros,
          // never subnormal numbers.
          EndLaneJob(context, lane, s);
          lanes.Clear(l);
        }
        if (!more) break;
        const LaneJob job = next();
        if (job.count == 0) {
          more = false;
          break;
        }
        StartLaneJob(context, lane, s, job);
      }
      if (s.pos > 0) anyActive = true;
    }
    if (!anyActive) return;

    std::array<bool, L> fading{};
    std::size_t steps = kBlockSteps;
    for (int l = 0; l < L; ++l) {
      const SweepLaneState& s = slots[l];
      if (s.pos == 0) continue;
      fading[l] = s.mode == SweepMode::Fade;
      steps = LaneSteps(s, steps);
    }
    // Each fading lane has its watched stage checked against its floor.
    lanes.watch.stages = 0;
    for (int l = 0; l < L; ++l) {
      lanes.watch.held[l] = -1;
      if (!fading[l]) continue;
      lanes.watch.stages |= 1U << slots[l].job.channel->fade.prefix;
      CopyLane(LaneOf(slots[l].before, 0), LaneOf(lanes, l), stages.count);
    }
    for (std::uint32_t m = lanes.watch.stages; m != 0; m &= m - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(m));
      for (int l = 0; l < L; ++l) {
        const SweepFade* fade = fading[l] ? &slots[l].job.channel->fade : nullptr;
        lanes.watch.floor[k * L + l] = fade != nullptr && fade->prefix == k ? fade->floor : 0.0;
      }
    }
    // Each lane's samples from the end of its job backwards: lanes eight at a
    // time, eight steps at a time. An idle lane reads zeros and writes into a
    // scrap column, as does a fading lane whose watch failed in the block (y may
    // be x, and the block is computed again from its start), so that every group
    // of eight lanes goes through the tiles. A fading lane's samples are its gap's
    // zeros: it reads them where they are already in the cache.
    std::array<const std::int16_t*, L> xs{};
    std::array<std::int16_t*, L> ys{};
    for (int l = 0; l < L; ++l) {
      const SweepLaneState& s = slots[l];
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
    std::array<bool, L> held{};
    for (int l = 0; l < L; ++l) {
      held[l] = !fading[l] || lanes.watch.held[l] != 0;
      if (!held[l]) ys[l] = scrap.data() + (kBlockSteps - 1);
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
      if (slots[l].pos > 0) AfterBlock(context, LaneOf(lanes, l), slots[l], steps, held[l]);
    }
  }
}

// Picks the lane count for busy jobs (those with samples) and runs them.
template <class Next>
void RunJobs(const SweepStages& stages, const SweepOptions& options, std::size_t busy, Next next) {
  const std::size_t widest = SweepPreferredLanes();
  if (busy >= 32 && widest >= 32) {
    RunLanes<32>(stages, options, next);
  } else if (busy >= 16 && widest >= 16) {
    RunLanes<16>(stages, options, next);
  } else if (busy >= 8) {
    RunLanes<8>(stages, options, next);
  } else if (busy >= 3) {
    RunLanes<4>(stages, options, next);
  } else if (busy == 2) {
    RunLanes<2>(stages, options, next);
  } else if (busy == 1) {
    RunLanes<1>(stages, options, next);
  }
}

}  // namespace

std::size_t SweepPreferredLanes() {
  return 4 * static_cast<std::size_t>(SweepVectorWidth());
}

bool SweepChunks(const SweepStages& stages, std::span<const SweepChunk> chunks, const SweepOptions& options) {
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
  RunJobs(stages, options, busy, [&]() {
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
