// Overlap-save with a block of at least four times the FIR's length (or the whole
// row when that is shorter), so that each FFT yields three quarters of a block.
#include "filters/phase/OverlapSave.h"

#include <algorithm>

namespace zentrel {
namespace {

std::size_t BlockFor(std::size_t taps, std::size_t longestRow) {
  std::size_t wanted = 4 * taps;
  if (longestRow > 0) wanted = std::min(wanted, longestRow + taps);
  std::size_t size = 64;
  while (size < wanted || size < taps + 1) size *= 2;
  return size;
}

}  // namespace

OverlapSave::OverlapSave(const std::vector<double>& taps, std::size_t longestRow)
    : half_(taps.size() / 2), fft_(BlockFor(taps.size(), longestRow)) {
  const std::size_t n = fft_.Size();
  spectrumRe_.assign(n, 0.0);
  spectrumIm_.assign(n, 0.0);
  // Scaled by 1/n, a power of two, exactly: the inverse then needs no scaling.
  const double scale = 1.0 / static_cast<double>(n);
  for (std::size_t i = 0; i < taps.size(); ++i) spectrumRe_[i] = taps[i] * scale;
  fft_.ForwardToScrambled(spectrumRe_.data(), spectrumIm_.data());
}

void OverlapSave::Block(double* re, double* im) const {
  fft_.ForwardToScrambled(re, im);
  const std::size_t n = fft_.Size();
  const double* gr = spectrumRe_.data();
  const double* gi = spectrumIm_.data();
  for (std::size_t k = 0; k < n; ++k) {
    const double r = re[k] * gr[k] - im[k] * gi[k];
    const double i = re[k] * gi[k] + im[k] * gr[k];
    re[k] = r;
    im[k] = i;
  }
  fft_.InverseFromScrambled(re, im);
}

void OverlapSave::Rows(const double* x1, const double* x2, double* y1, double* y2, std::size_t n, double* re,
                       double* im) const {
  const std::size_t size = fft_.Size();
  const std::size_t step = Step();
  const auto row = [n](const double* x, std::ptrdiff_t at) {
    return (x != nullptr && at >= 0 && static_cast<std::size_t>(at) < n) ? x[at] : 0.0;
  };
  // Block p covers inputs p .. p + size - 1 and yields outputs p + R .. p + R + step - 1.
  for (std::size_t first = 0; first < n; first += step) {
    const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(first) - static_cast<std::ptrdiff_t>(half_);
    for (std::size_t m = 0; m < size; ++m) {
      re[m] = row(x1, p + static_cast<std::ptrdiff_t>(m));
      im[m] = row(x2, p + static_cast<std::ptrdiff_t>(m));
    }
    Block(re, im);
    const std::size_t count = std::min(step, n - first);
    for (std::size_t j = 0; j < count; ++j) {
      y1[first + j] = re[2 * half_ + j];
      if (y2 != nullptr) y2[first + j] = im[2 * half_ + j];
    }
  }
}

}  // namespace zentrel
