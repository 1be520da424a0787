// Filter design: prototype, highpass mapping, scaling to the corner and
// discretisation of each section. Every formula is evaluated in the order written
// (left to right, squares as products) so that coefficients agree to the bit.
#include "filters/FilterDesign.h"

#include <cmath>

#include "filters/PrototypeTables.h"

namespace zentrel {
namespace {

// Brings the passband peaks of an elliptic cascade from +1 dB down to 0 dB.
constexpr double kEllipticPassbandFactor = 0.891251;

double Sgn(double x) { return x < 0.0 ? -1.0 : 1.0; }

// Roots of a2 s^2 + a1 s + a0 with a2 not 0: either two real roots r1, r2 or the
// pair sigma +/- j omega. A pair whose omega comes out 0 counts as a double real root.
struct QuadraticRoots {
  bool complex = false;
  double r1 = 0.0;
  double r2 = 0.0;
  double sigma = 0.0;
  double omega = 0.0;
};

QuadraticRoots SolveQuadratic(double a2, double a1, double a0) {
  QuadraticRoots roots;
  const double disc = a1 * a1 - 4.0 * a2 * a0;
  if (disc >= 0.0) {
    // The root of larger magnitude first, the other from the product: no cancellation.
    const double q = -(a1 + Sgn(a1) * std::sqrt(disc)) / 2.0;
    roots.r1 = a0 / q;
    roots.r2 = q / a2;
    return roots;
  }
  const double sigma = -a1 / (2.0 * a2);
  const double omega = std::sqrt(-disc) / (2.0 * a2);
  if (omega == 0.0) {
    roots.r1 = sigma;
    roots.r2 = sigma;
    return roots;
  }
  roots.complex = true;
  roots.sigma = sigma;
  roots.omega = omega;
  return roots;
}

// z-domain coefficients of one matched polynomial and the factor its gain takes.
struct MatchedPolynomial {
  double c1 = 0.0;
  double c2 = 0.0;
  double gainFactor = 1.0;
};

// A quadratic with two nonzero-constant roots: each root r gives (1 - e^(rT) z^-1).
// The factor returned is the digital polynomial's value at z = 1.
MatchedPolynomial MatchQuadratic(const QuadraticRoots& roots, double T) {
  MatchedPolynomial p;
  if (roots.complex) {
    p.c1 = -2.0 * std::exp(roots.sigma * T) * std::cos(roots.omega * T);
    p.c2 = std::exp(2.0 * roots.sigma * T);
    p.gainFactor = 1.0 + p.c1 + p.c2;
    return p;
  }
  const double e1 = std::exp(roots.r1 * T);
  const double e2 = std::exp(roots.r2 * T);
  p.c1 = -(e1 + e2);
  p.c2 = std::exp((roots.r1 + roots.r2) * T);
  p.gainFactor = (1.0 - e1) * (1.0 - e2);
  return p;
}

MatchedPolynomial MatchNumerator(double num0, double num1, double num2, double T) {
  MatchedPolynomial p;
  if (num2 == 0.0) {
    if (num1 == 0.0) {
      p.gainFactor = num0;
    } else if (num0 == 0.0) {
      p.c1 = -1.0;
      p.gainFactor = num1 / T;
    } else {
      const double r = -num0 / num1;
      const double e = std::exp(r * T);
      p.c1 = -e;
      p.gainFactor = num0 / (1.0 - e);
    }
    return p;
  }
  if (num0 == 0.0) {
    if (num1 == 0.0) {
      // s^2: two backward differences.
      p.c1 = -2.0;
      p.c2 = 1.0;
      p.gainFactor = num2 / (T * T);
    } else {
      // s (num1 + num2 s): one backward difference and one matched zero.
      const double r = -num1 / num2;
      const double e = std::exp(r * T);
      p.c1 = -(1.0 + e);
      p.c2 = e;
      p.gainFactor = num1 / ((1.0 - e) * T);
    }
    return p;
  }
  // num0 and num2 not 0 (num1 may be 0): two matched zeros, DC value num0.
  p = MatchQuadratic(SolveQuadratic(num2, num1, num0), T);
  p.gainFactor = num0 / p.gainFactor;
  return p;
}

MatchedPolynomial MatchDenominator(double den1, double den2, double T) {
  MatchedPolynomial p;
  if (den2 == 0.0) {
    if (den1 != 0.0) {
      const double p1 = -1.0 / den1;
      const double e = std::exp(p1 * T);
      p.c1 = -e;
      p.gainFactor = 1.0 - e;
    }
    return p;
  }
  return MatchQuadratic(SolveQuadratic(den2, den1, 1.0), T);
}

bool IsFinite(const FilterSection& s) {
  return std::isfinite(s.gain) && std::isfinite(s.num0) && std::isfinite(s.num1) &&
         std::isfinite(s.num2) && std::isfinite(s.den1) && std::isfinite(s.den2);
}

// Fills the analog lowpass prototype of one section; false when a table had no entry.
bool FillPrototype(FilterSection& s, FilterType type, std::int32_t order, std::int32_t index) {
  std::int32_t failed = 0;
  s.gain = 1.0;
  s.num0 = 1.0;
  s.num1 = 0.0;
  s.num2 = 0.0;
  switch (type) {
    case FilterType::Butterworth:
      s.den1 = ButterworthDen1(order, index, &failed);
      s.den2 = 1.0;
      break;
    case FilterType::Bessel:
      s.den1 = BesselDen1(order, index, &failed);
      s.den2 = BesselDen2(order, index, &failed);
      break;
    default:  // Elliptic; the caller has checked the type.
      s.num2 = EllipticNum2(order, index, &failed);
      s.den1 = EllipticDen1(order, index, &failed);
      s.den2 = EllipticDen2(order, index, &failed);
      break;
  }
  return failed == 0;
}

// s becomes 1/s; the section is renormalised so that its denominator starts with 1.
void ToHighpass(FilterSection& s, FilterType type) {
  const FilterSection p = s;
  if (type == FilterType::Elliptic) {
    s.gain = p.num2 / p.den2;
    s.num0 = 1.0;
    s.num1 = 0.0;
    s.num2 = 1.0 / p.num2;
  } else {
    s.gain = 1.0 / p.den2;
    s.num0 = 0.0;
    s.num1 = 0.0;
    s.num2 = 1.0;
  }
  s.den1 = p.den1 / p.den2;
  s.den2 = 1.0 / p.den2;
}

}  // namespace

void FilterSection::BilinearTransform(FilterSection& out, double T) const {
  const double d = (1.0 + den1 * 2.0 / T) + den2 * 4.0 / (T * T);
  const double outDen1 = 2.0 * (1.0 - den2 * 4.0 / (T * T)) / d;
  const double outDen2 = ((1.0 - den1 * 2.0 / T) + den2 * 4.0 / (T * T)) / d;
  const double n = (num0 + num1 * 2.0 / T) + num2 * 4.0 / (T * T);
  const double outNum1 = 2.0 * (num0 - num2 * 4.0 / (T * T)) / n;
  const double outNum2 = ((num0 - num1 * 2.0 / T) + num2 * 4.0 / (T * T)) / n;
  // out may be this section: every input is read before anything is written.
  const double outGain = gain * n / d;
  out.gain = outGain;
  out.num0 = 1.0;
  out.num1 = outNum1;
  out.num2 = outNum2;
  out.den1 = outDen1;
  out.den2 = outDen2;
}

void FilterSection::MatchedZTransform(FilterSection& out, double T) const {
  const MatchedPolynomial num = MatchNumerator(num0, num1, num2, T);
  const MatchedPolynomial den = MatchDenominator(den1, den2, T);
  double outGain = gain;
  outGain = outGain * num.gainFactor;
  outGain = outGain * den.gainFactor;
  out.gain = outGain;
  out.num0 = 1.0;
  out.num1 = num.c1;
  out.num2 = num.c2;
  out.den1 = den.c1;
  out.den2 = den.c2;
}

bool FilterSection::IsStable() const {
  const double disc = den1 * den1 - 4.0 * den2;
  if (disc >= 0.0) {
    const double q = -(den1 + Sgn(den1) * std::sqrt(disc)) / 2.0;
    return !(std::fabs(q) >= 1.0 || std::fabs(den2 / q) >= 1.0);
  }
  const double re = -den1 / 2.0;
  const double im = std::sqrt(-disc) / 2.0;
  if (im == 0.0) return !(std::fabs(re) >= 1.0);
  return !(re * re + im * im >= 1.0);
}

std::int32_t DesignFilter(std::span<FilterSection, kMaxFilterSections> sections, std::int32_t order,
                          FilterType type, FilterKind kind, double cornerHz, double rateHz,
                          double* onePole) {
  if (order > 12 || order < 1 || (order > 1 && order % 2 != 0)) return kDesignBadOrder;
  if (!std::isfinite(cornerHz) || cornerHz <= 0.0) return kDesignBadCorner;
  if (cornerHz >= 0.5 * rateHz) return kDesignBadCorner;

  const double w = cornerHz * kTwoPi;
  const double T = 1.0 / rateHz;

  if (order == 1) {
    double a = 0.0;
    if (kind == FilterKind::Lowpass) {
      a = 1.0 / (rateHz / w + 1.0);
    } else if (kind == FilterKind::Highpass) {
      a = 1.0 / (w / rateHz + 1.0);
    } else {
      return kDesignBadKind;
    }
    if (!std::isfinite(a)) return kDesignBadCorner;
    if (onePole != nullptr) *onePole = a;
    return kDesignOk;
  }

  const std::int32_t n = order / 2;
  FilterSection analog[kMaxFilterSections];
  for (std::int32_t i = 0; i < n; ++i) {
    FilterSection& s = analog[i];
    if (type != FilterType::Butterworth && type != FilterType::Bessel &&
        type != FilterType::Elliptic) {
      return kDesignBadType;
    }
    if (!FillPrototype(s, type, order, i)) return kDesignNoPrototype;

    if (kind == FilterKind::Highpass) {
      ToHighpass(s, type);
    } else if (kind != FilterKind::Lowpass) {
      return kDesignBadKind;
    }

    // The bilinear transform squeezes frequencies; prewarping puts the corner back
    // on cornerHz. The matched transform is used without it.
    double wc = w;
    if (type != FilterType::Bessel) wc = std::tan(w * T * 0.5) * 2.0 / T;

    s.den1 = s.den1 / wc;
    s.num1 = s.num1 / wc;
    s.den2 = s.den2 / (wc * wc);
    s.num2 = s.num2 / (wc * wc);

    FilterSection& digital = sections[static_cast<std::size_t>(i)];
    if (type == FilterType::Bessel) {
      s.MatchedZTransform(digital, T);
    } else {
      s.BilinearTransform(digital, T);
    }
    // Only a vanishing corner (or a broken rate) drives a coefficient out of range.
    if (!IsFinite(digital)) return kDesignBadCorner;
    if (!digital.IsStable()) return kDesignUnstable;
  }

  const double finalFactor = type == FilterType::Elliptic ? kEllipticPassbandFactor : 1.0;
  FilterSection& last = sections[static_cast<std::size_t>(n - 1)];
  last.gain = last.gain * finalFactor;
  return kDesignOk;
}

}  // namespace zentrel
