// A complex FFT of a power-of-two size on separate real and imaginary arrays, for
// convolution: the forward transform leaves the spectrum in bit-reversed order and
// the inverse takes it so, which saves the reordering on both sides. Twiddles come
// from CosSinOfTurn, so every machine computes the same bits.
#pragma once

#include <cstddef>
#include <vector>

#include "filters/phase/FftStages.h"

namespace zentrel {

class ComplexFft {
 public:
  // size: a power of two, at least 2. plainOnly: never the wider build of the
  // stages (the same bits; for tests that compare the two).
  explicit ComplexFft(std::size_t size, bool plainOnly = false);

  std::size_t Size() const { return size_; }

  // X[k] = sum x[t] e^(-2 pi i k t / size), X[k] left at position BitReversed(k).
  void ForwardToScrambled(double* re, double* im) const;
  // From a spectrum at bit-reversed positions back to size times the sequence,
  // x[t] size = sum X[k] e^(2 pi i k t / size), in natural order.
  void InverseFromScrambled(double* re, double* im) const;

  // The position of index in the scrambled order.
  std::size_t BitReversed(std::size_t index) const;

 private:
  // One radix-4 stage: butterflies over four quarters of q values each, and the
  // twiddles w^j, w^2j, w^3j (w = e^(-2 pi i / 4q)) for j below q.
  struct Stage {
    std::size_t quarter = 0;
    std::vector<double> re1, im1, re2, im2, re3, im3;
  };
  std::size_t size_;
  std::size_t bits_ = 0;
  std::vector<Stage> stages_;  // from the largest quarter down
  std::vector<fft::Radix4Twiddles> views_;  // of stages_, as the stage loops take them
  bool lastRadix2_ = false;    // an odd number of bits ends with a radix-2 stage
#ifdef ZENTREL_SWEEP_WIDE_UNITS
  bool wide_ = false;  // the AVX2 build of the stages runs
#endif
};

}  // namespace zentrel
