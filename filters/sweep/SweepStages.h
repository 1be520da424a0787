// The chain's stages as the backward sweep runs them, in running order, and the
// channels' places in the sweep: filter states and look-ahead sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "filters/FilterDesign.h"
#include "filters/FilterIPP.h"
#include "filters/StageArithmetic.h"

namespace zentrel {

enum class SweepStageKind : std::uint8_t { Lowpass, Highpass, Section };

// A one-pole stage uses c; a second-order section b0, b1, b2, a1, a2.
struct SweepStage {
  SweepStageKind kind = SweepStageKind::Lowpass;
  double c = 0.0;
  double b0 = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// For each coefficient of a stage, the magnitude below which a product with it may
// meet subnormal numbers (SubnormalProductLimit).
struct SweepStageLimits {
  double c = 0.0;
  double b0 = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// How a second-order section's histories (d1, d2) answer disturbances: with A the
// matrix of one step and b the column through which the input enters them, peak
// bounds the maximum row sum of |A^j|, sum the sum of those row sums over all
// j >= 0, and gain the sum of max |A^j b|. decays is false when no such bounds
// were found (then a gap is never passed over on the strength of them).
struct SweepStageDecay {
  bool decays = false;
  double peak = 0.0;
  double sum = 0.0;
  double gain = 0.0;
};

// A coefficient as the number type's arithmetic takes it: a plain double, or (for
// products that may meet subnormal numbers) the value with its limit.
template <class C>
[[gnu::always_inline]] inline C SweepCoef(double value, double limit) {
  if constexpr (std::is_same_v<C, double>) {
    (void)limit;
    return value;
  } else {
    return C{value, limit};
  }
}

// One step of the sweep through one stage, for G independent sets of values side
// by side: the oversampled pair u1[g], u0[g] (u1 first, as reverse time runs)
// becomes the stage's output pair; s1[g] and s2[g] are the stage's states (see
// SweepLanes). The scalar and guarded paths of the sweep run their stages through
// this; the vector kernel (SweepKernel.h) calls the same arithmetic, choosing the
// stage's kind once for all its groups.
template <class N, class C = double, int G = 1>
[[gnu::always_inline]] inline void SweepStagePair(const SweepStage& st, const SweepStageLimits& lim, N* s1,
                                                  N* s2, N* u1, N* u0) {
  switch (st.kind) {
    case SweepStageKind::Lowpass: {
      const C c = SweepCoef<C>(st.c, lim.c);
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) {
        LowpassNext(c, u1[g], s1[g]);
        LowpassNext(c, u0[g], s1[g]);
      }
      break;
    }
    case SweepStageKind::Highpass: {
      const C c = SweepCoef<C>(st.c, lim.c);
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) {
        HighpassNext(c, u1[g], s1[g], s2[g]);
        HighpassNext(c, u0[g], s1[g], s2[g]);
      }
      break;
    }
    case SweepStageKind::Section: {
      const SectionTaps<C> taps{SweepCoef<C>(st.b0, lim.b0), SweepCoef<C>(st.b1, lim.b1),
                                SweepCoef<C>(st.b2, lim.b2), SweepCoef<C>(st.a1, lim.a1),
                                SweepCoef<C>(st.a2, lim.a2)};
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) {
        SectionNext(taps, u1[g], s1[g], s2[g]);
        SectionNext(taps, u0[g], s1[g], s2[g]);
      }
      break;
    }
  }
}

// Every stage a configured chain can have: three cascades of up to six sections,
// headstage and breakout board.
inline constexpr std::size_t kMaxSweepStages = 3 * kMaxFilterSections + 2;
static_assert(kMaxSweepStages <= 32, "a watch mask has a bit for every stage");

struct SweepStages {
  std::array<SweepStage, kMaxSweepStages> stage{};
  std::array<SweepStageLimits, kMaxSweepStages> limits{};
  std::array<SweepStageDecay, kMaxSweepStages> decay{};
  std::size_t count = 0;
  // False when the chain does not oversample by 2 or has more stages than fit.
  bool usable = false;

  // The stages ApplyReverse would run, in its order; missing cascades are left out.
  static SweepStages FromChain(const FilterIPP& chain);
  // The given stages in this order, with their limits and decay bounds (as
  // FromChain gives them); unusable when there are more than fit.
  static SweepStages FromList(std::span<const SweepStage> list);
};

// L channels' states, lane by lane, the layout the vector code loads directly:
// stage k's states of lane l are s1[k * L + l] and s2[k * L + l]. A one-pole
// lowpass keeps its last output in s1; a highpass its last output in s1 and last
// input in s2; a section its histories d1 in s1 and d2 in s2. next[l] is the
// lane's look-ahead x[i + 1] as a double, i being the next sample to process.
template <int L>
struct SweepLanes {
  alignas(64) double next[L] = {};
  alignas(64) double s1[kMaxSweepStages * L] = {};
  alignas(64) double s2[kMaxSweepStages * L] = {};
  // Stages whose outputs the kernel checks (bit k for stage k): held[l] turns 0
  // when an output of stage k in lane l is below floor[k * L + l] in magnitude, or
  // not a number. The caller sets held to -1 and reads it afterwards.
  struct Watch {
    std::uint32_t stages = 0;
    alignas(64) double floor[kMaxSweepStages * L] = {};
    alignas(64) std::int64_t held[L] = {};
  } watch;

  void Clear(int lane) {
    next[lane] = 0.0;
    for (std::size_t k = 0; k < kMaxSweepStages; ++k) {
      s1[k * L + lane] = 0.0;
      s2[k * L + lane] = 0.0;
    }
  }
};

// One lane of a SweepLanes: stage k's states at s1[k * stride] and s2[k * stride].
struct SweepLaneView {
  double* next;
  double* s1;
  double* s2;
  std::size_t stride;
};

template <int L>
SweepLaneView LaneOf(SweepLanes<L>& lanes, int lane) {
  return {&lanes.next[lane], &lanes.s1[lane], &lanes.s2[lane], static_cast<std::size_t>(L)};
}

// The channel's last sample x[n-1]: the first value of the reverse pass, which
// starts every stage from a zero history. Sets the lane's states and returns y[n-1].
std::int16_t StartSweep(const SweepStages& stages, std::int16_t last, SweepLaneView lane);

}  // namespace zentrel
