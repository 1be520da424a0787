// The arithmetic of the backward sweep for L channels side by side, one channel
// per vector lane. Every lane performs exactly the scalar operations of Oversample,
// the chain's stages and Decimate, in the same order, so a lane's result does not
// depend on the lane count or on what the other lanes hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    typedef std::int32_t I32 __attribute__((vector_size(4 * (W)))); \
    typedef std::int16_t I16 __attribute__((vector_size(2 * (W)))); \
  };
ZENTREL_SWEEP_VECTORS(1)
ZENTREL_SWEEP_VECTORS(2)
ZENTREL_SWEEP_VECTORS(4)
ZENTREL_SWEEP_VECTORS(8)
#undef ZENTREL_SWEEP_VECTORS

// Decimate's rounding of W means at once: nearest integer, halves away from zero,
// saturated to 16 bits, NaN to 0. Truncates, then steps away from zero when the
// remainder (exact) is a half or more. W is at most kNativeSweepLanes.
template <int W, class Unit = void>
[[gnu::always_inline]] inline typename SweepVectors<W>::I16 RoundToSamples(typename SweepVectors<W>::V mean) {
  using V = typename SweepVectors<W>::V;
  using I32 = typename SweepVectors<W>::I32;
  using I16 = typename SweepVectors<W>::I16;
  const V zero = {};
  const V one = zero + 1.0;
  const V half = zero + 0.5;
  // Means beyond these round outside the 16-bit range anyway.
  const V clampLow = zero - 32769.0;
  const V clampHigh = zero + 32768.0;
  V m = mean < clampLow ? clampLow : mean;
  m = m > clampHigh ? clampHigh : m;
  m = m != m ? zero : m;
  const V whole = __builtin_convertvector(__builtin_convertvector(m, I32), V);
  const V rest = m - whole;
  V r = whole + (rest >= half ? one : zero);
  r = r - (rest <= -half ? one : zero);
  r = r > zero + 32767.0 ? zero + 32767.0 : r;
  r = r < zero - 32768.0 ? zero - 32768.0 : r;
  return __builtin_convertvector(__builtin_convertvector(r, I32), I16);
}

// Runs steps steps. in holds steps x L samples, step-major: in[t * L + l] is the
// sample lane l takes at step t, x[i] with x[i + 1] the lane's look-ahead; out
// receives y[i] in the same place. A step interpolates u[2i+1] and u[2i], runs
// them through every stage in that order (reverse time) and averages the two.
// Vectors of W lanes; Unit tells builds for different vector units apart (each
// passes a type of its own), so that their copies never mix.
template <int L, int W, class Unit = void>
[[gnu::always_inline]] inline void SweepStepsIn(const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in,
                         std::int16_t* out, std::size_t steps) {
  constexpr int G = L / W;
  static_assert(G * W == L);
  using V = typename SweepVectors<W>::V;
  using I16 = typename SweepVectors<W>::I16;

  const std::size_t count = stages.count;
  V next[G];
  V u1[G];
  V u0[G];
  for (int g = 0; g < G; ++g) std::memcpy(&next[g], lanes.next + g * W, sizeof(V));
  for (std::size_t t = 0; t < steps; ++t) {
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      I16 xs;
      std::memcpy(&xs, in + t * L + g * W, sizeof xs);
      const V x = __builtin_convertvector(xs, V);
      // Oversample: d = (x[i+1] - x[i]) / 2, u[2i+1] = u[2i] + d. The difference of
      // two 16-bit values is exact in double, as it is in 32-bit integers; halving
      // by a multiplication by 0.5 gives the bits of the division (both are exact
      // here) at a fraction of its latency.
      const V d = (next[g] - x) * 0.5;
      u1[g] = x + d;
      u0[g] = x;
      next[g] = x;
    }
    for (std::size_t k = 0; k < count; ++k) {
      // The stage arithmetic of SweepStagePair, with the stage's kind chosen once
      // for all groups and each group's states going straight from the lanes into
      // registers and back (staged in local arrays they cost a copy each).
      const SweepStage& stage = stages.stage[k];
      double* p1 = lanes.s1 + k * L;
      double* p2 = lanes.s2 + k * L;
      switch (stage.kind) {
        case SweepStageKind::Lowpass: {
          const double c = stage.c;
#pragma GCC unroll 8
          for (int g = 0; g < G; ++g) {
            V s1;
            std::memcpy(&s1, p1 + g * W, sizeof s1);
            LowpassNext(c, u1[g], s1);
            LowpassNext(c, u0[g], s1);
            std::memcpy(p1 + g * W, &s1, sizeof s1);
          }
          break;
        }
        case SweepStageKind::Highpass: {
          const double c = stage.c;
#pragma GCC unroll 8
          for (int g = 0; g < G; ++g) {
            V s1;
            V s2;
            std::memcpy(&s1, p1 + g * W, sizeof s1);
            std::memcpy(&s2, p2 + g * W, sizeof s2);
            HighpassNext(c, u1[g], s1, s2);
            HighpassNext(c, u0[g], s1, s2);
            std::memcpy(p1 + g * W, &s1, sizeof s1);
            std::memcpy(p2 + g * W, &s2, sizeof s2);
          }
          break;
        }
        case SweepStageKind::Section: {
          const SectionTaps<double> taps{stage.b0, stage.b1, stage.b2, stage.a1, stage.a2};
#pragma GCC unroll 8
          for (int g = 0; g < G; ++g) {
            V s1;
            V s2;
            std::memcpy(&s1, p1 + g * W, sizeof s1);
            std::memcpy(&s2, p2 + g * W, sizeof s2);
            SectionNext(taps, u1[g], s1, s2);
            SectionNext(taps, u0[g], s1, s2);
            std::memcpy(p1 + g * W, &s1, sizeof s1);
            std::memcpy(p2 + g * W, &s2, sizeof s2);
          }
          break;
        }
      }
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      // Decimate: s = f[2i] + f[2i+1], then the mean s x (1/2).
      const I16 ys = RoundToSamples<W, Unit>((u0[g] + u1[g]) * 0.5);
      std::memcpy(out + t * L + g * W, &ys, sizeof ys);
    }
  }
  for (int g = 0; g < G; ++g) std::memcpy(lanes.next + g * W, &next[g], sizeof(V));
}

#if defined(ZENTREL_SWEEP_WIDE_UNITS)
// Builds for plain x86-64 also carry copies of the kernel for AVX2 and AVX-512
// (SweepKernelWide.cpp); they run where the processor has the unit. L is 4 or 8.
bool SweepHasAvx512();
bool SweepHasAvx2();
void SweepStepsAvx512(const SweepStages& stages, SweepLanes<4>& lanes, const std::int16_t* in,
                      std::int16_t* out, std::size_t steps);
void SweepStepsAvx512(const SweepStages& stages, SweepLanes<8>& lanes, const std::int16_t* in,
                      std::int16_t* out, std::size_t steps);
void SweepStepsAvx2(const SweepStages& stages, SweepLanes<4>& lanes, const std::int16_t* in,
                    std::int16_t* out, std::size_t steps);
void SweepStepsAvx2(const SweepStages& stages, SweepLanes<8>& lanes, const std::int16_t* in,
                    std::int16_t* out, std::size_t steps);
#endif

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
  if constexpr ((L == 4 || L == 8) && kNativeSweepLanes < L) {
    if (SweepHasAvx512()) {
      SweepStepsAvx512(stages, lanes, in, out, steps);
      return;
    }
    if constexpr (kNativeSweepLanes < 4) {
      if (SweepHasAvx2()) {
        SweepStepsAvx2(stages, lanes, in, out, steps);
        return;
      }
    }
  }
#endif
  SweepStepsPortable<L>(stages, lanes, in, out, steps);
}

}  // namespace zentrel
