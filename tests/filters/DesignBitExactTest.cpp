// Designed coefficients agree to the bit with the design formulas written out here
// step by step, each evaluated left to right as written, so that a regrouped
// expression in the design (which shifts the last bits) is caught.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "filters/FilterDesign.h"
#include "filters/FilterIPP.h"
#include "filters/PrototypeTables.h"
#include "tests/filters/ChainTestSupport.h"

namespace zentrel {
namespace {

// Recomputes designed filter coefficients with plain formulas and demands exact agreement from
// DesignFilter and from a configured FilterIPP. Reference builds the expected sections: Prototype
// reads an analog section from the tables, Highpass inverts it when needed, the corner scales it,
// and Bilinear or MatchedBessel turns it digital. One-pole stages are checked against closed forms
// instead. Since the comparisons are exact, the grouping and order of the arithmetic here are part
// of the expected result, and an algebraically equal rewrite can break the tests.
constexpr double kTwoPiHere = 6.283185307179586;

// One second-order section in s: gain (num0 + num1 s + num2 s^2) / (1 + den1 s + den2 s^2). The
// constant 1 of the denominator is implied, so results must be divided through to keep it.
struct Analog {
  double gain, num0, num1, num2, den1, den2;
};

Analog Prototype(FilterType type, std::int32_t order, std::int32_t i) {
  std::int32_t failed = 0;
  Analog a{1.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  if (type == FilterType::Butterworth) {
    a.den1 = ButterworthDen1(order, i, &failed);
  } else if (type == FilterType::Bessel) {
    a.den1 = BesselDen1(order, i, &failed);
    a.den2 = BesselDen2(order, i, &failed);
  } else {
    a.num2 = EllipticNum2(order, i, &failed);
    a.den1 = EllipticDen1(order, i, &failed);
    a.den2 = EllipticDen2(order, i, &failed);
  }
  EXPECT_EQ(failed, 0);
  return a;
}

// s -> 1/s, renormalised to a leading 1 in the denominator.
Analog Highpass(const Analog& p, FilterType type) {
  if (type == FilterType::Elliptic) {
    return {p.num2 / p.den2, 1.0, 0.0, 1.0 / p.num2, p.den1 / p.den2, 1.0 / p.den2};
  }
  // 1/(1 + d1 s + d2 s^2) becomes s^2/(s^2 + d1 s + d2); dividing by d2 restores the leading 1 and
  // leaves 1/d2 as gain.
  return {1.0 / p.den2, 0.0, 0.0, 1.0, p.den1 / p.den2, 1.0 / p.den2};
}

FilterSection Bilinear(const Analog& a, double T) {
  const double D = (1.0 + a.den1 * 2.0 / T) + a.den2 * 4.0 / (T * T);
  const double N = (a.num0 + a.num1 * 2.0 / T) + a.num2 * 4.0 / (T * T);
  FilterSection out;
  out.den1 = 2.0 * (1.0 - a.den2 * 4.0 / (T * T)) / D;
  out.den2 = ((1.0 - a.den1 * 2.0 / T) + a.den2 * 4.0 / (T * T)) / D;
  out.num0 = 1.0;
  // Dividing by N keeps num0 at 1. A numerator of 1 gives N = 1 and the taps 2 and 1; one holding
  // num2 alone gives -2 and 1.
  out.num1 = 2.0 * (a.num0 - a.num2 * 4.0 / (T * T)) / N;
  out.num2 = ((a.num0 - a.num1 * 2.0 / T) + a.num2 * 4.0 / (T * T)) / N;
  out.gain = a.gain * N / D;
  return out;
}

// The Bessel cases only: numerator 1 (lowpass) or num2 s^2 (highpass), and a
// denominator with a complex pair of poles.
FilterSection MatchedBessel(const Analog& a, double T) {
  FilterSection out;
  double numeratorFactor = 0.0;
  out.num0 = 1.0;
  if (a.num2 == 0.0) {
    out.num1 = 0.0;
    out.num2 = 0.0;
    numeratorFactor = a.num0;
  } else {
    out.num1 = -2.0;
    out.num2 = 1.0;
    // Near DC 1 - z^-1 is about sT, so num2 s^2 matches (num2 / T^2)(1 - z^-1)^2.
    numeratorFactor = a.num2 / (T * T);
  }
  const double disc = a.den1 * a.den1 - 4.0 * a.den2 * 1.0;
  EXPECT_LT(disc, 0.0);
  const double sigma = -a.den1 / (2.0 * a.den2);
  const double omega = std::sqrt(-disc) / (2.0 * a.den2);
  // The poles sigma +- j omega map to z = exp((sigma +- j omega) T), and multiplying out the pair
  // yields these two taps.
  out.den1 = -2.0 * std::exp(sigma * T) * std::cos(omega * T);
  out.den2 = std::exp(2.0 * sigma * T);
  // The denominator at z = 1. Multiplying the gain by it gives a lowpass section the DC gain
  // a.gain * num0.
  const double denominatorFactor = 1.0 + out.den1 + out.den2;
  out.gain = a.gain * numeratorFactor * denominatorFactor;
  return out;
}

std::vector<FilterSection> Reference(std::int32_t order, FilterType type, FilterKind kind,
                                     double cornerHz, double rateHz) {
  const double w = cornerHz * kTwoPiHere;
  const double T = 1.0 / rateHz;
  std::vector<FilterSection> out;
  for (std::int32_t i = 0; i < order / 2; ++i) {
    Analog a = Prototype(type, order, i);
    // The inversion mirrors frequencies about 1 rad/s, so it must come before the scaling by wc.
    if (kind == FilterKind::Highpass) a = Highpass(a, type);
    // The bilinear transform bends the frequency axis, so its corner is shifted beforehand: 200 Hz
    // at a rate of 2000 Hz is 1256.6 rad/s and becomes about 1299.7. Matched poles need no such
    // shift.
    const double wc = type == FilterType::Bessel ? w : std::tan(w * T * 0.5) * 2.0 / T;
    a.den1 = a.den1 / wc;
    a.num1 = a.num1 / wc;
    a.den2 = a.den2 / (wc * wc);
    a.num2 = a.num2 / (wc * wc);
    out.push_back(type == FilterType::Bessel ? MatchedBessel(a, T) : Bilinear(a, T));
  }
  // Applied once for the whole cascade. The section that carries it matters, because sections are
  // compared one by one.
  if (type == FilterType::Elliptic) out.back().gain = out.back().gain * 0.891251;
  return out;
}

TEST(DesignBitExact, SectionsEqualTheWrittenOutFormulas) {
  const double corners[] = {0.3, 0.77, 170.0, 200.0, 612.5};
  const double rates[] = {2000.0, 4000.0, 44100.0};
  for (double rate : rates) {
    for (double corner : corners) {
      for (FilterType type : {FilterType::Butterworth, FilterType::Bessel, FilterType::Elliptic}) {
        for (FilterKind kind : {FilterKind::Lowpass, FilterKind::Highpass}) {
          for (std::int32_t order = 2; order <= 12; order += 2) {
            SCOPED_TRACE(::testing::Message()
                         << "rate " << rate << " corner " << corner << " type "
                         << static_cast<int>(type) << " kind " << static_cast<int>(kind)
                         << " order " << order);
            std::array<FilterSection, kMaxFilterSections> sections{};
            ASSERT_EQ(DesignFilter(sections, order, type, kind, corner, rate, nullptr), kDesignOk);
            const std::vector<FilterSection> expected = Reference(order, type, kind, corner, rate);
            // Only the first order / 2 entries of the fixed array belong to the design.
            for (std::size_t i = 0; i < expected.size(); ++i) {
              EXPECT_EQ(sections[i].gain, expected[i].gain) << "section " << i;
              EXPECT_EQ(sections[i].num0, expected[i].num0) << "section " << i;
              EXPECT_EQ(sections[i].num1, expected[i].num1) << "section " << i;
              EXPECT_EQ(sections[i].num2, expected[i].num2) << "section " << i;
              EXPECT_EQ(sections[i].den1, expected[i].den1) << "section " << i;
              EXPECT_EQ(sections[i].den2, expected[i].den2) << "section " << i;
            }
          }
        }
      }
    }
  }
}

TEST(DesignBitExact, OnePoleCoefficientsEqualTheirFormulas) {
  const double corners[] = {0.3, 0.77, 170.0, 240.0, 999.0};
  for (double corner : corners) {
    const double w = corner * kTwoPiHere;
    std::array<FilterSection, kMaxFilterSections> sections{};
    double lowpass = 0.0;
    double highpass = 0.0;
    ASSERT_EQ(DesignFilter(sections, 1, FilterType::Butterworth, FilterKind::Lowpass, corner,
                           2000.0, &lowpass),
              kDesignOk);
    ASSERT_EQ(DesignFilter(sections, 1, FilterType::Bessel, FilterKind::Highpass, corner, 2000.0,
                           &highpass),
              kDesignOk);
    // At 240 Hz w is about 1508, so the lowpass gives 1 / (1.3263 + 1), about 0.42987. The filter
    // type does not enter either formula.
    EXPECT_EQ(lowpass, 1.0 / (2000.0 / w + 1.0)) << corner;
    EXPECT_EQ(highpass, 1.0 / (w / 2000.0 + 1.0)) << corner;
  }
}

TEST(DesignBitExact, HeadstageBoardAndCascadeTapsEqualTheirFormulas) {
  for (std::int32_t slowRate : {1000, 500, 977}) {
    const double fs = static_cast<double>(slowRate) * 2.0;
    for (auto coupling : {HeadstageCoupling::StandardAC, HeadstageCoupling::VlsiAC}) {
      FilterSettings s;
      s.slowRate = slowRate;
      s.oversampling = 2;
      s.headstageCoupling = coupling;
      s.breakoutBoard = true;
      s.separatorEnabled = true;
      FilterIPP chain;
      testing::RecordingSink sink;
      ASSERT_EQ(chain.Configure(s, sink), 0);
      const double fh = coupling == HeadstageCoupling::StandardAC ? 0.33 : 0.8;
      EXPECT_EQ(chain.headstageCoef, 1.0 / (fh * kTwoPiHere / fs + 1.0));
      // This constant stands where fh * kTwoPiHere does above, so it is a corner in radians per
      // second already.
      EXPECT_EQ(chain.boardCoef, 1.0 / (4.523893421169302 / fs + 1.0));

      const std::vector<FilterSection> separator =
          Reference(s.separatorPoles, s.separatorType, FilterKind::Lowpass, s.separatorFreq, fs);
      ASSERT_TRUE(chain.separatorCascade.has_value());
      ASSERT_EQ(chain.separatorCascade->SectionCount(), separator.size());
      for (std::size_t i = 0; i < separator.size(); ++i) {
        const BiquadCascade::Section& t = chain.separatorCascade->Sections()[i];
        // The cascade has no separate gain: it is folded into the b taps, and the a taps are taken
        // over unchanged.
        EXPECT_EQ(t.b0, separator[i].gain * separator[i].num0);
        EXPECT_EQ(t.b1, separator[i].gain * separator[i].num1);
        EXPECT_EQ(t.b2, separator[i].gain * separator[i].num2);
        EXPECT_EQ(t.a1, separator[i].den1);
        EXPECT_EQ(t.a2, separator[i].den2);
      }
    }
  }
}

}  // namespace
}  // namespace zentrel
