// The arithmetic of the backward sweep for L channels side by side, one channel
// per vector lane. Every lane performs exactly the scalar operations of Oversample,
// the chain's stages and Decimate, in the same order, so a lane's result does not
// depend on the lane count or on what the other lanes hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "filters/sweep/SweepStages.h"

namespace zentrel {

// Doubles in the widest vector register the build targets. Wider lane counts are
// run as several such vectors side by side, which also gives the processor
// independent recurrences to overlap.
#if defined(__AVX512F__)
inline constexpr int kNativeSweepLanes = 8;
#elif defined(__AVX__)
inline constexpr int kNativeSweepLanes = 4;
#else
inline constexpr int kNativeSweepLanes = 2;
#endif

// The vector types of W lanes (GCC and Clang vector extensions).
template <int W>
struct SweepVectors;
#define ZENTREL_SWEEP_VECTORS(W)                                     \
  template <>                                                        \
  struct SweepVectors<W> {                                           \
    typedef double V __attribute__((vector_size(8 * (W))));         \
    typedef std::int64_t I64 __attribute__((vector_size(8 * (W)))); \
    typedef std::int32_t I32 __attribute__((vector_size(4 * (W)))); \
    typedef std::int16_t I16 __attribute__((vector_size(2 * (W)))); \
  };
ZENTREL_SWEEP_VECTORS(1)
ZENTREL_SWEEP_VECTORS(2)
ZENTREL_SWEEP_VECTORS(4)
ZENTREL_SWEEP_VECTORS(8)
#undef ZENTREL_SWEEP_VECTORS

// Decimate's rounding of W means at once: nearest integer, halves away from zero,
// saturated to 16 bits, NaN to 0. The mean is first held to [-32768, 32767], which
// changes no result; then m + copysign(0.5 - 2^-54, m), truncated, is the nearest
// integer with halves away from zero: with rounding to nearest even, the sum
// reaches the next integer exactly when m is at or past the half (and no sooner:
// 0.5 - 2^-54 stops just short of it), for every m of either sign. W is at most
// kNativeSweepLanes.
template <int W, class Unit = void>
[[gnu::always_inline]] inline typename SweepVectors<W>::I16 RoundToSamples(const typename SweepVectors<W>::V& mean) {
  using V = typename SweepVectors<W>::V;
  using I64 = typename SweepVectors<W>::I64;
  using I32 = typename SweepVectors<W>::I32;
  using I16 = typename SweepVectors<W>::I16;
  const V zero = {};
  const V low = zero - 32768.0;
  const V high = zero + 32767.0;
  V m = mean == mean ? mean : zero;
  m = m < low ? low : m;
  m = m > high ? high : m;
  // The compilers' own bit cast: no call, so wide vectors never cross a boundary.
  const I64 sign = __builtin_bit_cast(I64, m) & std::numeric_limits<std::int64_t>::min();
  const I64 justBelowHalf = __builtin_bit_cast(I64, zero + 0x1.fffffffffffffp-2) | sign;
  const V toward = m + __builtin_bit_cast(V, justBelowHalf);
  return __builtin_convertvector(__builtin_convertvector(toward, I32), I16);
}

// Steps per stretch of the kernel: the oversampled pairs of one stretch (16 KiB)
// stay in the first-level cache while every stage runs over them.
template <int L>
inline constexpr std::size_t kSweepStretch = 1024 / L;

// One stage over a stretch of oversampled pairs, G vectors of lanes side by side.
// The stage's states stay in registers for the whole stretch, and the G groups'
// recurrences are independent, so the processor overlaps them instead of waiting
// on one chain of additions and multiplications after another.
template <int G, class V, class Next>
[[gnu::always_inline]] inline void SweepStageStretch(double* p1, double* p2, V (*pairs)[2][G], std::size_t n,
                                                     Next next) {
  V s1[G];
  V s2[G];
  std::memcpy(s1, p1, sizeof s1);
  std::memcpy(s2, p2, sizeof s2);
  for (std::size_t t = 0; t < n; ++t) {
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      next(pairs[t][1][g], s1[g], s2[g]);
      next(pairs[t][0][g], s1[g], s2[g]);
    }
  }
  std::memcpy(p1, s1, sizeof s1);
  std::memcpy(p2, s2, sizeof s2);
}

// Checks a stage's outputs over a stretch against each lane's floor (see
// SweepLanes::Watch): an output below it in magnitude, or a NaN, clears held.
// The stretch keeps each lane's smallest and largest magnitude as integers, and
// they are compared once at its end: non-negative doubles order as their bits do
// (the floors are never negative) and a NaN's bits lie above infinity's, so the
// answer is the floating-point comparisons'. Comparing every output, whose result
// is a mask per lane, cost as much as the stages themselves with AVX-512, where
// turning a comparison's mask into a vector is not an instruction of the base set.
template <int G, int W, class V>
[[gnu::always_inline]] inline void SweepWatchStretch(const double* floor, std::int64_t* held, V (*pairs)[2][G],
                                                     std::size_t n) {
  using I64 = typename SweepVectors<W>::I64;
  const I64 magnitude = I64{} + std::numeric_limits<std::int64_t>::max();
  I64 lowest[G];
  I64 highest[G];
  for (int g = 0; g < G; ++g) {
    lowest[g] = magnitude;
    highest[g] = I64{};
  }
  for (std::size_t t = 0; t < n; ++t) {
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      const I64 a1 = __builtin_bit_cast(I64, pairs[t][1][g]) & magnitude;
      const I64 a0 = __builtin_bit_cast(I64, pairs[t][0][g]) & magnitude;
      lowest[g] = a1 < lowest[g] ? a1 : lowest[g];
      lowest[g] = a0 < lowest[g] ? a0 : lowest[g];
      highest[g] = a1 > highest[g] ? a1 : highest[g];
      highest[g] = a0 > highest[g] ? a0 : highest[g];
    }
  }
  std::int64_t low[G * W];
  std::int64_t high[G * W];
  std::memcpy(low, lowest, sizeof low);
  std::memcpy(high, highest, sizeof high);
  const std::int64_t infinity = __builtin_bit_cast(std::int64_t, std::numeric_limits<double>::infinity());
  for (int l = 0; l < G * W; ++l) {
    const std::int64_t least = __builtin_bit_cast(std::int64_t, floor[l]);
    if (low[l] < least || high[l] > infinity) held[l] = 0;
  }
}

// Runs steps steps. in holds steps x L samples, step-major: in[t * L + l] is the
// sample lane l takes at step t, x[i] with x[i + 1] the lane's look-ahead; out
// receives y[i] in the same place. A step interpolates u[2i+1] and u[2i], runs
// them through every stage in that order (reverse time) and averages the two;
// the outputs of the stages lanes.watch names are checked as it says.
// The steps go in stretches, stage after stage over the whole stretch: a stage's
// output at a step depends only on its input up to that step and its own states,
// so this performs every stage's operations in the same order as step by step.
// Vectors of W lanes; Unit tells builds for different vector units apart (each
// passes a type of its own), so that their copies never mix.
template <int L, int W, class Unit = void>
[[gnu::always_inline]] inline void SweepStepsIn(const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in,
                                                std::int16_t* out, std::size_t steps) {
  constexpr int G = L / W;
  static_assert(G * W == L);
  using V = typename SweepVectors<W>::V;
  using I32 = typename SweepVectors<W>::I32;
  using I16 = typename SweepVectors<W>::I16;
  constexpr std::size_t kStretch = kSweepStretch<L>;

  // pairs[t][1] holds u[2i+1] of step t, pairs[t][0] u[2i]: side by side, so that
  // the two never fall on the same place of different pages.
  alignas(64) V pairs[kStretch][2][G];
  const std::size_t count = stages.count;
  for (std::size_t begin = 0; begin < steps; begin += kStretch) {
    const std::size_t n = steps - begin < kStretch ? steps - begin : kStretch;
    const std::int16_t* x16 = in + begin * L;
    V next[G];
    std::memcpy(next, lanes.next, sizeof next);
    for (std::size_t t = 0; t < n; ++t) {
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) {
        I16 xs;
        std::memcpy(&xs, x16 + t * L + g * W, sizeof xs);
        // Widened to 32 bits first: the compilers convert that in one instruction.
        const V x = __builtin_convertvector(__builtin_convertvector(xs, I32), V);
        // Oversample: d = (x[i+1] - x[i]) / 2, u[2i+1] = u[2i] + d. The difference of
        // two 16-bit values is exact in double, as it is in 32-bit integers; halving
        // by a multiplication by 0.5 gives the bits of the division (both are exact
        // here) at a fraction of its latency.
        const V d = (next[g] - x) * 0.5;
        pairs[t][1][g] = x + d;
        pairs[t][0][g] = x;
        next[g] = x;
      }
    }
    std::memcpy(lanes.next, next, sizeof next);

    for (std::size_t k = 0; k < count; ++k) {
      // The stage arithmetic of SweepStagePair, its kind chosen once per stretch.
      const SweepStage& stage = stages.stage[k];
      double* p1 = lanes.s1 + k * L;
      double* p2 = lanes.s2 + k * L;
      switch (stage.kind) {
        case SweepStageKind::Lowpass: {
          const double c = stage.c;
          SweepStageStretch<G>(p1, p2, pairs, n, [c](V& v, V& a, V&) { LowpassNext(c, v, a); });
          break;
        }
        case SweepStageKind::Highpass: {
          const double c = stage.c;
          SweepStageStretch<G>(p1, p2, pairs, n, [c](V& v, V& a, V& b) { HighpassNext(c, v, a, b); });
          break;
        }
        case SweepStageKind::Section: {
          const SectionTaps<double> taps{stage.b0, stage.b1, stage.b2, stage.a1, stage.a2};
          SweepStageStretch<G>(p1, p2, pairs, n,
                               [&taps](V& v, V& a, V& b) { SectionNext(taps, v, a, b); });
          break;
        }
      }
      if ((lanes.watch.stages >> k) & 1U) {
        SweepWatchStretch<G, W>(lanes.watch.floor + k * L, lanes.watch.held, pairs, n);
      }
    }

    std::int16_t* y16 = out + begin * L;
    for (std::size_t t = 0; t < n; ++t) {
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) {
        // Decimate: s = f[2i] + f[2i+1], then the mean s x (1/2).
        const V mean = (pairs[t][0][g] + pairs[t][1][g]) * 0.5;
        const I16 ys = RoundToSamples<W, Unit>(mean);
        std::memcpy(y16 + t * L + g * W, &ys, sizeof ys);
      }
    }
  }
}

#if defined(ZENTREL_SWEEP_WIDE_UNITS)
// Builds for plain x86-64 also carry copies of the kernel for AVX2 and AVX-512
// (SweepKernelWide.cpp); they run where the processor has the unit. L is 4, 8, 16
// or 32.
bool SweepHasAvx512();
bool SweepHasAvx2();
#define ZENTREL_SWEEP_WIDE_UNIT(L)                                                                    \
  void SweepStepsAvx512(const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in,     \
                        std::int16_t* out, std::size_t steps);                                       \
  void SweepStepsAvx2(const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in,       \
                      std::int16_t* out, std::size_t steps);
ZENTREL_SWEEP_WIDE_UNIT(4)
ZENTREL_SWEEP_WIDE_UNIT(8)
ZENTREL_SWEEP_WIDE_UNIT(16)
ZENTREL_SWEEP_WIDE_UNIT(32)
#undef ZENTREL_SWEEP_WIDE_UNIT
#endif

// Doubles per vector of the unit SweepSteps runs on with this processor: the one
// place that chooses it.
inline int SweepVectorWidth() {
#if defined(ZENTREL_SWEEP_WIDE_UNITS)
  if (kNativeSweepLanes < 8 && SweepHasAvx512()) return 8;
  if (kNativeSweepLanes < 4 && SweepHasAvx2()) return 4;
#endif
  return kNativeSweepLanes;
}

// The portable kernel: vectors as wide as the build targets.
template <int L>
void SweepStepsPortable(const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in,
                        std::int16_t* out, std::size_t steps) {
  SweepStepsIn<L, (L < kNativeSweepLanes ? L : kNativeSweepLanes)>(stages, lanes, in, out, steps);
}

// Runs steps steps of L lanes (see SweepStepsIn) with the widest vector unit the
// processor has; every unit gives the same bits.
template <int L>
void SweepSteps(const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in,
                std::int16_t* out, std::size_t steps) {
#if defined(ZENTREL_SWEEP_WIDE_UNITS)
  if constexpr ((L == 4 || L == 8 || L == 16 || L == 32) && kNativeSweepLanes < 8) {
    const int width = SweepVectorWidth();
    if (width == 8) {
      SweepStepsAvx512(stages, lanes, in, out, steps);
      return;
    }
    if (width == 4 && kNativeSweepLanes < 4) {
      SweepStepsAvx2(stages, lanes, in, out, steps);
      return;
    }
  }
#endif
  SweepStepsPortable<L>(stages, lanes, in, out, steps);
}

}  // namespace zentrel
