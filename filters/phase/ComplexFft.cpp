// Radix-4 decimation in frequency forwards (each stage two radix-2 stages at once,
// so the bit-reversed order is the radix-2 one; an odd power of two ends with one
// radix-2 stage) and its exact reverse backwards, each stage a loop over
// contiguous butterflies with contiguous twiddles, so that the compiler can
// vectorise it; the order of every operation is fixed.
#include "filters/phase/ComplexFft.h"

#include <cstdint>

#include "filters/phase/TurnCosSin.h"

namespace zentrel {

ComplexFft::ComplexFft(std::size_t size) : size_(size) {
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
}

std::size_t ComplexFft::BitReversed(std::size_t index) const {
  std::size_t out = 0;
  for (std::size_t b = 0; b < bits_; ++b) {
    out = (out << 1) | ((index >> b) & 1);
  }
  return out;
}

void ComplexFft::ForwardToScrambled(double* re, double* im) const {
  for (const Stage& stage : stages_) {
    const std::size_t q = stage.quarter;
    const double* w1r = stage.re1.data();
    const double* w1i = stage.im1.data();
    const double* w2r = stage.re2.data();
    const double* w2i = stage.im2.data();
    const double* w3r = stage.re3.data();
    const double* w3i = stage.im3.data();
    for (std::size_t s = 0; s < size_; s += 4 * q) {
      double* r0 = re + s;
      double* i0 = im + s;
      double* r1 = r0 + q;
      double* i1 = i0 + q;
      double* r2 = r1 + q;
      double* i2 = i1 + q;
      double* r3 = r2 + q;
      double* i3 = i2 + q;
      for (std::size_t j = 0; j < q; ++j) {
        const double t0r = r0[j] + r2[j];
        const double t0i = i0[j] + i2[j];
        const double t1r = r0[j] - r2[j];
        const double t1i = i0[j] - i2[j];
        const double t2r = r1[j] + r3[j];
        const double t2i = i1[j] + i3[j];
        const double dr = r1[j] - r3[j];
        const double di = i1[j] - i3[j];
        const double er = t0r - t2r;
        const double ei = t0i - t2i;
        // f = t1 - i d, g = t1 + i d.
        const double fr = t1r + di;
        const double fi = t1i - dr;
        const double gr = t1r - di;
        const double gi = t1i + dr;
        r0[j] = t0r + t2r;
        i0[j] = t0i + t2i;
        r1[j] = er * w2r[j] - ei * w2i[j];
        i1[j] = er * w2i[j] + ei * w2r[j];
        r2[j] = fr * w1r[j] - fi * w1i[j];
        i2[j] = fr * w1i[j] + fi * w1r[j];
        r3[j] = gr * w3r[j] - gi * w3i[j];
        i3[j] = gr * w3i[j] + gi * w3r[j];
      }
    }
  }
  if (lastRadix2_) {
    for (std::size_t s = 0; s < size_; s += 2) {
      const double dr = re[s] - re[s + 1];
      const double di = im[s] - im[s + 1];
      re[s] = re[s] + re[s + 1];
      im[s] = im[s] + im[s + 1];
      re[s + 1] = dr;
      im[s + 1] = di;
    }
  }
}

void ComplexFft::InverseFromScrambled(double* re, double* im) const {
  if (lastRadix2_) {
    for (std::size_t s = 0; s < size_; s += 2) {
      const double br = re[s + 1];
      const double bi = im[s + 1];
      re[s + 1] = re[s] - br;
      im[s + 1] = im[s] - bi;
      re[s] = re[s] + br;
      im[s] = im[s] + bi;
    }
  }
  for (auto it = stages_.rbegin(); it != stages_.rend(); ++it) {
    const Stage& stage = *it;
    const std::size_t q = stage.quarter;
    const double* w1r = stage.re1.data();
    const double* w1i = stage.im1.data();
    const double* w2r = stage.re2.data();
    const double* w2i = stage.im2.data();
    const double* w3r = stage.re3.data();
    const double* w3i = stage.im3.data();
    for (std::size_t s = 0; s < size_; s += 4 * q) {
      double* r0 = re + s;
      double* i0 = im + s;
      double* r1 = r0 + q;
      double* i1 = i0 + q;
      double* r2 = r1 + q;
      double* i2 = i1 + q;
      double* r3 = r2 + q;
      double* i3 = i2 + q;
      for (std::size_t j = 0; j < q; ++j) {
        // Each value times the conjugate of its twiddle.
        const double br = r1[j] * w2r[j] + i1[j] * w2i[j];
        const double bi = i1[j] * w2r[j] - r1[j] * w2i[j];
        const double cr = r2[j] * w1r[j] + i2[j] * w1i[j];
        const double ci = i2[j] * w1r[j] - r2[j] * w1i[j];
        const double dr = r3[j] * w3r[j] + i3[j] * w3i[j];
        const double di = i3[j] * w3r[j] - r3[j] * w3i[j];
        const double s0r = r0[j] + br;
        const double s0i = i0[j] + bi;
        const double s2r = r0[j] - br;
        const double s2i = i0[j] - bi;
        const double s1r = cr + dr;
        const double s1i = ci + di;
        // s3 = i (c - d).
        const double s3r = di - ci;
        const double s3i = cr - dr;
        r0[j] = s0r + s1r;
        i0[j] = s0i + s1i;
        r2[j] = s0r - s1r;
        i2[j] = s0i - s1i;
        r1[j] = s2r + s3r;
        i1[j] = s2i + s3i;
        r3[j] = s2r - s3r;
        i3[j] = s2i - s3i;
      }
    }
  }
}

}  // namespace zentrel
