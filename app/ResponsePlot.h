// What the Filter Response window draws: the slow rate it is drawn for, the
// recording chain's gain and group delay and the net result after alignment over
// a logarithmic sweep, the axis ranges, and the table of delays for methods sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/HeaderSet.h"
#include "filters/FilterSettings.h"

namespace zentrel::app {

// Drawn for this rate while no file (or no usable slow channel) is loaded.
inline constexpr std::int32_t kFallbackPlotRate = 1000;
// The sweep runs from here to half the slow rate.
inline constexpr double kLowestPlotFrequency = 0.1;
inline constexpr int kPlotPoints = 400;
// The gain axis reaches down to here at most; what lies below is cut off.
inline constexpr double kLowestPlotGainDb = -60.0;

struct PlotRate {
  std::int32_t slowRate = kFallbackPlotRate;
  bool fromFile = false;
  std::string note;  // says where the rate comes from
};

// The rate of the loaded file: its first slow channel rate within 1..2000 Hz, the
// rate a conversion checks the others against. headers is null while no file is
// loaded; the fallback rate then, and for a file without such a channel.
PlotRate PlotRateFor(const HeaderSet* headers);

struct PlotPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const PlotPoint&) const = default;
};

struct AxisRange {
  double low = 0.0;
  double high = 0.0;
  double step = 0.0;  // between labelled ticks, which fall on its multiples; 0: any
};

// One line of the delay table, as the command line's --response prints it.
struct DelayRow {
  std::string hz;
  std::string gainDb;
  std::string delayMs;
  bool operator==(const DelayRow&) const = default;
};

struct ResponsePlot {
  std::int32_t slowRate = 0;
  std::string note;
  // The chain's message when the settings cannot be built at this rate; there
  // are no series and no table then.
  std::string error;
  double fromHz = kLowestPlotFrequency;
  double toHz = 0.0;
  // x in Hz, gains in dB, delays in ms, straight from the chain's response;
  // frequencies where a value is not a finite number are left out.
  std::vector<PlotPoint> chainGain;
  std::vector<PlotPoint> netGain;
  std::vector<PlotPoint> chainDelay;
  std::vector<PlotPoint> netDelay;
  AxisRange gainAxis;
  AxisRange delayAxis;
  std::vector<DelayRow> table;
};

// The response of the chain the settings describe, at the rate.
ResponsePlot MakeResponsePlot(const FilterSettings& settings, const PlotRate& rate, int points = kPlotPoints);

// A round step (1, 2 or 5 times a power of ten) that divides span into about five
// parts; 0 for a span that is not a finite number above 0.
double TickStep(double span);

// low..high widened to multiples of its tick step; [-1, 1] when high is not above low.
AxisRange RoundOut(double low, double high);

// A range around the values that starts and ends on round steps and includes
// zero; [-1, 1] for no values.
AxisRange RoundedRange(const std::vector<PlotPoint>& points);

}  // namespace zentrel::app
