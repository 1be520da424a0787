// Drives the sweep kernel: one channel fed in chunks, or whole channels several at
// a time in the vector lanes. Runs of equal samples (zero-filled gaps above all)
// are passed over once the states stop changing, so a gap costs no more than data.
#include "filters/ReverseSweep.h"

#include <algorithm>
#include <array>

#include "filters/SweepKernel.h"

namespace zentrel {
namespace {

// Steps per kernel call: the lanes' samples for one call stay in the first-level cache.
constexpr std::size_t kBlockSteps = 256;

// Runs a block and tells, per lane, whether its last step left its states unchanged
// while its input equalled its look-ahead (checked only where that input was so).
template <int L>
void RunBlock(const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in,
              std::int16_t* out, std::size_t steps, const std::array<bool, L>& check,
              std::array<bool, L>& settled) {
  settled.fill(false);
  if (std::none_of(check.begin(), check.end(), [](bool b) { return b; })) {
    SweepSteps<L>(stages, lanes, in, out, steps);
    return;
  }
  SweepSteps<L>(stages, lanes, in, out, steps - 1);
  const SweepLanes<L> before = lanes;
  const std::size_t t = steps - 1;
  SweepSteps<L>(stages, lanes, in + t * L, out + t * L, 1);
  for (int l = 0; l < L; ++l) settled[l] = check[l] && lanes.SameLane(before, l, stages.count);
}

// Whether lane l's last input in the block equals the sample before it.
template <int L>
bool LastStepRepeats(const std::int16_t* in, std::size_t steps, int l, double nextBefore) {
  const std::int16_t last = in[(steps - 1) * L + l];
  if (steps >= 2) return last == in[(steps - 2) * L + l];
  return static_cast<double>(last) == nextBefore;
}

}  // namespace

ReverseSweep::ReverseSweep(const FilterIPP& chain, std::uint32_t n)
    : stages_(SweepStages::FromChain(chain)), remaining_(n), length_(n) {}

bool ReverseSweep::Process(const std::int16_t* x, std::int16_t* y, std::uint32_t start,
                           std::uint32_t count) {
  if (!stages_.usable || static_cast<std::uint64_t>(start) + count != remaining_) return false;
  if (count == 0) return true;
  if (x == nullptr || y == nullptr) return false;

  // x[j] and y[j] are the channel's sample start + j; j counts down.
  std::size_t j = count;
  if (remaining_ == length_) {
    y[j - 1] = StartSweep(stages_, x[j - 1], state_);
    --j;
  }
  SweepLanes<1> lanes;
  lanes.Load(0, state_, stages_.count);
  std::array<std::int16_t, kBlockSteps> in{};
  std::array<std::int16_t, kBlockSteps> out{};
  while (j > 0) {
    if (state_.settled) {
      const auto value = static_cast<std::int16_t>(lanes.next[0]);
      while (j > 0 && x[j - 1] == value) {
        y[j - 1] = state_.settledOutput;
        --j;
      }
      if (j == 0) break;
      state_.settled = false;
    }
    const std::size_t steps = std::min(j, kBlockSteps);
    for (std::size_t t = 0; t < steps; ++t) in[t] = x[j - 1 - t];
    const std::array<bool, 1> check = {LastStepRepeats<1>(in.data(), steps, 0, lanes.next[0])};
    std::array<bool, 1> settled;
    RunBlock<1>(stages_, lanes, in.data(), out.data(), steps, check, settled);
    for (std::size_t t = 0; t < steps; ++t) y[j - 1 - t] = out[t];
    j -= steps;
    if (settled[0]) {
      state_.settled = true;
      state_.settledOutput = out[steps - 1];
    }
  }
  lanes.Store(0, state_, stages_.count);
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
    bool settled = false;
    std::int16_t settledOutput = 0;
  };
  std::array<Slot, L> slots{};
  SweepLanes<L> lanes;
  std::size_t nextChannel = 0;
  alignas(64) std::array<std::int16_t, kBlockSteps * L> in{};
  alignas(64) std::array<std::int16_t, kBlockSteps * L> out{};
  SweepChannelState start;

  for (;;) {
    // Give finished lanes new channels and pass settled lanes over their runs.
    bool anyActive = false;
    for (int l = 0; l < L; ++l) {
      Slot& s = slots[l];
      for (;;) {
        if (s.pos == 0) {
          if (s.data != nullptr) {
            s = Slot{};
            lanes.Clear(l);
          }
          while (nextChannel < channels.size() && lengths[nextChannel] == 0) ++nextChannel;
          if (nextChannel == channels.size()) break;
          std::int16_t* data = channels[nextChannel];
          const std::size_t n = lengths[nextChannel];
          ++nextChannel;
          data[n - 1] = StartSweep(stages, data[n - 1], start);
          lanes.Load(l, start, stages.count);
          s.data = data;
          s.pos = n - 1;
          continue;
        }
        if (s.settled) {
          const auto value = static_cast<std::int16_t>(lanes.next[l]);
          while (s.pos > 0 && s.data[s.pos - 1] == value) {
            s.data[s.pos - 1] = s.settledOutput;
            --s.pos;
          }
          if (s.pos == 0) continue;
          s.settled = false;
        }
        break;
      }
      if (s.pos > 0) anyActive = true;
    }
    if (!anyActive) return;

    std::size_t steps = kBlockSteps;
    for (const Slot& s : slots) {
      if (s.pos > 0) steps = std::min(steps, s.pos);
    }
    std::array<bool, L> check{};
    for (int l = 0; l < L; ++l) {
      const Slot& s = slots[l];
      if (s.pos == 0) {
        for (std::size_t t = 0; t < steps; ++t) in[t * L + l] = 0;
        continue;
      }
      const std::int16_t* x = s.data + (s.pos - 1);
      for (std::size_t t = 0; t < steps; ++t) in[t * L + l] = x[-static_cast<std::ptrdiff_t>(t)];
      check[l] = LastStepRepeats<L>(in.data(), steps, l, lanes.next[l]);
    }
    std::array<bool, L> settled;
    RunBlock<L>(stages, lanes, in.data(), out.data(), steps, check, settled);
    for (int l = 0; l < L; ++l) {
      Slot& s = slots[l];
      if (s.pos == 0) continue;
      std::int16_t* y = s.data + (s.pos - 1);
      for (std::size_t t = 0; t < steps; ++t) y[-static_cast<std::ptrdiff_t>(t)] = out[t * L + l];
      s.pos -= steps;
      if (settled[l]) {
        s.settled = true;
        s.settledOutput = out[(steps - 1) * L + l];
      }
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
