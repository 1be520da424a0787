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

__attribute__((target("avx512f"))) void SweepStepsAvx512(const SweepStages& stages,
                                                         SweepLanes<4>& lanes,
                                                         const std::int16_t* in,
                                                         std::int16_t* out, std::size_t steps) {
  SweepStepsIn<4, 4, Avx512Unit>(stages, lanes, in, out, steps);
}

__attribute__((target("avx512f"))) void SweepStepsAvx512(const SweepStages& stages,
                                                         SweepLanes<8>& lanes,
                                                         const std::int16_t* in,
                                                         std::int16_t* out, std::size_t steps) {
  SweepStepsIn<8, 8, Avx512Unit>(stages, lanes, in, out, steps);
}

__attribute__((target("avx2"))) void SweepStepsAvx2(const SweepStages& stages,
                                                    SweepLanes<4>& lanes, const std::int16_t* in,
                                                    std::int16_t* out, std::size_t steps) {
  SweepStepsIn<4, 4, Avx2Unit>(stages, lanes, in, out, steps);
}

__attribute__((target("avx2"))) void SweepStepsAvx2(const SweepStages& stages,
                                                    SweepLanes<8>& lanes, const std::int16_t* in,
                                                    std::int16_t* out, std::size_t steps) {
  SweepStepsIn<8, 4, Avx2Unit>(stages, lanes, in, out, steps);
}

}  // namespace zentrel
