// Runs a long FIR over rows of samples by FFT overlap-save: two rows at a time, as
// the real and imaginary parts of one complex sequence (the taps are real, so the
// two never mix). The FIR's spectrum is computed once; every block then costs one
// forward and one inverse FFT. The blocks lie on a grid counted from the row's end,
// so a row gives the same bits whole (Rows) or a chunk at a time from its end
// (CorrectionStream), whatever the chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/phase/ComplexFft.h"

namespace zentrel {

class OverlapSave {
 public:
  // taps: 2R + 1 values, centred (see PhaseCorrection::Taps).
  explicit OverlapSave(const std::vector<double>& taps);

  std::size_t BlockSize() const { return fft_.Size(); }
  std::size_t HalfLength() const { return half_; }
  // Outputs per block: BlockSize() - 2R.
  std::size_t Step() const { return fft_.Size() - 2 * half_; }

  // re and im hold BlockSize() inputs of two rows, x[p] .. x[p + BlockSize() - 1].
  // Afterwards positions 2R .. BlockSize() - 1 hold the outputs for p + R ..
  // p + BlockSize() - 1 - R; the others hold nothing of use.
  void Block(double* re, double* im) const;

  // Whole rows: y1[t] and y2[t] for t below n from x1 and x2, with zeros taken
  // before the first sample and after the last. x2 and y2 may be null (one row).
  // re and im: work arrays of BlockSize() values. In and out do not overlap.
  void Rows(const double* x1, const double* x2, double* y1, double* y2, std::size_t n, double* re, double* im) const;

 private:
  std::size_t half_;
  ComplexFft fft_;
  // The taps' spectrum at bit-reversed positions, divided by the block size.
  std::vector<double> spectrumRe_;
  std::vector<double> spectrumIm_;
};

}  // namespace zentrel
