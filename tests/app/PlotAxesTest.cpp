// The axes that the Win32 window draws itself: labelled ticks of linear and
// logarithmic axes, values mapped to pixels, and lines cut at the plot's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/PlotAxes.h"

namespace zentrel::app {
namespace {

std::vector<std::string> Labels(const std::vector<AxisTick>& ticks) {
  std::vector<std::string> labels;
  for (const AxisTick& tick : ticks) labels.push_back(tick.label);
  return labels;
}

TEST(LinearTicks, FallOnTheMultiplesOfTheStepInsideTheRange) {
  struct Case {
    const char* name;
    AxisRange range;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"gain", {-60.0, 10.0, 10.0}, {"-60", "-50", "-40", "-30", "-20", "-10", "0", "10"}},
      {"ends between steps", {0.1, 1.3, 0.2}, {"0.2", "0.4", "0.6", "0.8", "1", "1.2"}},
      // ceil of a small negative number is -0, which is still labelled 0.
      {"zero from below", {-0.05, 0.2, 0.1}, {"0", "0.1", "0.2"}},
      {"time", {2.0, 3.0, 0.2}, {"2", "2.2", "2.4", "2.6", "2.8", "3"}},
      {"no step: the ends", {2.0, 5.0, 0.0}, {"2", "5"}},
      {"one point", {4.0, 4.0, 0.0}, {"4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<AxisTick> ticks = LinearTicks(c.range);
    EXPECT_EQ(Labels(ticks), c.labels);
    for (const AxisTick& tick : ticks) {
      EXPECT_GE(tick.value, c.range.low - 1e-12);
      EXPECT_LE(tick.value, c.range.high + 1e-12);
    }
  }
  EXPECT_TRUE(LinearTicks({std::numeric_limits<double>::quiet_NaN(), 1.0, 0.5}).empty());
}

TEST(LogTicks, LabelThePowersOfTenAndMarkTheirMultiples) {
  const std::vector<AxisTick> ticks = LogTicks(0.1, 500.0);
  ASSERT_EQ(ticks.size(), 9u + 9u + 9u + 5u);
  std::vector<double> labelled;
  for (const AxisTick& tick : ticks) {
    if (!tick.label.empty()) labelled.push_back(tick.value);
  }
  EXPECT_EQ(labelled, (std::vector<double>{0.1, 1.0, 10.0, 100.0}));
  EXPECT_EQ(ticks.front().label, "0.1");
  EXPECT_DOUBLE_EQ(ticks[1].value, 0.2);
  EXPECT_DOUBLE_EQ(ticks.back().value, 500.0);
  EXPECT_EQ(ticks.back().label, "");
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_LT(ticks[i - 1].value, ticks[i].value);

  // An end a hair off a power of ten still gets its label.
  const std::vector<AxisTick> rounded = LogTicks(0.1 * (1.0 + 1e-12), 1000.0 * (1.0 - 1e-12));
  EXPECT_EQ(rounded.front().label, "0.1");
  EXPECT_EQ(rounded.back().label, "1000");
  EXPECT_TRUE(LogTicks(0.0, 10.0).empty());
  EXPECT_TRUE(LogTicks(10.0, 1.0).empty());
}

TEST(AxisScale, MapsTheRangeOntoThePixelsEvenlyOrByItsLogarithm) {
  const AxisScale linear = AxisScale::Linear(-60.0, 10.0, 300.0, 20.0);
  EXPECT_DOUBLE_EQ(linear.ToPixel(-60.0), 300.0);
  EXPECT_DOUBLE_EQ(linear.ToPixel(10.0), 20.0);
  EXPECT_DOUBLE_EQ(linear.ToPixel(-25.0), 160.0);
  const AxisScale log = AxisScale::Logarithmic(0.1, 1000.0, 50.0, 450.0);
  EXPECT_DOUBLE_EQ(log.ToPixel(0.1), 50.0);
  EXPECT_NEAR(log.ToPixel(1000.0), 450.0, 1e-9);
  EXPECT_NEAR(log.ToPixel(10.0), 250.0, 1e-9);
  EXPECT_LT(log.ToPixel(0.0), -1e6);
}

TEST(ClipPolyline, KeepsWhatIsInsideAndCutsAtTheEdges) {
  // The rectangle 0..100 x 0..50.
  const auto clip = [](const std::vector<PlotPixel>& line) { return ClipPolyline(line, 0.0, 0.0, 100.0, 50.0); };
  const std::vector<PlotPixel> inside{{10, 10}, {20, 40}, {90, 5}};
  EXPECT_EQ(clip(inside), (std::vector<std::vector<PlotPixel>>{inside}));

  // Out through the bottom and back in: two parts, each ending or starting on the edge.
  const auto dip = clip({{0, 25}, {50, 75}, {100, 25}});
  ASSERT_EQ(dip.size(), 2u);
  EXPECT_EQ(dip[0], (std::vector<PlotPixel>{{0, 25}, {25, 50}}));
  EXPECT_EQ(dip[1], (std::vector<PlotPixel>{{75, 50}, {100, 25}}));

  // Both ends outside, the segment crossing: the chord.
  EXPECT_EQ(clip({{-50, 25}, {150, 25}}), (std::vector<std::vector<PlotPixel>>{{{0, 25}, {100, 25}}}));
  // A gain that falls to -300 dB far below the plot is cut where it leaves.
  const auto steep = clip({{10, 40}, {20, 1e7}});
  ASSERT_EQ(steep.size(), 1u);
  EXPECT_DOUBLE_EQ(steep[0].back().y, 50.0);
  EXPECT_NEAR(steep[0].back().x, 10.0 + 10.0 * 10.0 / (1e7 - 40.0), 1e-12);
  EXPECT_TRUE(clip({{-10, -10}, {-5, 60}, {200, 80}}).empty());
  // A point that is not a number breaks the line.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(clip({{10, 10}, {20, 20}, {nan, 5}, {30, 30}, {40, 40}}).size(), 2u);
  EXPECT_TRUE(clip({{10, 10}}).empty());
}

}  // namespace
}  // namespace zentrel::app
