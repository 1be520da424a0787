// The FFT's stages built for AVX2, for builds that target plain x86-64: the same
// loops as FftStages.h, four doubles per vector, chosen at run time.
#include "filters/phase/FftStages.h"

namespace zentrel::fft {

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) void ForwardAvx2(double* re, double* im, std::size_t size,
                                                 const Radix4Twiddles* stages, std::size_t count, bool lastRadix2) {
  Forward(re, im, size, stages, count, lastRadix2);
}

__attribute__((target("avx2"))) void InverseAvx2(double* re, double* im, std::size_t size,
                                                 const Radix4Twiddles* stages, std::size_t count, bool lastRadix2) {
  Inverse(re, im, size, stages, count, lastRadix2);
}

}  // namespace zentrel::fft
