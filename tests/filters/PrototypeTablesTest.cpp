// The six prototype lookups: entries, refused keys, and the ordering of sections.
#include "filters/PrototypeTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace zentrel {
namespace {

using Lookup = double (*)(std::int32_t, std::int32_t, std::int32_t*);

// Carries the table's name with the function, so a failure inside a shared loop tells which lookup
// it came from.
struct NamedLookup {
  const char* name;
  Lookup lookup;
};

const NamedLookup kLookups[] = {
    {"ButterworthDen1", ButterworthDen1}, {"BesselDen1", BesselDen1},
    {"BesselDen2", BesselDen2},           {"EllipticNum2", EllipticNum2},
    {"EllipticDen1", EllipticDen1},       {"EllipticDen2", EllipticDen2},
};

// A flag value that no lookup writes, to see that a found key leaves it alone.
constexpr std::int32_t kUntouched = 7;

// Compared with EXPECT_EQ, so a table entry must be the very double its six-decimal literal gives;
// a nearby value fails.
TEST(PrototypeTables, EntriesAreTheSixDecimalValues) {
  struct Case {
    Lookup lookup;
    std::int32_t order;
    std::int32_t index;
    double expected;
  };
  const Case cases[] = {
      {ButterworthDen1, 2, 0, 1.414214},  {ButterworthDen1, 6, 1, 1.414214},
      {ButterworthDen1, 10, 2, 1.414214}, {ButterworthDen1, 12, 5, 0.261052},
      {ButterworthDen1, 8, 2, 1.111140},  {BesselDen1, 2, 0, 1.361654},
      {BesselDen1, 12, 5, 0.232862},      {BesselDen1, 8, 3, 0.372765},
      {BesselDen2, 2, 0, 0.618034},       {BesselDen2, 10, 2, 0.235149},
      {BesselDen2, 12, 0, 0.227595},      {EllipticNum2, 2, 0, 0.001017},
      {EllipticNum2, 12, 5, 0.976864},    {EllipticNum2, 8, 3, 0.809410},
      {EllipticDen1, 12, 0, 3.435250},    {EllipticDen1, 10, 4, 0.009055},
      {EllipticDen1, 4, 1, 0.258381},     {EllipticDen2, 12, 5, 1.000149},
      {EllipticDen2, 2, 0, 0.906560},     {EllipticDen2, 6, 0, 5.508885},
  };
  for (const Case& c : cases) {
    std::int32_t failed = kUntouched;
    EXPECT_EQ(c.lookup(c.order, c.index, &failed), c.expected)
        << "order " << c.order << " index " << c.index;
    EXPECT_EQ(failed, kUntouched);
  }
}

// Covers the even orders 2 to 12 with indices 0 to order / 2 - 1, which is 1 + 2 + ... + 6 = 21
// keys for each table.
TEST(PrototypeTables, EveryKeyOfTheTablesIsFound) {
  for (const NamedLookup& l : kLookups) {
    for (std::int32_t order = 2; order <= 12; order += 2) {
      for (std::int32_t index = 0; index < order / 2; ++index) {
        std::int32_t failed = 0;
        const double value = l.lookup(order, index, &failed);
        EXPECT_EQ(failed, 0) << l.name << " order " << order << " index " << index;
        // Positive and finite matters beyond the flag: a refused key gives 0, and the ordering
        // tests below divide by these entries or their square roots.
        EXPECT_TRUE(std::isfinite(value) && value > 0.0)
            << l.name << " order " << order << " index " << index;
      }
    }
  }
}

TEST(PrototypeTables, OtherKeysSetTheFlagAndGiveZero) {
  struct Key {
    std::int32_t order;
    std::int32_t index;
  };
  // Each key breaks a different edge of the range. {3, 0} passes index < order / 2, since 3 / 2 is
  // 1, so it must be refused for its odd order; {12, 6} and {2, 1} are one past the last index of
  // a valid order.
  const Key keys[] = {{1, 0},  {3, 0},  {3, 1},   {14, 0},      {14, 6},       {13, 0},
                      {0, 0},  {-2, 0}, {-12, 0}, {5, 2},       {12, 6},       {2, 1},
                      {4, -1}, {8, 4},  {10, 5},  {INT_MAX, 0}, {INT_MIN, 0},  {12, INT_MAX}};
  for (const NamedLookup& l : kLookups) {
    for (const Key& k : keys) {
      // Cleared for each key, so the 1 expected below must come from this very call.
      std::int32_t failed = 0;
      EXPECT_EQ(l.lookup(k.order, k.index, &failed), 0.0)
          << l.name << " order " << k.order << " index " << k.index;
      EXPECT_EQ(failed, 1) << l.name << " order " << k.order << " index " << k.index;
      // Without a flag the lookup still refuses quietly.
      EXPECT_EQ(l.lookup(k.order, k.index, nullptr), 0.0);
    }
  }
}

TEST(PrototypeTables, ButterworthFollowsItsClosedForm) {
  for (std::int32_t order = 2; order <= 12; order += 2) {
    for (std::int32_t index = 0; index < order / 2; ++index) {
      std::int32_t failed = 0;
      // Order 12, index 5 gives 2 cos(11 pi / 24) = 0.261052, the smallest entry. The factors 2.0
      // keep the whole expression in floating point.
      const double exact =
          2.0 * std::cos((2.0 * index + 1.0) * std::numbers::pi / (2.0 * order));
      // Six decimals: off by at most half a unit of the sixth decimal.
      EXPECT_NEAR(ButterworthDen1(order, index, &failed), exact, 0.5e-6 + 1e-12)
          << "order " << order << " index " << index;
    }
  }
}

// Q = sqrt(den2) / den1 rises with the index for every type.
TEST(PrototypeTables, SectionsAreSortedByRisingQ) {
  // The denominator coefficients of one filter type, enough to work out each section's Q.
  struct Type {
    const char* name;
    Lookup den1;
    Lookup den2;  // null: den2 is 1
  };
  const Type types[] = {{"Butterworth", ButterworthDen1, nullptr},
                        {"Bessel", BesselDen1, BesselDen2},
                        {"Elliptic", EllipticDen1, EllipticDen2}};
  for (const Type& t : types) {
    for (std::int32_t order = 4; order <= 12; order += 2) {
      // Starts again for each order, because sections are compared only within one order. Any
      // positive Q exceeds 0, so the first section passes.
      double previousQ = 0.0;
      for (std::int32_t index = 0; index < order / 2; ++index) {
        std::int32_t failed = 0;
        const double den2 = t.den2 != nullptr ? t.den2(order, index, &failed) : 1.0;
        // For 1 + den1 s + den2 s^2 the corner is 1 / sqrt(den2), which gives this Q. Butterworth
        // order 12, index 5: 1 / 0.261052 = 3.83.
        const double q = std::sqrt(den2) / t.den1(order, index, &failed);
        EXPECT_GT(q, previousQ) << t.name << " order " << order << " index " << index;
        previousQ = q;
      }
    }
  }
}

// Zeros come down and poles go up towards the passband edge at 1, so the last section holds the
// pair closest to it.
TEST(PrototypeTables, EllipticZerosFallAndPolesRiseWithTheIndex) {
  for (std::int32_t order = 4; order <= 12; order += 2) {
    // Infinity and 0 let the first section's finite zero and positive pole pass; later sections
    // are held against the one before.
    double previousZero = INFINITY;
    double previousPole = 0.0;
    for (std::int32_t index = 0; index < order / 2; ++index) {
      std::int32_t failed = 0;
      // The numerator 1 + num2 s^2 vanishes at s = j / sqrt(num2). Order 12, index 5: 1 /
      // sqrt(0.976864) = 1.012, just above the edge, while the pole frequency 1 / sqrt(1.000149)
      // stays just below it.
      const double zero = 1.0 / std::sqrt(EllipticNum2(order, index, &failed));
      const double pole = 1.0 / std::sqrt(EllipticDen2(order, index, &failed));
      EXPECT_LT(zero, previousZero) << "order " << order << " index " << index;
      EXPECT_GT(pole, previousPole) << "order " << order << " index " << index;
      // Zeros lie in the stopband, above the passband edge at 1.
      EXPECT_GT(zero, 1.0);
      previousZero = zero;
      previousPole = pole;
    }
  }
}

}  // namespace
}  // namespace zentrel
