// The sweep kernel built for AVX2 and for AVX-512, for builds that target plain
// x86-64: the same lane arithmetic in wider vectors, chosen at run time.
#include "filters/sweep/SweepKernel.h"

namespace zentrel {
namespace {

struct Avx2Unit {};
struct Avx512Unit {};

}  // namespace

bool SweepHasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}

bool SweepHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// One copy per lane count and unit; AVX-512 runs up to 8 lanes per vector, AVX2 4.
#define ZENTREL_SWEEP_WIDE_UNIT(L)                                                                     \
  __attribute__((target("avx512f"))) void SweepStepsAvx512(                                          \
      const SweepStages& stages, SweepLanes<L>& lanes, const std::int16_t* in, std::int16_t* out,     \
      std::size_t steps) {                                                                            \
    SweepStepsIn<L, (L < 8 ? L : 8), Avx512Unit>(stages, lanes, in, out, steps);                      \
  }                                                                                                   \
  __attribute__((target("avx2"))) void SweepStepsAvx2(const SweepStages& stages, SweepLanes<L>& lanes, \
                                                      const std::int16_t* in, std::int16_t* out,     \
                                                      std::size_t steps) {                           \
    SweepStepsIn<L, 4, Avx2Unit>(stages, lanes, in, out, steps);                                      \
  }
ZENTREL_SWEEP_WIDE_UNIT(4)
ZENTREL_SWEEP_WIDE_UNIT(8)
ZENTREL_SWEEP_WIDE_UNIT(16)
ZENTREL_SWEEP_WIDE_UNIT(32)
#undef ZENTREL_SWEEP_WIDE_UNIT

}  // namespace zentrel
