// What the Filter Response window plots: the slow rate it is drawn for, the sweep
// of the chain's and the net gain and delay, the delay table and the axis ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ResponsePlot.h"
#include "filters/ChainResponse.h"
#include "filters/PreampPresets.h"

namespace zentrel::app {
namespace {

// Checks the numbers behind the response plots: the slow rate picked from a set of headers, the
// frequency sweep, the table and the axis ranges. PlotRateFor turns headers into a PlotRate, and
// MakeResponsePlot turns settings and that rate into curves, table and axes; the tests of the plot
// fill the PlotRate directly to choose the rate. Expected gains and delays come from a
// ChainResponse built from the same settings and rate, so these tests show that the plot agrees
// with the chain, not that the chain's own figures are right.
HeaderSet HeadersWithRates(const std::vector<std::int32_t>& rates) {
  HeaderSet headers;
  std::int32_t channel = 0;
  for (std::int32_t rate : rates) {
    SlowChannelHeader header;
    header.setChannel(channel++);
    header.setFreq(rate);
    headers.slowHeaders.push_back(header);
  }
  headers.fileHeader.setSlowChannelCount(static_cast<std::int32_t>(rates.size()));
  return headers;
}

// The preset is applied over default settings, so whatever ApplyPreset does not write keeps its
// default.
FilterSettings PresetSettings(int position) {
  FilterSettings settings;
  ApplyPreset(position, settings);
  return settings;
}

TEST(PlotRate, ComesFromTheFirstSlowChannelOfOneTo2000HzOrFallsBackTo1000) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> rates;
    std::int32_t rate;
    bool fromFile;
    std::string note;
  };
  // File order decides, not size: in {5000, 0, -3, 500, 1000} the first value is above 2000, the
  // next two are below 1, and 500 wins although 1000 follows. The pair {2001, 2000} shows that the
  // upper limit itself is accepted.
  const Case cases[] = {
      {"first usable", {1000, 500}, 1000, true, "Slow rate of the loaded file: 1000 Hz"},
      {"too fast and unused skipped", {5000, 0, -3, 500, 1000}, 500, true, "Slow rate of the loaded file: 500 Hz"},
      {"lowest", {1}, 1, true, "Slow rate of the loaded file: 1 Hz"},
      {"highest", {2001, 2000}, 2000, true, "Slow rate of the loaded file: 2000 Hz"},
      {"none usable", {5000, 0}, 1000, false,
       "No slow channel of 1 to 2000 Hz in the loaded file: shown for a slow rate of 1000 Hz"},
      {"no slow channels", {}, 1000, false,
       "No slow channel of 1 to 2000 Hz in the loaded file: shown for a slow rate of 1000 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeaderSet headers = HeadersWithRates(c.rates);
    const PlotRate rate = PlotRateFor(&headers);
    EXPECT_EQ(rate.slowRate, c.rate);
    EXPECT_EQ(rate.fromFile, c.fromFile);
    EXPECT_EQ(rate.note, c.note);
  }
  // Null means that no file is loaded. The rate is the same 1000 Hz as for a file without a usable
  // channel, so only the note tells the two apart.
  const PlotRate none = PlotRateFor(nullptr);
  EXPECT_EQ(none.slowRate, 1000);
  EXPECT_FALSE(none.fromFile);
  EXPECT_EQ(none.note, "No file loaded: shown for a slow rate of 1000 Hz");
}

// Every series point is the chain's response at its frequency; the sweep is
// logarithmic from 0.1 Hz to half the rate; the net delay is zero and the net gain
// twice the chain's in dB.
TEST(ResponsePlot, SeriesAreTheChainsResponseOverALogSweepToHalfTheRate) {
  struct Case {
    const char* name;
    FilterSettings settings;
    std::int32_t rate;
    int points;
  };
  // Switches on the separator, the headstage coupling and the breakout board on top of a preset,
  // so the comparison also covers the optional stages.
  FilterSettings full = PresetSettings(9);
  full.separatorEnabled = true;
  full.separatorType = FilterType::Elliptic;
  full.separatorPoles = 6;
  full.separatorFreq = 150.0;
  full.headstageCoupling = HeadstageCoupling::StandardAC;
  full.breakoutBoard = true;
  const Case cases[] = {
      {"first preset", PresetSettings(0), 1000, 400},
      {"one-pole preset at 500 Hz", PresetSettings(6), 500, 50},
      {"Vorin with separator, headstage and board at 2000 Hz", full, 2000, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlotRate rate;
    rate.slowRate = c.rate;
    rate.note = "note";
    const ResponsePlot plot = MakeResponsePlot(c.settings, rate, c.points);
    ASSERT_TRUE(plot.error.empty()) << plot.error;
    EXPECT_EQ(plot.slowRate, c.rate);
    EXPECT_EQ(plot.note, "note");
    EXPECT_EQ(plot.fromHz, 0.1);
    EXPECT_EQ(plot.toHz, c.rate / 2.0);

    // The reference is built separately with the plot's settings and rate; any other rate would
    // give a different model to compare with.
    ChainResponse response;
    std::string error;
    ASSERT_TRUE(response.Build(c.settings, c.rate, error)) << error;
    ASSERT_EQ(plot.chainGain.size(), static_cast<std::size_t>(c.points));
    ASSERT_EQ(plot.netGain.size(), plot.chainGain.size());
    ASSERT_EQ(plot.chainDelay.size(), plot.chainGain.size());
    ASSERT_EQ(plot.netDelay.size(), plot.chainGain.size());
    EXPECT_DOUBLE_EQ(plot.chainGain.front().x, 0.1);
    EXPECT_DOUBLE_EQ(plot.chainGain.back().x, c.rate / 2.0);
    // N points span N - 1 equal ratios. For 500 Hz and 50 points the sweep runs from 0.1 to 250
    // Hz, a factor of 2500, so each step multiplies by 2500^(1/49), about 1.173.
    const double ratio = std::pow(c.rate / 2.0 / 0.1, 1.0 / (c.points - 1));
    for (std::size_t i = 0; i < plot.chainGain.size(); ++i) {
      const double f = plot.chainGain[i].x;
      if (i > 0) {
        EXPECT_NEAR(f / plot.chainGain[i - 1].x, ratio, 1e-9 * ratio) << i;
      }
      // Evaluated at the plot's own frequency, so rounding in the sweep cannot show up as a
      // difference in gain or delay.
      const ChainPoint point = response.At(f);
      EXPECT_DOUBLE_EQ(plot.chainGain[i].y, point.gainDb) << f;
      EXPECT_DOUBLE_EQ(plot.netGain[i].y, 2.0 * point.gainDb) << f;
      EXPECT_EQ(plot.chainDelay[i], (PlotPoint{f, point.groupDelayMs}));
      EXPECT_EQ(plot.netDelay[i], (PlotPoint{f, 0.0}));
    }
  }
}

TEST(ResponsePlot, TableHoldsTheHardwaresGainAndDelayBelowHalfTheRate) {
  struct Case {
    std::int32_t rate;
    std::vector<double> frequencies;
  };
  // The limit is strict: at 200 Hz half the rate is 100, which drops 150 but keeps 80; at 1000 Hz
  // it is 500 and all six rows stay.
  const Case cases[] = {
      {1000, {1, 4, 8, 30, 80, 150}},
      {200, {1, 4, 8, 30, 80}},
      {16, {1, 4}},  // 8 Hz is half the rate, not below it
  };
  FilterSettings settings = PresetSettings(6);  // 3.3 Hz / 88 Hz
  // The preset's 88 Hz corner would be too high for the 16 Hz case; 7 Hz lets one set of settings
  // serve all three rates.
  settings.lowpassFreq = 7.0;                   // builds at 16 Hz too
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    PlotRate rate;
    rate.slowRate = c.rate;
    const ResponsePlot plot = MakeResponsePlot(settings, rate);
    ASSERT_TRUE(plot.error.empty()) << plot.error;
    ChainResponse response;
    std::string error;
    ASSERT_TRUE(response.Build(settings, c.rate, error)) << error;
    ASSERT_EQ(plot.table.size(), c.frequencies.size());
    for (std::size_t i = 0; i < plot.table.size(); ++i) {
      const DelayRow& row = plot.table[i];
      const double f = c.frequencies[i];
      EXPECT_EQ(std::stod(row.hz), f);
      const ChainPoint point = response.At(f);
      // The cells are text rounded to three decimals, so they may differ from the exact value by
      // half of 0.001.
      EXPECT_NEAR(std::stod(row.gainDb), point.gainDb, 0.0005) << row.gainDb;
      EXPECT_NEAR(std::stod(row.delayMs), point.groupDelayMs, 0.0005) << row.delayMs;
      // Three decimals, a decimal point whatever the locale.
      EXPECT_EQ(row.delayMs.size() - row.delayMs.find('.'), 4u) << row.delayMs;
    }
  }
}

TEST(ResponsePlot, SettingsThatCannotBeBuiltAtTheRateGiveTheChainsMessageAndNoPlot) {
  FilterSettings settings = PresetSettings(0);  // lowpass at 170 Hz
  PlotRate rate;
  // The model runs at twice the slow rate here, 340 Hz, and half of that equals the 170 Hz corner.
  // Equality is already refused, not just a corner above the limit.
  rate.slowRate = 170;                          // the corner at half the model rate
  const ResponsePlot plot = MakeResponsePlot(settings, rate);
  EXPECT_EQ(plot.error,
            "There was an error in the preamp lowpass filter definition - please check values and retry.");
  EXPECT_TRUE(plot.chainGain.empty());
  EXPECT_TRUE(plot.netGain.empty());
  EXPECT_TRUE(plot.chainDelay.empty());
  EXPECT_TRUE(plot.netDelay.empty());
  EXPECT_TRUE(plot.table.empty());
  // The rate is filled in even when the build fails, while the curves and the table stay empty.
  EXPECT_EQ(plot.slowRate, 170);
}

TEST(ResponsePlot, AxesHoldTheCurvesDownToTheGainFloor) {
  PlotRate rate;
  const ResponsePlot plot = MakeResponsePlot(PresetSettings(0), rate);
  EXPECT_EQ(plot.gainAxis.low, kLowestPlotGainDb);  // the net gain falls far below it
  EXPECT_GT(plot.gainAxis.high, 0.0);
  // Starting both extremes at zero makes the checks below also require that the axis includes
  // zero.
  double lowestDelay = 0.0;
  double highestDelay = 0.0;
  for (const PlotPoint& p : plot.chainDelay) {
    lowestDelay = std::min(lowestDelay, p.y);
    highestDelay = std::max(highestDelay, p.y);
  }
  EXPECT_LE(plot.delayAxis.low, lowestDelay);
  EXPECT_GE(plot.delayAxis.high, highestDelay);
  // Keeps the axis from being far too tall for the curve. The strict comparison needs a positive
  // delay somewhere in the sweep.
  EXPECT_LT(plot.delayAxis.high, 2.0 * highestDelay);

  // Nothing but the board's gentle highpass stays well above the floor.
  FilterSettings gentle;
  gentle.highpassType = FilterType::None;
  gentle.lowpassType = FilterType::None;
  gentle.breakoutBoard = true;
  const ResponsePlot board = MakeResponsePlot(gentle, rate);
  EXPECT_GT(board.gainAxis.low, kLowestPlotGainDb);
  // The net curve is the one to check: its dB values are twice the chain's, so where the chain
  // attenuates, the net gain lies lower.
  for (const PlotPoint& p : board.netGain) {
    EXPECT_GE(p.y, board.gainAxis.low);
  }
}

TEST(ResponsePlot, RoundedRangesEndOnRoundStepsAndIncludeZero) {
  struct Case {
    std::vector<double> values;
    double low, high, step;
  };
  // Zero joins the values before the span is taken, then both ends move outward to a multiple of
  // the step: 250 to 310 counts as 0 to 310 and ends at 400, and -3 to 12 becomes -5 to 15. No
  // points, or only zeros, give -1 to 1 instead of an axis without height.
  const Case cases[] = {
      {{1.2, 7.9}, 0.0, 8.0, 2.0},          // span 7.9: step 2
      {{-3.0, 12.0}, -5.0, 15.0, 5.0},      // span 15: step 5
      {{250.0, 310.0}, 0.0, 400.0, 100.0},  // span 310: step 100
      {{-0.027, -0.01}, -0.03, 0.0, 0.01},  // span 0.027: step 0.01
      {{0.0, 0.0}, -1.0, 1.0, 1.0},
      {{}, -1.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    std::vector<PlotPoint> points;
    for (double v : c.values) {
      // The x value is the same for every point, as only y affects the range.
      points.push_back({1.0, v});
    }
    const AxisRange range = RoundedRange(points);
    // Multiples of a step such as 0.01 are not exact in binary, hence a tiny tolerance instead of
    // equality.
    EXPECT_NEAR(range.low, c.low, 1e-12) << ::testing::PrintToString(c.values);
    EXPECT_NEAR(range.high, c.high, 1e-12) << ::testing::PrintToString(c.values);
    EXPECT_NEAR(range.step, c.step, 1e-12) << ::testing::PrintToString(c.values);
  }
  // Gains: labelled every 20 dB down to the floor.
  PlotRate rate;
  FilterSettings settings;
  const ResponsePlot plot = MakeResponsePlot(settings, rate);
  EXPECT_EQ(plot.gainAxis.step, 20.0);
}

}  // namespace
}  // namespace zentrel::app
