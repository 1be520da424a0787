// The arithmetic of the backward sweep for L channels side by side, one channel
// per vector lane. Every lane performs exactly the scalar operations of Oversample,
// the chain's stages and Decimate, in the same order, so a lane's result does not
// depend on the lane count or on what the other lanes hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/SweepStages.h"

namespace zentrel {

// The vector types of an L-lane sweep (GCC and Clang vector extensions: without
// the instructions of a wider unit, the compiler splits them into narrower ones).
template <int L>
struct SweepVectors;
#define ZENTREL_SWEEP_VECTORS(L)                                           \
  template <>                                                              \
  struct SweepVectors<L> {                                                 \
    typedef double V __attribute__((vector_size(8 * (L))));               \
    typedef std::int32_t I32 __attribute__((vector_size(4 * (L))));       \
    typedef std::int16_t I16 __attribute__((vector_size(2 * (L))));       \
  };
ZENTREL_SWEEP_VECTORS(1)
ZENTREL_SWEEP_VECTORS(2)
ZENTREL_SWEEP_VECTORS(4)
ZENTREL_SWEEP_VECTORS(8)
#undef ZENTREL_SWEEP_VECTORS

// L channels' states, lane by lane: the layout the vector code loads directly.
template <int L>
struct SweepLanes {
  alignas(64) double next[L] = {};
  alignas(64) double s1[kMaxSweepStages][L] = {};
  alignas(64) double s2[kMaxSweepStages][L] = {};

  void Load(int lane, const SweepChannelState& state, std::size_t stageCount) {
    next[lane] = state.next;
    for (std::size_t k = 0; k < stageCount; ++k) {
      s1[k][lane] = state.s1[k];
      s2[k][lane] = state.s2[k];
    }
  }
  void Store(int lane, SweepChannelState& state, std::size_t stageCount) const {
    state.next = next[lane];
    for (std::size_t k = 0; k < stageCount; ++k) {
      state.s1[k] = s1[k][lane];
      state.s2[k] = s2[k][lane];
    }
  }
  void Clear(int lane) {
    next[lane] = 0.0;
    for (std::size_t k = 0; k < kMaxSweepStages; ++k) {
      s1[k][lane] = 0.0;
      s2[k][lane] = 0.0;
    }
  }
  // Bit for bit (so -0 differs from +0 and a NaN equals itself): equal states make
  // equal futures.
  bool SameLane(const SweepLanes& other, int lane, std::size_t stageCount) const {
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!same(next[lane], other.next[lane])) return false;
    for (std::size_t k = 0; k < stageCount; ++k) {
      if (!same(s1[k][lane], other.s1[k][lane]) || !same(s2[k][lane], other.s2[k][lane])) {
        return false;
      }
    }
    return true;
  }
};

// Runs steps steps. in holds steps x L samples, step-major: in[t * L + l] is the
// sample lane l takes at step t, x[i] with x[i + 1] the lane's look-ahead; out
// receives y[i] in the same place. A step interpolates u[2i+1] and u[2i], runs
// them through every stage in that order (reverse time) and averages the two.
template <int L>
void SweepSteps(const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in,
                std::int16_t* out, std::size_t steps) {
  using V = typename SweepVectors<L>::V;
  using I32 = typename SweepVectors<L>::I32;
  using I16 = typename SweepVectors<L>::I16;

  const V zero = {};
  const V one = zero + 1.0;
  const V half = zero + 0.5;
  const V lowest = zero - 32768.0;
  const V highest = zero + 32767.0;
  // Means beyond these round outside the 16-bit range anyway.
  const V clampLow = zero - 32769.0;
  const V clampHigh = zero + 32768.0;

  const std::size_t count = stages.count;
  V next;
  std::memcpy(&next, lanes.next, sizeof next);
  for (std::size_t t = 0; t < steps; ++t) {
    I16 xs;
    std::memcpy(&xs, in + t * L, sizeof xs);
    const V x = __builtin_convertvector(xs, V);
    // Oversample: d = (x[i+1] - x[i]) / 2, u[2i+1] = u[2i] + d. The difference of two
    // 16-bit values is exact in double, as it is in 32-bit integers.
    const V d = (next - x) / 2.0;
    V u1 = x + d;
    V u0 = x;
    for (std::size_t k = 0; k < count; ++k) {
      const SweepStage& st = stages.stage[k];
      V s1;
      std::memcpy(&s1, lanes.s1[k], sizeof s1);
      switch (st.kind) {
        case SweepStageKind::Lowpass: {
          u1 = (u1 - s1) * st.c + s1;
          u0 = (u0 - u1) * st.c + u1;
          std::memcpy(lanes.s1[k], &u0, sizeof u0);
          break;
        }
        case SweepStageKind::Highpass: {
          V s2;
          std::memcpy(&s2, lanes.s2[k], sizeof s2);
          const V y1 = ((s1 + u1) - s2) * st.c;
          const V y0 = ((y1 + u0) - u1) * st.c;
          std::memcpy(lanes.s2[k], &u0, sizeof u0);
          std::memcpy(lanes.s1[k], &y0, sizeof y0);
          u1 = y1;
          u0 = y0;
          break;
        }
        case SweepStageKind::Section: {
          V s2;
          std::memcpy(&s2, lanes.s2[k], sizeof s2);
          const V y1 = st.b0 * u1 + s1;
          const V d1 = st.b1 * u1 - st.a1 * y1 + s2;
          const V d2 = st.b2 * u1 - st.a2 * y1;
          const V y0 = st.b0 * u0 + d1;
          const V e1 = st.b1 * u0 - st.a1 * y0 + d2;
          const V e2 = st.b2 * u0 - st.a2 * y0;
          std::memcpy(lanes.s1[k], &e1, sizeof e1);
          std::memcpy(lanes.s2[k], &e2, sizeof e2);
          u1 = y1;
          u0 = y0;
          break;
        }
      }
    }
    // Decimate: s = f[2i] + f[2i+1], mean s x (1/2), then Decimate's rounding:
    // truncate, step away from zero on a remainder of a half or more, saturate.
    const V mean = (u0 + u1) * 0.5;
    V m = mean < clampLow ? clampLow : mean;
    m = m > clampHigh ? clampHigh : m;
    m = m != m ? zero : m;
    const V whole = __builtin_convertvector(__builtin_convertvector(m, I32), V);
    const V rest = m - whole;
    V r = whole + (rest >= half ? one : zero);
    r = r - (rest <= -half ? one : zero);
    r = r > highest ? highest : r;
    r = r < lowest ? lowest : r;
    const I16 ys = __builtin_convertvector(__builtin_convertvector(r, I32), I16);
    std::memcpy(out + t * L, &ys, sizeof ys);
    next = x;
  }
  std::memcpy(lanes.next, &next, sizeof next);
}

}  // namespace zentrel
