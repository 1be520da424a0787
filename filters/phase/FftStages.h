// The FFT's stages as inline loops, written once and compiled into the plain build
// and into an AVX2 build chosen at run time (ComplexFftWide.cpp): the same
// operations in the same order, in wider vectors, so both give the same bits.
#pragma once

#include <cstddef>

namespace zentrel::fft {

// A radix-4 stage's twiddles w^j, w^2j, w^3j for j below quarter.
struct Radix4Twiddles {
  std::size_t quarter;
  const double* re1;
  const double* im1;
  const double* re2;
  const double* im2;
  const double* re3;
  const double* im3;
};

// Decimation in frequency: two radix-2 stages (spans 4q and 2q) at once.
[[gnu::always_inline]] inline void Radix4Forward(double* re, double* im, std::size_t size, const Radix4Twiddles& w) {
  const std::size_t q = w.quarter;
  // The twiddles' pointers held here, so that the loop loads only doubles.
  const double* __restrict w1r = w.re1;
  const double* __restrict w1i = w.im1;
  const double* __restrict w2r = w.re2;
  const double* __restrict w2i = w.im2;
  const double* __restrict w3r = w.re3;
  const double* __restrict w3i = w.im3;
  for (std::size_t s = 0; s < size; s += 4 * q) {
    // The four quarters never overlap (the pragma below says so): the compiler
    // vectorises without checking.
    double* __restrict r0 = re + s;
    double* __restrict i0 = im + s;
    double* __restrict r1 = re + s + q;
    double* __restrict i1 = im + s + q;
    double* __restrict r2 = re + s + 2 * q;
    double* __restrict i2 = im + s + 2 * q;
    double* __restrict r3 = re + s + 3 * q;
    double* __restrict i3 = im + s + 3 * q;
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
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

// The exact reverse of Radix4Forward (times 4), with conjugate twiddles.
[[gnu::always_inline]] inline void Radix4Inverse(double* re, double* im, std::size_t size, const Radix4Twiddles& w) {
  const std::size_t q = w.quarter;
  // The twiddles' pointers held here, so that the loop loads only doubles.
  const double* __restrict w1r = w.re1;
  const double* __restrict w1i = w.im1;
  const double* __restrict w2r = w.re2;
  const double* __restrict w2i = w.im2;
  const double* __restrict w3r = w.re3;
  const double* __restrict w3i = w.im3;
  for (std::size_t s = 0; s < size; s += 4 * q) {
    // The four quarters never overlap (the pragma below says so): the compiler
    // vectorises without checking.
    double* __restrict r0 = re + s;
    double* __restrict i0 = im + s;
    double* __restrict r1 = re + s + q;
    double* __restrict i1 = im + s + q;
    double* __restrict r2 = re + s + 2 * q;
    double* __restrict i2 = im + s + 2 * q;
    double* __restrict r3 = re + s + 3 * q;
    double* __restrict i3 = im + s + 3 * q;
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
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

// The last radix-2 stage of an odd power of two (twiddle 1), and its reverse.
[[gnu::always_inline]] inline void Radix2Forward(double* re, double* im, std::size_t size) {
  for (std::size_t s = 0; s < size; s += 2) {
    const double dr = re[s] - re[s + 1];
    const double di = im[s] - im[s + 1];
    re[s] = re[s] + re[s + 1];
    im[s] = im[s] + im[s + 1];
    re[s + 1] = dr;
    im[s + 1] = di;
  }
}
[[gnu::always_inline]] inline void Radix2Inverse(double* re, double* im, std::size_t size) {
  for (std::size_t s = 0; s < size; s += 2) {
    const double br = re[s + 1];
    const double bi = im[s + 1];
    re[s + 1] = re[s] - br;
    im[s + 1] = im[s] - bi;
    re[s] = re[s] + br;
    im[s] = im[s] + bi;
  }
}

// Every stage of a transform: the radix-4 stages from the largest quarter down
// (forwards) or up (backwards), with the radix-2 stage last forwards, first back.
[[gnu::always_inline]] inline void Forward(double* re, double* im, std::size_t size, const Radix4Twiddles* stages,
                                           std::size_t count, bool lastRadix2) {
  for (std::size_t k = 0; k < count; ++k) Radix4Forward(re, im, size, stages[k]);
  if (lastRadix2) Radix2Forward(re, im, size);
}
[[gnu::always_inline]] inline void Inverse(double* re, double* im, std::size_t size, const Radix4Twiddles* stages,
                                           std::size_t count, bool lastRadix2) {
  if (lastRadix2) Radix2Inverse(re, im, size);
  for (std::size_t k = count; k-- > 0;) Radix4Inverse(re, im, size, stages[k]);
}

#ifdef ZENTREL_SWEEP_WIDE_UNITS
// The same in an AVX2 build (ComplexFftWide.cpp), and whether the processor has it.
bool HasAvx2();
void ForwardAvx2(double* re, double* im, std::size_t size, const Radix4Twiddles* stages, std::size_t count,
                 bool lastRadix2);
void InverseAvx2(double* re, double* im, std::size_t size, const Radix4Twiddles* stages, std::size_t count,
                 bool lastRadix2);
#endif

}  // namespace zentrel::fft
