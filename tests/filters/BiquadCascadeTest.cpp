// Cascades of second-order sections and the array reversals.
#include "filters/BiquadCascade.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentrel {
namespace {

// Six taps make one section, in the order b0, b1, b2, a0, a1, a2. Dividing by a0 turns 2, 4, 6, 2,
// -1, 0.5 into 1, 2, 3 and -0.5, 0.25, all exact in binary, so plain equality holds.
TEST(BiquadCascade, TapsAreDividedBySectionA0) {
  const std::vector<double> taps = {2.0, 4.0, 6.0, 2.0, -1.0, 0.5,  //
                                    1.0, 2.0, 1.0, 1.0, -0.5, 0.25};
  const BiquadCascade cascade = BiquadCascade::FromTaps(taps);
  ASSERT_EQ(cascade.SectionCount(), 2u);
  const auto& s = cascade.Sections();
  EXPECT_EQ(s[0].b0, 1.0);
  EXPECT_EQ(s[0].b1, 2.0);
  EXPECT_EQ(s[0].b2, 3.0);
  EXPECT_EQ(s[0].a1, -0.5);
  EXPECT_EQ(s[0].a2, 0.25);
  // This section's own a0 is 1, so its taps come through unchanged; dividing by the first
  // section's 2 would give 0.5 here.
  EXPECT_EQ(s[1].b0, 1.0);
  EXPECT_EQ(s[1].b1, 2.0);
  EXPECT_EQ(s[1].b2, 1.0);
  EXPECT_EQ(s[1].a1, -0.5);
  EXPECT_EQ(s[1].a2, 0.25);
}

TEST(BiquadCascade, IncompleteSectionIsIgnored) {
  // Eight taps are one full section and two left over, which must not become a second one.
  const std::vector<double> taps = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 5.0, 5.0};
  EXPECT_EQ(BiquadCascade::FromTaps(taps).SectionCount(), 1u);
  EXPECT_EQ(BiquadCascade::FromTaps(std::span<const double>()).SectionCount(), 0u);
}

// Impulse responses worked out by hand from
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
TEST(BiquadCascade, ImpulseResponsesFollowTheDifferenceEquation) {
  struct Case {
    const char* name;
    std::vector<double> taps;
    std::vector<double> expected;
  };
  // In "two poles", a1 = -1 and a2 = 0.5 give y[2] = 1 - 0.5 = 0.5, y[3] = 0.5 - 0.5 = 0 and y[4]
  // = 0 - 0.25 = -0.25. Two equal poles in a row give (n + 1) * 0.5^n, hence 0.75 at n = 2.
  const Case cases[] = {
      {"one pole at 0.5", {1, 0, 0, 1, -0.5, 0}, {1, 0.5, 0.25, 0.125, 0.0625}},
      {"pure delay by two", {0, 0, 1, 1, 0, 0}, {0, 0, 1, 0, 0}},
      {"feed-forward 1 2 1", {1, 2, 1, 1, 0, 0}, {1, 2, 1, 0, 0}},
      {"two poles", {1, 0, 0, 1, -1, 0.5}, {1, 1, 0.5, 0, -0.25}},
      {"zero then pole", {1, 1, 0, 1, -0.5, 0}, {1, 1.5, 0.75, 0.375, 0.1875}},
      {"two sections in a row",
       {1, 0, 0, 1, -0.5, 0, 1, 0, 0, 1, -0.5, 0},
       {1, 1, 0.75, 0.5, 0.3125}},
      {"a0 of 2", {2, 0, 0, 2, -1, 0}, {1, 0.5, 0.25, 0.125, 0.0625}},
      {"no sections", {}, {1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const BiquadCascade cascade = BiquadCascade::FromTaps(c.taps);
    std::vector<double> data = {1, 0, 0, 0, 0};
    cascade.FilterInPlace(data.data(), data.size());
    EXPECT_EQ(data, c.expected) << c.name;
  }
}

TEST(BiquadCascade, EveryRunStartsFromZeroHistory) {
  const BiquadCascade cascade = BiquadCascade::FromTaps(std::vector<double>{1, 0, 0, 1, -0.5, 0});
  std::vector<double> first = {1.0};
  cascade.FilterInPlace(first.data(), first.size());
  EXPECT_EQ(first[0], 1.0);
  // Had y[n-1] = 1 survived the first run, this zero input would come out as 0.5.
  std::vector<double> second = {0.0};
  cascade.FilterInPlace(second.data(), second.size());
  EXPECT_EQ(second[0], 0.0);
  // An empty run touches nothing.
  cascade.FilterInPlace(nullptr, 0);
}

TEST(Reversal, InPlaceAndCopy) {
  // Empty, single, even and odd lengths; an odd one has a middle element that stays put.
  const std::vector<std::vector<double>> inputs = {{}, {7}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4, 5, 6}};
  for (const auto& input : inputs) {
    const std::vector<double> expected(input.rbegin(), input.rend());
    std::vector<double> inPlace = input;
    ReverseInPlace(inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, expected);
    // The extra last element is a sentinel: no input holds -1, so a write past the end would show.
    std::vector<double> copy(input.size() + 1, -1.0);
    ReverseCopy(input.data(), copy.data(), input.size());
    EXPECT_EQ(std::vector<double>(copy.begin(), copy.begin() + static_cast<long>(input.size())),
              expected);
    EXPECT_EQ(copy.back(), -1.0);  // nothing written past len
  }
}

}  // namespace
}  // namespace zentrel
