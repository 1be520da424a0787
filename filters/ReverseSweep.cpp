// Drives the sweep: one channel fed in chunks, or whole channels several at a time
// in the vector lanes. Ordinary stretches go through the vector kernel; long runs
// of equal samples (zero-filled gaps above all) go through SweepRun, which passes
// over them once the states stop changing.
#include "filters/ReverseSweep.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "filters/SweepKernel.h"
#include "filters/SweepSkip.h"

namespace zentrel {
namespace {

// Steps per kernel call: the lanes' samples for one call stay in the first-level cache.
constexpr std::size_t kBlockSteps = 256;
// Runs at least this long go through SweepRun in a single-channel sweep, and leave
// the vector lanes once the states near zero. Shorter ones cannot carry the states
// down to subnormal numbers and are cheaper in the kernel.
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

ReverseSweep::ReverseSweep(const FilterIPP& chain, std::uint32_t n)
    : stages_(SweepStages::FromChain(chain)), remaining_(n), length_(n) {
  run_.allowSkip = true;
}

bool ReverseSweep::Process(const std::int16_t* x, std::int16_t* y, std::uint32_t start,
                           std::uint32_t count) {
  if (!stages_.usable || static_cast<std::uint64_t>(start) + count != remaining_) return false;
  if (count == 0) return true;
  if (x == nullptr || y == nullptr) return false;

  const SweepLaneView lane = LaneOf(lane_, 0);
  // x[j] and y[j] are the channel's sample start + j; j counts down.
  std::size_t j = count;
  if (remaining_ == length_) {
    y[j - 1] = StartSweep(stages_, x[j - 1], lane);
    --j;
  }
  std::array<std::int16_t, kBlockSteps> in{};
  std::array<std::int16_t, kBlockSteps> out{};
  while (j > 0) {
    const std::int16_t value = x[j - 1];
    // A sample equal to the look-ahead continues a run; so does a long run ahead.
    const bool continues = static_cast<double>(value) == lane_.next[0];
    if (inRun_ && run_.skip.active && !continues) {
      // The first sample after a gap that was passed over.
      y[j - 1] = FinishSkip(stages_, lane, run_.skip, value);
      --j;
      inRun_ = false;
      continue;
    }
    if (continues || RunBelow(x, j, value, kLongRun) == kLongRun) {
      if (!inRun_ || value != runValue_ || !continues) {
        run_.Reset();
        runValue_ = value;
      }
      inRun_ = true;
      const std::size_t r = RunBelow(x, j, value, j);
      SweepRun(stages_, lane, run_, value, y + (j - 1), r);
      j -= r;
      continue;
    }
    inRun_ = false;
    const std::size_t steps = std::min(j, kBlockSteps);
    for (std::size_t t = 0; t < steps; ++t) in[t] = x[j - 1 - t];
    SweepSteps<1>(stages_, lane_, in.data(), out.data(), steps);
    for (std::size_t t = 0; t < steps; ++t) y[j - 1 - t] = out[t];
    j -= steps;
  }
  remaining_ = start;
  return true;
}

namespace {

// Whole channels through L lanes: each lane takes the next channel when its own
// is done, so channels of different lengths keep every lane busy.
template <int L>
void AlignLanes(const SweepStages& stages, std::span<std::int16_t* const> channels,
                std::span<const std::uint32_t> lengths) {
  struct Slot {
    std::int16_t* data = nullptr;
    std::size_t pos = 0;  // samples of the channel still to do: data[0 .. pos-1]
    // In a long run: the smallest state's exponent at the last block boundary.
    bool decaying = false;
    int lastExponent = 0;
  };
  std::array<Slot, L> slots{};
  SweepLanes<L> lanes;
  std::size_t nextChannel = 0;
  alignas(64) std::array<std::int16_t, kBlockSteps * L> in{};
  alignas(64) std::array<std::int16_t, kBlockSteps * L> out{};
  SweepRunContext run;
  run.allowSkip = true;

  for (;;) {
    // Give finished lanes new channels; runs that near zero leave the lanes.
    bool anyActive = false;
    for (int l = 0; l < L; ++l) {
      Slot& s = slots[l];
      for (;;) {
        if (s.pos == 0) {
          if (s.data != nullptr) {
            s = Slot{};
            lanes.Clear(l);  // an idle lane computes zeros, never subnormal numbers
          }
          while (nextChannel < channels.size() && lengths[nextChannel] == 0) ++nextChannel;
          if (nextChannel == channels.size()) break;
          std::int16_t* data = channels[nextChannel];
          const std::size_t n = lengths[nextChannel];
          ++nextChannel;
          data[n - 1] = StartSweep(stages, data[n - 1], LaneOf(lanes, l));
          s.data = data;
          s.pos = n - 1;
          continue;
        }
        const std::int16_t value = s.data[s.pos - 1];
        if (RunBelow(s.data, s.pos, value, kLongRun) < kLongRun) {
          s.decaying = false;
          break;
        }
        if (value == 0) {
          // A zero run whose states are already small enough is passed over at once.
          run.Reset();
          if (StartSkip(stages, LaneOf(lanes, l), run.skip)) {
            const std::size_t r = RunBelow(s.data, s.pos, value, s.pos);
            std::fill(s.data + (s.pos - r), s.data + s.pos, std::int16_t{0});
            s.pos -= r;
            s.decaying = false;
            if (s.pos > 0) {
              s.data[s.pos - 1] =
                  FinishSkip(stages, LaneOf(lanes, l), run.skip, s.data[s.pos - 1]);
              --s.pos;
            }
            run.skip.active = false;
            continue;
          }
        }
        const int exponent = SmallestExponent(stages, lanes, l);
        const int pace = s.decaying ? std::min(exponent - s.lastExponent, 0) : 0;
        s.decaying = true;
        s.lastExponent = exponent;
        if (exponent + pace >= kLaneFloor) break;
        const std::size_t r = RunBelow(s.data, s.pos, value, s.pos);
        run.Reset();
        SweepRun(stages, LaneOf(lanes, l), run, value, s.data + (s.pos - 1), r);
        s.pos -= r;
        s.decaying = false;
        if (run.skip.active && s.pos > 0) {
          // The first sample after a gap that was passed over.
          s.data[s.pos - 1] = FinishSkip(stages, LaneOf(lanes, l), run.skip, s.data[s.pos - 1]);
          --s.pos;
        }
      }
      if (s.pos > 0) anyActive = true;
    }
    if (!anyActive) return;

    std::size_t steps = kBlockSteps;
    for (const Slot& s : slots) {
      if (s.pos > 0) steps = std::min(steps, s.pos);
    }
    for (int l = 0; l < L; ++l) {
      const Slot& s = slots[l];
      if (s.pos == 0) {
        for (std::size_t t = 0; t < steps; ++t) in[t * L + l] = 0;
        continue;
      }
      const std::int16_t* x = s.data + (s.pos - 1);
      for (std::size_t t = 0; t < steps; ++t) in[t * L + l] = x[-static_cast<std::ptrdiff_t>(t)];
    }
    SweepSteps<L>(stages, lanes, in.data(), out.data(), steps);
    for (int l = 0; l < L; ++l) {
      Slot& s = slots[l];
      if (s.pos == 0) continue;
      std::int16_t* y = s.data + (s.pos - 1);
      for (std::size_t t = 0; t < steps; ++t) y[-static_cast<std::ptrdiff_t>(t)] = out[t * L + l];
      s.pos -= steps;
    }
  }
}

}  // namespace

bool AlignChannelsInPlace(const FilterIPP& chain, std::span<std::int16_t* const> channels,
                          std::span<const std::uint32_t> lengths) {
  if (channels.size() != lengths.size()) return false;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (lengths[i] > 0 && channels[i] == nullptr) return false;
  }
  const SweepStages stages = SweepStages::FromChain(chain);
  if (!stages.usable) return false;
  const auto busy = static_cast<std::size_t>(
      std::count_if(lengths.begin(), lengths.end(), [](std::uint32_t n) { return n > 0; }));
  if (busy >= 8) {
    AlignLanes<8>(stages, channels, lengths);
  } else if (busy >= 3) {
    AlignLanes<4>(stages, channels, lengths);
  } else if (busy == 2) {
    AlignLanes<2>(stages, channels, lengths);
  } else if (busy == 1) {
    AlignLanes<1>(stages, channels, lengths);
  }
  return true;
}

}  // namespace zentrel
