// Overlap-save with a block of at least four times the FIR's length (twice for the
// longest FIRs, which bounds the memory), so that each FFT yields most of a block.
#include "filters/phase/OverlapSave.h"

#include <algorithm>

namespace zentrel {
namespace {

std::size_t BlockFor(std::size_t taps) {
  constexpr std::size_t kLongTaps = std::size_t{1} << 16;
  const std::size_t wanted = taps > kLongTaps ? 2 * taps : 4 * taps;
  std::size_t size = 64;
  while (size < wanted) size *= 2;
  return size;
}

}  // namespace

OverlapSave::OverlapSave(const std::vector<double>& taps) : half_(taps.size() / 2), fft_(BlockFor(taps.size())) {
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
  const auto step = static_cast<std::ptrdiff_t>(Step());
  const auto half = static_cast<std::ptrdiff_t>(half_);
  const auto length = static_cast<std::ptrdiff_t>(n);
  const auto at = [length](const double* x, std::ptrdiff_t t) {
    return (x != nullptr && t >= 0 && t < length) ? x[t] : 0.0;
  };
  // Block k yields the outputs [hi - step, hi), hi = n - k step, from the inputs
  // from hi - step - R on.
  for (std::ptrdiff_t hi = length; hi > 0; hi -= step) {
    const std::ptrdiff_t p = hi - step - half;
    for (std::size_t m = 0; m < size; ++m) {
      re[m] = at(x1, p + static_cast<std::ptrdiff_t>(m));
      im[m] = at(x2, p + static_cast<std::ptrdiff_t>(m));
    }
    Block(re, im);
    for (std::ptrdiff_t t = std::max<std::ptrdiff_t>(hi - step, 0); t < hi; ++t) {
      const auto m = static_cast<std::size_t>(t - p + half);
      y1[t] = re[m];
      if (y2 != nullptr) y2[t] = im[m];
    }
  }
}

}  // namespace zentrel
