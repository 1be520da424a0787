// Filter design: coefficients of known designs, status codes and their order,
// and the section operations (bilinear and matched transforms, stability).
#include "filters/FilterDesign.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "tests/filters/ResponseMath.h"

namespace zentrel {
namespace {

using testing::NearRelative;

// Runs DesignFilter and the FilterSection operations against reference numbers and independently
// computed responses. The DesignFilter tests hand it a zeroed array of sections, then check the
// status before the results, since the results mean something only after kDesignOk. Where a
// one-pole coefficient is passed preset to -1.0, finding -1.0 afterwards shows that the call left
// it alone. The section tests build analog sections by hand, transform them with T = 1/kRate, and
// compare the outcome with the analog response or with exponentials of the analog roots. The tests
// share constants only, so they can run in any order.
constexpr double kRate = 2000.0;
// Reference values carry 12 significant digits.
constexpr double kTwelveDigits = 1e-11;

using Sections = std::array<FilterSection, kMaxFilterSections>;

constexpr FilterType kTypes[] = {FilterType::Butterworth, FilterType::Bessel, FilterType::Elliptic};
constexpr FilterKind kKinds[] = {FilterKind::Lowpass, FilterKind::Highpass};

// Compares field by field, so a failure names the coefficient. Rounding to 12 significant digits
// can shift a reference by up to 5e-12 of its value, and the tolerance of 1e-11 is twice that.
void ExpectSection(const FilterSection& actual, const FilterSection& expected, const char* what) {
  EXPECT_PRED3(NearRelative, actual.gain, expected.gain, kTwelveDigits) << what << " gain";
  EXPECT_PRED3(NearRelative, actual.num0, expected.num0, kTwelveDigits) << what << " num0";
  EXPECT_PRED3(NearRelative, actual.num1, expected.num1, kTwelveDigits) << what << " num1";
  EXPECT_PRED3(NearRelative, actual.num2, expected.num2, kTwelveDigits) << what << " num2";
  EXPECT_PRED3(NearRelative, actual.den1, expected.den1, kTwelveDigits) << what << " den1";
  EXPECT_PRED3(NearRelative, actual.den2, expected.den2, kTwelveDigits) << what << " den2";
}

TEST(DesignFilter, OnePoleCoefficientIsTheSameForEveryType) {
  struct Case {
    FilterKind kind;
    double cornerHz;
    double expected;
  };
  // With x = 2 pi cornerHz / kRate, the lowpass value is x / (1 + x) and the highpass value is 1 /
  // (1 + x). At 170 Hz x is 0.534071, giving 0.534071 / 1.534071 = 0.34814; at 0.77 Hz x is
  // 0.00241903, giving 0.997587.
  const Case cases[] = {{FilterKind::Lowpass, 170.0, 0.348139582691},
                        {FilterKind::Highpass, 0.77, 0.997586811224}};
  // None and 9 are refused as types for higher orders, but a single pole has no type to choose, so
  // they must give the same coefficient here.
  const FilterType types[] = {FilterType::None, FilterType::Butterworth, FilterType::Bessel,
                              FilterType::Elliptic, static_cast<FilterType>(9)};
  for (const Case& c : cases) {
    for (FilterType type : types) {
      Sections sections{};
      double coef = -1.0;
      // ASSERT rather than EXPECT: after a failed design coef would still hold -1.0, and the
      // comparisons below would only add noise.
      ASSERT_EQ(DesignFilter(sections, 1, type, c.kind, c.cornerHz, kRate, &coef), kDesignOk);
      EXPECT_PRED3(NearRelative, coef, c.expected, kTwelveDigits)
          << "type " << static_cast<int>(type);
      // One pole designs no section.
      EXPECT_EQ(sections[0].gain, 0.0);
    }
  }
}

TEST(DesignFilter, OnePoleToleratesAMissingDestination) {
  Sections sections{};
  EXPECT_EQ(DesignFilter(sections, 1, FilterType::Butterworth, FilterKind::Lowpass, 170.0, kRate,
                         nullptr),
            kDesignOk);
}

// One reference design. The expected vector holds order/2 sections in cascade order, because the
// test compares them index by index; swapping two sections fails even though the overall response
// would be the same.
struct KnownDesign {
  const char* name;
  std::int32_t order;
  FilterType type;
  FilterKind kind;
  double cornerHz;
  std::vector<FilterSection> expected;
};

// New rows can be checked by hand at DC, z = 1, where a lowpass section has the gain gain * (num0
// + num1 + num2) / (1 + den1 + den2). Butterworth order 2 gives 4 * 0.0511997889 / 0.2047991558 =
// 1. In the elliptic design the first section gives 1 and the second 0.231056 / 0.259249 =
// 0.891251, which is the -1 dB that an even-order elliptic filter has at DC.
const KnownDesign kKnownDesigns[] = {
    {"Butterworth lowpass 2",
     2,
     FilterType::Butterworth,
     FilterKind::Lowpass,
     170.0,
     {{0.0511997889488, 1, 2, 1, -1.26584666354, 0.470645819332}}},
    {"Butterworth lowpass 4",
     4,
     FilterType::Butterworth,
     FilterKind::Lowpass,
     170.0,
     {{0.0473572205515, 1, 2, 1, -1.17084427222, 0.360273154424},
      {0.0582766023415, 1, 2, 1, -1.4408114594, 0.673917868764}}},
    {"Bessel highpass 2",
     2,
     FilterType::Bessel,
     FilterKind::Highpass,
     0.77,
     {{0.998354567458, 1, -2, 1, -1.99670793137, 0.996711541965}}},
    {"Bessel lowpass 2",
     2,
     FilterType::Bessel,
     FilterKind::Lowpass,
     170.0,
     {{0.261251310911, 1, 0, 0, -1.04705361472, 0.308304925635}}},
    {"Elliptic lowpass 4",
     4,
     FilterType::Elliptic,
     FilterKind::Lowpass,
     170.0,
     {{0.0253118081683, 1, 0.965986882707, 1, -1.61252265612, 0.687597147125},
      {0.167961382337, 1, -0.624352955301, 1, -1.61832359074, 0.87757219662}}},
};

TEST(DesignFilter, KnownDesignsMatchTheirCoefficients) {
  for (const KnownDesign& d : kKnownDesigns) {
    Sections sections{};
    double coef = -1.0;
    ASSERT_EQ(DesignFilter(sections, d.order, d.type, d.kind, d.cornerHz, kRate, &coef), kDesignOk)
        << d.name;
    for (std::size_t i = 0; i < d.expected.size(); ++i) ExpectSection(sections[i], d.expected[i], d.name);
    // Sections beyond order/2 stay as they were, and no one-pole coefficient is written.
    EXPECT_EQ(sections[d.expected.size()].gain, 0.0) << d.name;
    // The sentinel must survive because the coefficient belongs to order 1 alone.
    EXPECT_EQ(coef, -1.0) << d.name;
  }
}

TEST(DesignFilter, EveryDigitalSectionStartsWithOne) {
  for (FilterType type : kTypes) {
    for (FilterKind kind : kKinds) {
      for (std::int32_t order = 2; order <= 12; order += 2) {
        Sections sections{};
        ASSERT_EQ(DesignFilter(sections, order, type, kind, 170.0, kRate, nullptr), kDesignOk);
        for (std::int32_t i = 0; i < order / 2; ++i) {
          // Exact equality is intended: the leading numerator coefficient is normalised into gain.
          // As the array starts zeroed, a 1.0 also proves that this section was written.
          EXPECT_EQ(sections[static_cast<std::size_t>(i)].num0, 1.0);
          EXPECT_TRUE(sections[static_cast<std::size_t>(i)].IsStable());
        }
      }
    }
  }
}

TEST(DesignFilter, AcceptsOrderOneAndEvenOrdersUpToTwelve) {
  const std::int32_t accepted[] = {1, 2, 4, 6, 8, 10, 12};
  // Covers zero, negative numbers, odd orders above 1 and even orders past the limit. Order 14
  // would need seven sections, one more than order 12 uses.
  const std::int32_t refused[] = {0, -1, -2, 3, 5, 7, 9, 11, 13, 14, 100};
  for (FilterType type : kTypes) {
    for (std::int32_t order : accepted) {
      Sections sections{};
      EXPECT_EQ(DesignFilter(sections, order, type, FilterKind::Lowpass, 170.0, kRate, nullptr),
                kDesignOk)
          << "order " << order;
    }
    for (std::int32_t order : refused) {
      Sections sections{};
      EXPECT_EQ(DesignFilter(sections, order, type, FilterKind::Lowpass, 170.0, kRate, nullptr),
                kDesignBadOrder)
          << "order " << order;
    }
  }
}

TEST(DesignFilter, CornerMustLieBetweenZeroAndHalfTheRate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double cornerHz;
    std::int32_t expected;
  };
  // Half of kRate is 1000 Hz, and both ends of the range are excluded. NaN needs its own row
  // because each ordered comparison with it is false: a check written as "corner <= 0 or corner >=
  // half" would let it through. Negative zero compares equal to zero and is refused with it.
  const Case cases[] = {{1000.0, kDesignBadCorner}, {1500.0, kDesignBadCorner},
                        {999.0, kDesignOk},         {0.01, kDesignOk},
                        {0.0, kDesignBadCorner},    {-0.0, kDesignBadCorner},
                        {-170.0, kDesignBadCorner}, {-1e-300, kDesignBadCorner},
                        {nan, kDesignBadCorner},    {inf, kDesignBadCorner},
                        {-inf, kDesignBadCorner}};
  const std::int32_t orders[] = {1, 2, 4, 6, 8, 10, 12};
  for (const Case& c : cases) {
    for (FilterType type : kTypes) {
      for (FilterKind kind : kKinds) {
        for (std::int32_t order : orders) {
          Sections sections{};
          double coef = -1.0;
          const std::int32_t status =
              DesignFilter(sections, order, type, kind, c.cornerHz, kRate, &coef);
          EXPECT_EQ(status, c.expected) << "corner " << c.cornerHz << " order " << order
                                        << " type " << static_cast<int>(type) << " kind "
                                        << static_cast<int>(kind);
          // A refused one-pole design must not leave a half-made coefficient behind.
          if (status != kDesignOk) {
            EXPECT_EQ(coef, -1.0);
          }
        }
      }
    }
  }
}

// A corner so close to 0 that scaling to it overflows is refused as a bad corner
// rather than handed on as a section full of infinities.
TEST(DesignFilter, VanishingCornerIsRefused) {
  // Scaling a second-order term divides by the squared corner: (1 / (2 pi 1e-160))^2 is about
  // 2.5e318, beyond the largest double, about 1.8e308. The last value is the smallest positive
  // double. These corners are above zero, so a plain range check does not catch them.
  const double corners[] = {1e-160, 1e-200, 1e-300, 4.9e-324};
  for (double corner : corners) {
    for (FilterType type : kTypes) {
      for (FilterKind kind : kKinds) {
        for (std::int32_t order = 2; order <= 12; order += 2) {
          Sections sections{};
          EXPECT_EQ(DesignFilter(sections, order, type, kind, corner, kRate, nullptr),
                    kDesignBadCorner)
              << "corner " << corner << " order " << order << " type " << static_cast<int>(type)
              << " kind " << static_cast<int>(kind);
        }
      }
    }
  }
}

TEST(DesignFilter, EveryAcceptedCoefficientIsFinite) {
  // Goes from almost 0 to just under half the rate, where the poles crowd the unit circle or the
  // prewarping tangent grows very large.
  const double corners[] = {1e-6, 0.01, 0.77, 170.0, 999.0, 999.999999};
  for (double corner : corners) {
    for (FilterType type : kTypes) {
      for (FilterKind kind : kKinds) {
        // Steps through 1, 2, 4, 6, 8, 10, 12.
        for (std::int32_t order = 1; order <= 12; order += (order == 1 ? 1 : 2)) {
          Sections sections{};
          double coef = 0.0;
          const std::int32_t status = DesignFilter(sections, order, type, kind, corner, kRate, &coef);
          if (status != kDesignOk) {
            // Only unstable sections may be refused for such corners.
            EXPECT_EQ(status, kDesignUnstable) << "corner " << corner << " order " << order;
            // At 1e-6 Hz, 2 pi corner / rate is about 3.1e-9, so 1 + den1 + den2 is near 1e-17.
            // That is below the rounding step of a double near 1, so a pole just inside the circle
            // can look as if it were on it.
            continue;
          }
          // For orders above 1 this checks the initial 0.0; it has force at order 1, where the
          // section loop below runs zero times.
          EXPECT_TRUE(std::isfinite(coef));
          for (std::int32_t i = 0; i < order / 2; ++i) {
            const FilterSection& s = sections[static_cast<std::size_t>(i)];
            EXPECT_TRUE(std::isfinite(s.gain) && std::isfinite(s.num1) && std::isfinite(s.num2) &&
                        std::isfinite(s.den1) && std::isfinite(s.den2))
                << "corner " << corner << " order " << order;
          }
        }
      }
    }
  }
}

// Pins which status wins when several arguments are bad: order first, then corner, then type, then
// kind. Callers that act on the status depend on this ranking, so reordering the checks in
// DesignFilter breaks rows here.
TEST(DesignFilter, ReportsTheFirstFault) {
  const auto badType = static_cast<FilterType>(0);
  const auto otherType = static_cast<FilterType>(4);
  const auto badKind = static_cast<FilterKind>(3);
  struct Case {
    const char* name;
    std::int32_t order;
    FilterType type;
    FilterKind kind;
    double cornerHz;
    std::int32_t expected;
  };
  // Rows with two or more faults fix the ranking pair by pair. For example, order 3 with a corner
  // of 1000 Hz reports the order, and type 0 with kind 3 at a valid corner reports the type. One
  // pole skips the type check but still has its corner and kind checked.
  const Case cases[] = {
      {"type None", 2, badType, FilterKind::Lowpass, 170.0, kDesignBadType},
      {"type 4", 4, otherType, FilterKind::Highpass, 170.0, kDesignBadType},
      {"kind 3", 2, FilterType::Butterworth, badKind, 170.0, kDesignBadKind},
      {"kind 0", 12, FilterType::Elliptic, static_cast<FilterKind>(0), 170.0, kDesignBadKind},
      {"one pole, kind 3", 1, FilterType::Butterworth, badKind, 170.0, kDesignBadKind},
      {"one pole ignores the type", 1, badType, FilterKind::Lowpass, 170.0, kDesignOk},
      {"order before corner", 3, FilterType::Butterworth, FilterKind::Lowpass, 1000.0,
       kDesignBadOrder},
      {"order before type", 14, badType, badKind, 170.0, kDesignBadOrder},
      {"corner before type", 2, badType, FilterKind::Lowpass, 1000.0, kDesignBadCorner},
      {"zero corner before type", 2, badType, badKind, 0.0, kDesignBadCorner},
      {"corner before kind", 1, FilterType::Butterworth, badKind, 1000.0, kDesignBadCorner},
      {"type before kind", 2, badType, badKind, 170.0, kDesignBadType},
  };
  for (const Case& c : cases) {
    Sections sections{};
    double coef = -1.0;
    EXPECT_EQ(DesignFilter(sections, c.order, c.type, c.kind, c.cornerHz, kRate, &coef), c.expected)
        << c.name;
    // The one accepted row is a one-pole design, which does write coef.
    if (c.expected != kDesignOk) {
      EXPECT_EQ(coef, -1.0) << c.name;
    }
  }
}

TEST(FilterSection, StabilityOfDigitalSections) {
  struct Case {
    double den1;
    double den2;
    bool stable;
  };
  // The poles are the roots of z^2 + den1 z + den2, so they sum to -den1 and multiply to den2:
  // -0.5 and 0.06 give 0.3 and 0.2. A small den2 is not enough for stability, as the last row
  // shows. The rows on the circle use values that binary holds exactly, so rounding cannot tip
  // them inside.
  const Case cases[] = {
      {-1.26584666354, 0.470645819332, true},  // complex pair inside
      {0.0, 0.99, true},                        // complex pair at radius sqrt(0.99)
      {0.0, 1.0, false},                        // on the unit circle
      {0.0, 1.5, false},                        // complex pair outside
      {-2.0, 1.0, false},                       // double root at 1
      {-1.0, 0.25, true},                       // double root at 0.5
      {-1.5, 0.5, false},                       // real roots 1 and 0.5
      {-0.5, 0.06, true},                       // real roots 0.3 and 0.2
      {2.5, 1.0, false},                        // real roots -2 and -0.5
      {0.0, -0.25, true},                       // real roots +/-0.5
      {0.0, -1.44, false},                      // real roots +/-1.2
      {0.0, 0.0, true},                         // both roots at 0
      {1.9, 0.0, false},                        // roots 0 and -1.9
  };
  for (const Case& c : cases) {
    // The initialiser order is gain, num0, num1, num2, den1, den2. The leading denominator
    // coefficient is an implied 1.
    FilterSection s{1.0, 1.0, 0.0, 0.0, c.den1, c.den2};
    EXPECT_EQ(s.IsStable(), c.stable) << "den1 " << c.den1 << " den2 " << c.den2;
  }
}

// The bilinear transform maps the analog response at (2/T) tan(w/2) onto the digital
// response at w, for any numerator.
TEST(FilterSection, BilinearTransformWarpsTheAnalogResponse) {
  const double T = 1.0 / kRate;
  // The rows include a zero num0, a negative num1 and a first-order section. In the last row, 2/T
  // = 4000 makes the leading digital coefficient 0.3 - 1e-3 * 4000 = -3.7 before normalisation, so
  // the gain has to absorb a negative sign as well.
  const FilterSection analog[] = {
      {1.0, 1.0, 0.0, 0.0, 1e-3, 2e-7},
      {0.5, 1.0, 2e-4, 3e-8, 4e-4, 1e-7},
      {2.0, 0.0, 0.0, 1e-7, 5e-4, 1e-7},
      {1.0, 0.3, -1e-3, 0.0, 2e-3, 0.0},
  };
  for (const FilterSection& a : analog) {
    FilterSection d;
    a.BilinearTransform(d, T);
    EXPECT_EQ(d.num0, 1.0);
    for (double w : {0.01, 0.3, 1.0, 2.5, 3.1}) {
      // At w = 1 the analog frequency is 4000 * tan(0.5), about 2185 rad/s, not the 2000 rad/s
      // that w / T would give. Near w = pi the tangent grows without bound, which is why the list
      // stops at 3.1.
      const std::complex<double> expected = testing::AnalogResponse(a, 2.0 / T * std::tan(w / 2.0));
      const std::complex<double> actual = testing::DigitalResponse(d, w);
      // Comparing complex values checks phase as well as magnitude. The tolerance is relative for
      // large responses and absolute below 1, so a response near zero does not demand impossible
      // precision.
      EXPECT_NEAR(std::abs(actual - expected), 0.0, 1e-12 * std::max(1.0, std::abs(expected)))
          << "w " << w;
    }
  }
}

// Roots of 1 + c1 z^-1 + c2 z^-2, i.e. of z^2 + c1 z + c2.
std::array<std::complex<double>, 2> DigitalRoots(double c1, double c2) {
  // The square root is taken in complex arithmetic so that a negative discriminant yields a
  // conjugate pair instead of NaN.
  const std::complex<double> disc = std::sqrt(std::complex<double>(c1 * c1 - 4.0 * c2, 0.0));
  return {(-c1 + disc) / 2.0, (-c1 - disc) / 2.0};
}

// The two roots agree with the expected pair in either order.
bool SameRoots(const std::array<std::complex<double>, 2>& roots,
               const std::array<std::complex<double>, 2>& expected) {
  // An absolute bound, suited to roots of magnitude up to about 1. Double roots are sensitive: an
  // error of 1e-16 in the discriminant moves them by 5e-9, which already fails. The double zero at
  // z = 1 therefore has to come out as almost exactly -2 and 1.
  constexpr double kTolerance = 1e-10;
  // Each computed root needs its own partner, so one root cannot match both expected values.
  const bool direct = std::abs(roots[0] - expected[0]) < kTolerance &&
                      std::abs(roots[1] - expected[1]) < kTolerance;
  const bool swapped = std::abs(roots[0] - expected[1]) < kTolerance &&
                       std::abs(roots[1] - expected[0]) < kTolerance;
  return direct || swapped;
}

// Every analog root r lands on e^(rT) (a missing root on z = 0), and the gain keeps
// the analog DC value: with the numerator s^k M(s), M(0) != 0, and the digital one
// (1 - z^-1)^k M_d(z), gain_d M_d(1) T^k / D_d(1) equals gain M(0).
TEST(FilterSection, MatchedTransformCarriesRootsToExponentials) {
  const double T = 1.0 / kRate;
  using C = std::complex<double>;
  // No analog root: the digital polynomial has a root at z = 0 there.
  const C none(-std::numeric_limits<double>::infinity(), 0.0);
  // zerosAtOrigin is the k of the formula above and must equal the number of C(0.0) entries in
  // zeros, because it selects both the power of T and the coefficient taken as M(0).
  struct Case {
    const char* name;
    FilterSection analog;
    int zerosAtOrigin;
    std::array<C, 2> zeros;  // analog roots of the numerator, s = 0 included
    std::array<C, 2> poles;  // analog roots of the denominator
  };
  // Root of 1 + 1e-3 s + 1e-6 s^2, that is -500 + 500 sqrt(3) i. With T = 0.0005 the pair lands at
  // radius e^-0.25 = 0.7788, so den2 is e^-0.5 = 0.6065.
  const C pairPole(-500.0, 866.0254037844386);
  // Root of 1 + 2e-4 s + 1e-6 s^2, with imaginary part sqrt(1e6 - 1e4).
  const C pairZero(-100.0, 994.9874371066200);
  const Case cases[] = {
      {"lowpass Bessel-like", {1.0, 1.0, 0.0, 0.0, 1e-3, 1e-6}, 0, {none, none},
       {pairPole, std::conj(pairPole)}},
      {"highpass Bessel-like", {2.0, 0.0, 0.0, 1e-6, 1e-3, 1e-6}, 2, {C(0.0), C(0.0)},
       {pairPole, std::conj(pairPole)}},
      {"s over one real pole", {1.0, 0.0, 1e-3, 0.0, 2e-3, 0.0}, 1, {C(0.0), none},
       {C(-500.0), none}},
      {"one zero over two real poles", {1.0, 1.0, 1e-3, 0.0, 3e-3, 2e-6}, 0, {C(-1000.0), none},
       {C(-1000.0), C(-500.0)}},
      {"s and one zero, no poles", {1.0, 0.0, 1.0, 5e-4, 0.0, 0.0}, 1, {C(0.0), C(-2000.0)},
       {none, none}},
      {"complex zeros", {1.0, 1.0, 2e-4, 1e-6, 1e-3, 1e-6}, 0, {pairZero, std::conj(pairZero)},
       {pairPole, std::conj(pairPole)}},
      {"real zeros", {0.5, 1.0, 3e-3, 2e-6, 1e-3, 1e-6}, 0, {C(-1000.0), C(-500.0)},
       {pairPole, std::conj(pairPole)}},
  };
  // Gives the expected digital roots, with the placeholder for a missing root mapped to z = 0.
  auto carried = [T, none](const std::array<C, 2>& roots) {
    std::array<C, 2> z{};
    for (std::size_t i = 0; i < 2; ++i) z[i] = roots[i] == none ? C(0.0) : std::exp(roots[i] * T);
    return z;
  };
  for (const Case& c : cases) {
    FilterSection d;
    c.analog.MatchedZTransform(d, T);
    EXPECT_EQ(d.num0, 1.0) << c.name;
    EXPECT_TRUE(SameRoots(DigitalRoots(d.num1, d.num2), carried(c.zeros))) << c.name << " zeros";
    EXPECT_TRUE(SameRoots(DigitalRoots(d.den1, d.den2), carried(c.poles))) << c.name << " poles";

    const FilterSection& a = c.analog;
    // After s^k is divided out, the constant term left is the coefficient of s^k.
    const double analogM0 = c.zerosAtOrigin == 0 ? a.num0 : (c.zerosAtOrigin == 1 ? a.num1 : a.num2);
    // M_d(1): the digital numerator with its backward differences divided out.
    double digitalM1 = 1.0 + d.num1 + d.num2;
    // A zero at s = 0 maps to z = 1, where the plain sum vanishes, so the factor is removed first.
    // The product expands to 1 - (1 + e) z^-1 + e z^-2, hence e = num2. For the zero at -2000, e =
    // e^-1 = 0.3679 and the quotient is 0.6321.
    if (c.zerosAtOrigin == 1) digitalM1 = 1.0 - d.num2;  // (1 - z^-1)(1 - e z^-1), e = num2
    if (c.zerosAtOrigin == 2) digitalM1 = 1.0;
    // At low frequency (1 - z^-1) / T approximates s, so each difference contributes one factor T.
    // In the highpass row the analog value is 2 * 1e-6 and T^2 is 2.5e-7, so d.gain must be 8
    // times the denominator sum 0.1927, about 1.54.
    const double digitalDc =
        d.gain * digitalM1 * std::pow(T, c.zerosAtOrigin) / (1.0 + d.den1 + d.den2);
    EXPECT_NEAR(digitalDc, a.gain * analogM0, 1e-12 * std::fabs(a.gain * analogM0)) << c.name;
  }
}

}  // namespace
}  // namespace zentrel
