// Radix-2 decimation in frequency forwards and decimation in time backwards, each
// stage a loop over contiguous butterflies with contiguous twiddles, so that the
// compiler can vectorise it; the order of every operation is fixed.
#include "filters/phase/ComplexFft.h"

#include <cstdint>

#include "filters/phase/TurnCosSin.h"

namespace zentrel {

ComplexFft::ComplexFft(std::size_t size) : size_(size), twiddleRe_(size), twiddleIm_(size) {
  while ((std::size_t{1} << bits_) < size_) ++bits_;
  const std::size_t half = size_ / 2;
  // The largest stage from the turn, every smaller one a copy of every other value.
  for (std::size_t j = 0; j < half; ++j) {
    const CosSin w = CosSinOfTurn(j, size_);
    twiddleRe_[half + j] = w.cos;
    twiddleIm_[half + j] = 0.0 - w.sin;
  }
  for (std::size_t h = half / 2; h >= 1; h /= 2) {
    for (std::size_t j = 0; j < h; ++j) {
      twiddleRe_[h + j] = twiddleRe_[2 * h + 2 * j];
      twiddleIm_[h + j] = twiddleIm_[2 * h + 2 * j];
    }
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
  for (std::size_t h = size_ / 2; h >= 2; h /= 2) {
    const double* wr = twiddleRe_.data() + h;
    const double* wi = twiddleIm_.data() + h;
    for (std::size_t s = 0; s < size_; s += 2 * h) {
      double* ar = re + s;
      double* ai = im + s;
      double* br = re + s + h;
      double* bi = im + s + h;
      for (std::size_t j = 0; j < h; ++j) {
        const double dr = ar[j] - br[j];
        const double di = ai[j] - bi[j];
        ar[j] = ar[j] + br[j];
        ai[j] = ai[j] + bi[j];
        br[j] = dr * wr[j] - di * wi[j];
        bi[j] = dr * wi[j] + di * wr[j];
      }
    }
  }
  // The last stage's twiddle is 1.
  for (std::size_t s = 0; s < size_; s += 2) {
    const double dr = re[s] - re[s + 1];
    const double di = im[s] - im[s + 1];
    re[s] = re[s] + re[s + 1];
    im[s] = im[s] + im[s + 1];
    re[s + 1] = dr;
    im[s + 1] = di;
  }
}

void ComplexFft::InverseFromScrambled(double* re, double* im) const {
  for (std::size_t s = 0; s < size_; s += 2) {
    const double br = re[s + 1];
    const double bi = im[s + 1];
    re[s + 1] = re[s] - br;
    im[s + 1] = im[s] - bi;
    re[s] = re[s] + br;
    im[s] = im[s] + bi;
  }
  for (std::size_t h = 2; h < size_; h *= 2) {
    const double* wr = twiddleRe_.data() + h;
    const double* wi = twiddleIm_.data() + h;
    for (std::size_t s = 0; s < size_; s += 2 * h) {
      double* ar = re + s;
      double* ai = im + s;
      double* br = re + s + h;
      double* bi = im + s + h;
      for (std::size_t j = 0; j < h; ++j) {
        // b times the conjugate twiddle.
        const double tr = br[j] * wr[j] + bi[j] * wi[j];
        const double ti = bi[j] * wr[j] - br[j] * wi[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] = ar[j] + tr;
        ai[j] = ai[j] + ti;
      }
    }
  }
}

}  // namespace zentrel
