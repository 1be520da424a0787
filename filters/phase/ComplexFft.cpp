// Radix-4 decimation in frequency forwards (each stage two radix-2 stages at once,
// so the bit-reversed order is the radix-2 one; an odd power of two ends with one
// radix-2 stage) and its exact reverse backwards (FftStages.h), each stage a loop
// over contiguous butterflies with contiguous twiddles, so that the compiler can
// vectorise it; the order of every operation is fixed.
#include "filters/phase/ComplexFft.h"

#include <cstdint>

#include "filters/phase/TurnCosSin.h"

namespace zentrel {

ComplexFft::ComplexFft(std::size_t size, bool plainOnly) : size_(size) {
#ifdef ZENTREL_SWEEP_WIDE_UNITS
  wide_ = !plainOnly && fft::HasAvx2();
#else
  (void)plainOnly;
#endif
  while ((std::size_t{1} << bits_) < size_) ++bits_;
  lastRadix2_ = (bits_ % 2) == 1;
  for (std::size_t q = size_ / 4; q >= 1 && 4 * q <= size_; q /= 4) {
    Stage stage;
    stage.quarter = q;
    for (auto* v : {&stage.re1, &stage.im1, &stage.re2, &stage.im2, &stage.re3, &stage.im3}) v->resize(q);
    for (std::size_t j = 0; j < q; ++j) {
      const CosSin w1 = CosSinOfTurn(j, 4 * q);
      const CosSin w2 = CosSinOfTurn(2 * j, 4 * q);
      const CosSin w3 = CosSinOfTurn(3 * j, 4 * q);
      stage.re1[j] = w1.cos;
      stage.im1[j] = 0.0 - w1.sin;
      stage.re2[j] = w2.cos;
      stage.im2[j] = 0.0 - w2.sin;
      stage.re3[j] = w3.cos;
      stage.im3[j] = 0.0 - w3.sin;
    }
    stages_.push_back(std::move(stage));
    if (q == 1) break;
  }
  for (const Stage& s : stages_) {
    views_.push_back({s.quarter, s.re1.data(), s.im1.data(), s.re2.data(), s.im2.data(), s.re3.data(), s.im3.data()});
  }
}

std::size_t ComplexFft::BitReversed(std::size_t index) const {
  std::size_t out = 0;
  for (std::size_t b = 0; b < bits_; ++b) {
    out = (out << 1) | ((index >> b) & 1);
  }
  return out;
}

void ComplexFft::ForwardToScrambled(double* re, double* im) const {
#ifdef ZENTREL_SWEEP_WIDE_UNITS
  if (wide_) return fft::ForwardAvx2(re, im, size_, views_.data(), views_.size(), lastRadix2_);
#endif
  fft::Forward(re, im, size_, views_.data(), views_.size(), lastRadix2_);
}

void ComplexFft::InverseFromScrambled(double* re, double* im) const {
#ifdef ZENTREL_SWEEP_WIDE_UNITS
  if (wide_) return fft::InverseAvx2(re, im, size_, views_.data(), views_.size(), lastRadix2_);
#endif
  fft::Inverse(re, im, size_, views_.data(), views_.size(), lastRadix2_);
}

}  // namespace zentrel
