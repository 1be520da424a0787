// How the correction is made. C is sampled on M points of a turn at the slow rate
// (M a power of two, at least twice the FIR's length, so that the grid resolves C
// far finer than the FIR can); each section's response is evaluated at the model
// rate from twiddles of CosSinOfTurn, the zeros a highpass places at 0 Hz divided
// out and counted by their exact phase, so that C stays accurate where H nearly
// vanishes. An inverse FFT gives C's impulse response, which rings for about the
// time constant of the lowest highpass corner: R taps on each side, R a fixed
// multiple of slow rate / corner, tapered by a raised cosine over their outer half.
// With an odd number of highpass poles C jumps at 0 Hz (from -i to +i) and its
// response decays only as 1/t, so R is longer there. The rest is + - * / and
// sqrt, so every machine designs the same taps.
#include "filters/phase/PhaseCorrection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "filters/ChainResponse.h"
#include "filters/FilterIPP.h"
#include "filters/phase/ComplexFft.h"
#include "filters/phase/TurnCosSin.h"

namespace zentrel {
namespace {

// R = multiple x slow rate / corner: the taps' reach in periods of the corner.
constexpr double kPeriodsContinuous = 3.0;
constexpr double kPeriodsJump = 8.0;
// The shortest reach, for chains of lowpasses alone.
constexpr std::size_t kShortestHalf = 64;
// The taper covers this part of each side.
constexpr double kTaperFraction = 0.5;

struct Unit {
  double re = 1.0;
  double im = 0.0;
};

Unit Times(const Unit& a, const Unit& b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

Unit Normalised(double re, double im) {
  const double size = std::sqrt(re * re + im * im);
  if (!(size > 0.0)) return {};
  return {re / size, im / size};
}

// A section's polynomials with their zeros at 0 Hz divided out.
struct SplitSection {
  std::array<double, 3> num{};
  std::size_t numTerms = 0;
  std::size_t dcZeros = 0;
  std::array<double, 3> den{};
};

SplitSection Split(const TransferSection& s) {
  SplitSection out;
  out.num = s.num;
  out.den = s.den;
  std::size_t terms = 3;
  while (terms > 0 && out.num[terms - 1] == 0.0) --terms;
  while (terms > 1 && HasZeroAtDc(std::span<const double>(out.num.data(), terms))) {
    // P = (1 - z^-1) Q with q_k = c_k + q_(k-1).
    for (std::size_t k = 1; k + 1 < terms; ++k) out.num[k] = out.num[k] + out.num[k - 1];
    --terms;
    out.num[terms] = 0.0;
    ++out.dcZeros;
  }
  out.numTerms = terms;
  return out;
}

// c0 + c1 e^(-iw) + c2 e^(-2iw), with e1 = e^(iw) and e2 = e^(2iw) given.
Unit Polynomial(const std::array<double, 3>& c, const CosSin& e1, const CosSin& e2) {
  const double re = c[0] + c[1] * e1.cos + c[2] * e2.cos;
  const double im = 0.0 - (c[1] * e1.sin + c[2] * e2.sin);
  return Normalised(re, im);
}

// C at the model-rate angle 2 pi k / n (0 < k < n / 2): the product over sections
// of conj(N / |N|) (D / |D|), each zero at 0 Hz contributing conj of the unit
// phase of 1 - e^(-iw), which is i e^(-iw/2).
Unit CorrectionAt(const std::vector<SplitSection>& sections, std::uint64_t k, std::uint64_t n) {
  const CosSin e1 = CosSinOfTurn(k, n);
  const CosSin e2 = CosSinOfTurn(2 * k, n);
  const CosSin half = CosSinOfTurn(k, 2 * n);
  const Unit dcZero{half.sin, half.cos};  // i e^(-iw/2)
  Unit c;
  for (const SplitSection& s : sections) {
    const Unit num = Polynomial(s.num, e1, e2);
    const Unit den = Polynomial(s.den, e1, e2);
    c = Times(c, Times({num.re, 0.0 - num.im}, den));
    for (std::size_t z = 0; z < s.dcZeros; ++z) c = Times(c, {dcZero.re, 0.0 - dcZero.im});
  }
  return c;
}

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 2;
  while (p < n) p *= 2;
  return p;
}

// The lowest corner that shapes C: the highpass stages', or without any the
// lowpasses', or half the slow rate for a chain of nothing.
double TimeScale(const FilterSettings& settings, std::int32_t slowRate) {
  const double highpass = FilterIPP::LowestHighpassCornerHz(settings);
  if (highpass > 0.0) return highpass;
  double lowest = static_cast<double>(slowRate) / 2.0;
  if (settings.lowpassType != FilterType::None) lowest = std::min(lowest, settings.lowpassFreq);
  if (settings.separatorEnabled) lowest = std::min(lowest, settings.separatorFreq);
  return lowest;
}

}  // namespace

bool PhaseCorrection::Design(const FilterSettings& settings, std::int32_t slowRate, std::string& error) {
  taps_.clear();
  half_ = 0;
  ChainResponse response;
  if (!response.Build(settings, slowRate, error)) return false;
  std::vector<SplitSection> sections;
  for (const TransferSection& s : response.Sections()) sections.push_back(Split(s));

  // C close to 0 Hz: near 1 or -1 when it is continuous there, near -i or i when it jumps.
  constexpr std::uint64_t kCloseToDc = std::uint64_t{1} << 50;
  const Unit nearDc = CorrectionAt(sections, 1, kCloseToDc);
  continuousAtDc_ = std::fabs(nearDc.re) > 0.5;
  const double dcValue = continuousAtDc_ ? (nearDc.re > 0.0 ? 1.0 : -1.0) : 0.0;

  timeScaleHz_ = TimeScale(settings, slowRate);
  const double periods = continuousAtDc_ ? kPeriodsContinuous : kPeriodsJump;
  const double reach = std::ceil(periods * static_cast<double>(slowRate) / timeScaleHz_);
  half_ = std::clamp(static_cast<std::size_t>(reach), kShortestHalf, kLongestCorrectionHalf);
  const std::size_t length = 2 * half_ + 1;

  // C on the grid, at scrambled positions, conjugate-symmetric so that its
  // inverse is real; 0 Hz and half the slow rate take the real values a real FIR has.
  const std::size_t grid = PowerOfTwoAtLeast(2 * length);
  const ComplexFft fft(grid);
  std::vector<double> re(grid, 0.0);
  std::vector<double> im(grid, 0.0);
  re[fft.BitReversed(0)] = dcValue;
  for (std::size_t k = 1; k < grid / 2; ++k) {
    // Bin k is k / grid of the slow rate, k / (2 grid) of the model rate.
    const Unit c = CorrectionAt(sections, k, 2 * grid);
    re[fft.BitReversed(k)] = c.re;
    im[fft.BitReversed(k)] = c.im;
    re[fft.BitReversed(grid - k)] = c.re;
    im[fft.BitReversed(grid - k)] = 0.0 - c.im;
  }
  re[fft.BitReversed(grid / 2)] = CorrectionAt(sections, grid / 2, 2 * grid).re;
  fft.InverseFromScrambled(re.data(), im.data());

  const double scale = 1.0 / static_cast<double>(grid);
  const auto taper = static_cast<std::size_t>(std::ceil(kTaperFraction * static_cast<double>(half_)));
  const std::size_t flat = half_ - taper;
  taps_.assign(length, 0.0);
  for (std::size_t d = 0; d <= half_; ++d) {
    double w = 1.0;
    if (d > flat) w = 0.5 + 0.5 * CosSinOfTurn(d - flat, 2 * taper).cos;
    // Tap i weights x[t + R - i]: the response at lag i - R.
    taps_[half_ + d] = re[d] * scale * w;
    if (d > 0) taps_[half_ - d] = re[grid - d] * scale * w;
  }
  return true;
}

}  // namespace zentrel
