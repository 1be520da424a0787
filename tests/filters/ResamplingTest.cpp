// Oversampling by linear interpolation and decimation by averaging, with rounding
// to nearest and saturation to 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "filters/FilterIPP.h"
#include "filters/SampleRounding.h"

namespace zentrel {
namespace {

std::vector<double> Oversampled(const std::vector<std::int16_t>& x, std::int32_t factor) {
  // One spare value past the written range shows that nothing is written there.
  std::vector<double> u(static_cast<std::size_t>(factor) * x.size(), -99.0);
  FilterIPP::Oversample(x.data(), u.data(), factor, static_cast<std::uint32_t>(x.size()));
  return u;
}

TEST(Oversample, InterpolatesLinearlyByTwo) {
  struct Case {
    std::vector<std::int16_t> x;
    std::vector<double> expected;  // u[0] .. u[2n-2], then the untouched spare value
  };
  const Case cases[] = {
      {{5}, {5.0, -99.0}},
      {{10, 13}, {10.0, 11.5, 13.0, -99.0}},
      {{-32768, 32767}, {-32768.0, -0.5, 32767.0, -99.0}},
      {{32767, -32768}, {32767.0, -0.5, -32768.0, -99.0}},
      {{0, 1, -1, 4}, {0.0, 0.5, 1.0, 0.0, -1.0, 1.5, 4.0, -99.0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Oversampled(c.x, 2), c.expected);
}

// Each intermediate point is the previous one plus the step, not the step times j.
TEST(Oversample, OtherFactorsAddTheStepRepeatedly) {
  const std::vector<std::int16_t> x = {0, 1, 11};
  const double step = 1.0 / 3.0;
  const double second = 10.0 / 3.0;
  const std::vector<double> expected = {0.0,  step,          step + step,
                                        1.0,  1.0 + second,  (1.0 + second) + second,
                                        11.0, -99.0,         -99.0};
  EXPECT_EQ(Oversampled(x, 3), expected);
  EXPECT_EQ(Oversampled({7, 9}, 1), (std::vector<double>{7.0, 9.0}));
}

TEST(Oversample, NothingToDoWritesNothing) {
  std::vector<double> u(4, -99.0);
  const std::int16_t x[] = {1, 2};
  FilterIPP::Oversample(x, u.data(), 2, 0);
  FilterIPP::Oversample(x, u.data(), 0, 2);
  FilterIPP::Oversample(x, u.data(), -2, 2);
  EXPECT_EQ(u, std::vector<double>(4, -99.0));
}

// f holds the filtered sequence f[0] .. f[2n-2]; the value that would follow is a
// poison that must never reach the output.
std::vector<std::int16_t> Decimated(std::vector<double> f, std::int32_t factor, std::uint32_t n) {
  f.push_back(std::numeric_limits<double>::quiet_NaN());
  f.push_back(1e9);
  std::vector<std::int16_t> y(n, 12345);
  FilterIPP::Decimate(f.data(), y.data(), factor, n);
  return y;
}

TEST(Decimate, AveragesPairsAndRoundsHalvesAwayFromZero) {
  // Pairs (m, m) give the mean m exactly; the last sample is f[2n-2] alone.
  const double means[] = {1.6, 2.5, -2.5, -2.6, -0.7, 40000.0, -40000.0, 0.49999999999999994,
                          -0.5, 0.5, 32766.5, 32767.4, 32767.5, -32767.5, -32768.4, -32768.5};
  const std::int16_t expected[] = {2, 3, -3, -3, -1, 32767, -32768, 0,
                                   -1, 1, 32767, 32767, 32767, -32768, -32768, -32768};
  for (std::size_t i = 0; i < std::size(means); ++i) {
    const std::vector<std::int16_t> y = Decimated({means[i], means[i], means[i]}, 2, 2);
    EXPECT_EQ(y[0], expected[i]) << "mean " << means[i];
    EXPECT_EQ(y[1], expected[i]) << "last sample from " << means[i];
  }
}

// The rounding itself, beyond the 16-bit range too (kdr-gen rounds with it), must
// give the same bits whatever the C library's round() does with the largest double
// below a half.
TEST(RoundHalfAwayFromZero, NearestWholeNumberWithHalvesAwayFromZero) {
  const double below = std::nextafter(0.5, 0.0);
  const double bigHalf = 4503599627370495.5;  // 2^52 - 0.5, the largest double with a half
  const struct {
    double x;
    double expected;
  } cases[] = {
      {0.0, 0.0},          {below, 0.0},         {-below, 0.0},           {0.5, 1.0},
      {-0.5, -1.0},        {1.5, 2.0},           {-1.5, -2.0},            {2.4999999999999996, 2.0},
      {-2.4999999999999996, -2.0},               {2.5, 3.0},              {1e15 + 0.25, 1e15},
      {bigHalf, 4503599627370496.0},             {-bigHalf, -4503599627370496.0},
      {9007199254740993.0, 9007199254740992.0},  {1e300, 1e300},          {-1e300, -1e300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundHalfAwayFromZero(c.x), c.expected) << std::hexfloat << c.x;
  }
  EXPECT_TRUE(std::isnan(RoundHalfAwayFromZero(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(RoundHalfAwayFromZero(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(Decimate, MeansOfUnequalPairs) {
  const std::vector<double> f = {1.2, 2.0, -3.0, -2.2, -1.0, -0.4, 2.0, 3.0, 7.4};
  EXPECT_EQ(Decimated(f, 2, 5), (std::vector<std::int16_t>{2, -3, -1, 3, 7}));
}

TEST(Decimate, LastSampleIsTheLastFilteredValueAlone) {
  // n = 1: the single output is f[0].
  EXPECT_EQ(Decimated({-4.5}, 2, 1), std::vector<std::int16_t>{-5});
  // n = 3: outputs from (f0, f1), (f2, f3) and f4 alone; f5 (NaN) is never read.
  EXPECT_EQ(Decimated({10.0, 20.0, 30.0, 40.0, 51.0}, 2, 3),
            (std::vector<std::int16_t>{15, 35, 51}));
  // Factor 3: runs of three, then f[3 (n-1)] alone.
  EXPECT_EQ(Decimated({1.0, 2.0, 4.0, -1.0, -2.0, -4.5, 8.6}, 3, 3),
            (std::vector<std::int16_t>{2, -3, 9}));
}

// The filter pass leaves exactly factor*(n-1)+1 values; an array of that size is
// enough (the sanitizer build turns any read past it into a failure).
TEST(Decimate, ReadsNoFurtherThanTheFilterPassWrote) {
  for (std::int32_t factor : {1, 2, 3}) {
    const std::uint32_t n = 4;
    const std::size_t len = static_cast<std::size_t>(factor) * (n - 1) + 1;
    const auto f = std::make_unique<double[]>(len);
    for (std::size_t i = 0; i < len; ++i) f[i] = static_cast<double>(i);
    std::vector<std::int16_t> y(n, 0);
    FilterIPP::Decimate(f.get(), y.data(), factor, n);
    EXPECT_EQ(y.back(), static_cast<std::int16_t>(factor * 3)) << "factor " << factor;
  }
}

TEST(Decimate, NonFiniteValuesGiveDefinedSamples) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Decimated({nan, 1.0, inf, 1.0, -inf, 0.0, nan}, 2, 4),
            (std::vector<std::int16_t>{0, 32767, -32768, 0}));
}

TEST(Decimate, NothingToDoWritesNothing) {
  const double f[] = {1.0, 2.0};
  std::int16_t y[2] = {7, 7};
  FilterIPP::Decimate(f, y, 2, 0);
  FilterIPP::Decimate(f, y, 0, 1);
  FilterIPP::Decimate(f, y, -1, 1);
  EXPECT_EQ(y[0], 7);
  EXPECT_EQ(y[1], 7);
}

// Oversampling and decimating without filtering gives the samples back.
TEST(Resampling, RoundTripRestoresTheSamples) {
  const std::vector<std::int16_t> x = {0, 1, -1, 32767, -32768, 17, -17, 5};
  std::vector<double> u(2 * x.size(), 0.0);
  FilterIPP::Oversample(x.data(), u.data(), 2, static_cast<std::uint32_t>(x.size()));
  std::vector<std::int16_t> y(x.size(), 0);
  FilterIPP::Decimate(u.data(), y.data(), 2, static_cast<std::uint32_t>(x.size()));
  // The mean of x[k] and the midpoint towards x[k+1] is x[k] + step/4: round-trip
  // holds for the last sample and where neighbours are equal or close.
  EXPECT_EQ(y.back(), x.back());
  for (std::size_t k = 0; k + 1 < x.size(); ++k) {
    const double expected = x[k] + (x[k + 1] - x[k]) / 4.0;
    EXPECT_EQ(y[k], static_cast<std::int16_t>(std::lround(std::clamp(expected, -32768.0, 32767.0))))
        << k;
  }
}

}  // namespace
}  // namespace zentrel
