// Sweeps the chain's response for the Filter Response window.
#include "app/ResponsePlot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "convert/SlowRateRules.h"
#include "filters/ChainResponse.h"

namespace zentrel::app {

namespace {


// Turns filter settings into the curves, axes and table that the window shows. PlotRateFor picks
// the slow rate, and MakeResponsePlot builds the chain for it, sweeps up to half that rate and
// sorts the points into gain and delay curves. The axis helpers then derive round limits from the
// finished curves, and the table is read back from its text form.
std::string RateText(std::int32_t rate) { return std::to_string(rate) + " Hz"; }

// The lines of FormatDelayTable after its heading, split into their three columns,
// so that the window shows exactly the numbers the command line prints.
std::vector<DelayRow> TableRows(const std::vector<ChainPoint>& points) {
  std::vector<DelayRow> rows;
  std::istringstream lines(FormatDelayTable(points));
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    DelayRow row;
    // A line counts only if all three cells can be read, so blank lines add no row.
    if (cells >> row.hz >> row.gainDb >> row.delayMs) {
      rows.push_back(row);
    }
  }
  return rows;
}

// Both extremes start at 0, so the 0 dB line is always in range. A lowest gain of -37.2 gives -40,
// and a highest of 6 gives 5 * 2 + 5 = 15, which leaves room above the curve.
AxisRange GainRange(const std::vector<PlotPoint>& chain, const std::vector<PlotPoint>& net) {
  double low = 0.0;
  double high = 0.0;
  for (const auto* series : {&chain, &net}) {
    for (const PlotPoint& p : *series) {
      low = std::min(low, p.y);
      high = std::max(high, p.y);
    }
  }
  AxisRange range;
  range.low = std::clamp(10.0 * std::floor(low / 10.0), kLowestPlotGainDb, -10.0);
  range.high = 5.0 * std::ceil(high / 5.0) + 5.0;
  range.step = TickStep(range.high - range.low);
  return range;
}

}  // namespace

PlotRate PlotRateFor(const HeaderSet* headers) {
  PlotRate rate;
  if (headers == nullptr) {
    rate.note = "No file loaded: shown for a slow rate of " + RateText(kFallbackPlotRate);
    return rate;
  }
  // The first slow channel with an aligned rate decides, even if later ones have other rates.
  for (const SlowChannelHeader& header : headers->slowHeaders) {
    const std::int32_t freq = header.freq();
    if (IsAlignedRate(freq)) {
      rate.slowRate = freq;
      rate.fromFile = true;
      rate.note = "Slow rate of the loaded file: " + RateText(freq);
      return rate;
    }
  }
  rate.note = "No slow channel of " + std::to_string(kLowestAlignedRate) + " to " +
              std::to_string(kHighestAlignedRate) + " Hz in the loaded file: shown for a slow rate of " +
              RateText(kFallbackPlotRate);
  return rate;
}

double TickStep(double span) {
  if (!std::isfinite(span) || span <= 0.0) {
    return 0.0;
  }
  const double rough = span / 5.0;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) {
      return factor * power;
    }
  }
  return 10.0 * power;
}

AxisRange RoundOut(double low, double high) {
  const double step = TickStep(high - low);
  // A flat or non-finite range has no step, so a fixed axis avoids the division by zero below.
  if (step == 0.0) {
    return {-1.0, 1.0, 1.0};
  }
  // From -3 to 9 the step is 5, and the axis runs from -5 to 10.
  return {step * std::floor(low / step), step * std::ceil(high / step), step};
}

AxisRange RoundedRange(const std::vector<PlotPoint>& points) {
  double low = 0.0;
  double high = 0.0;
  for (const PlotPoint& p : points) {
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  return RoundOut(low, high);
}

ResponsePlot MakeResponsePlot(const FilterSettings& settings, const PlotRate& rate, int points) {
  ResponsePlot plot;
  plot.slowRate = rate.slowRate;
  plot.note = rate.note;
  plot.toHz = static_cast<double>(rate.slowRate) / 2.0;
  ChainResponse response;
  // On failure the plot goes back with its rate, note and error but without curves.
  if (!response.Build(settings, rate.slowRate, plot.error)) {
    return plot;
  }
  plot.error.clear();
  for (const ChainPoint& point : response.Sweep(plot.fromHz, plot.toHz, points)) {
    const double f = point.frequencyHz;
    // Gain and delay are tested separately, since a frequency can lack one and still have the
    // other. The two gain curves stay equally long, as do the two delay curves.
    if (std::isfinite(point.gainDb)) {
      plot.chainGain.push_back({f, point.gainDb});
      plot.netGain.push_back({f, response.NetGainDb(f)});
    }
    if (std::isfinite(point.groupDelayMs)) {
      plot.chainDelay.push_back({f, point.groupDelayMs});
      plot.netDelay.push_back({f, 0.0});  // the reverse pass cancels the phase
    }
  }
  plot.gainAxis = GainRange(plot.chainGain, plot.netGain);
  plot.delayAxis = RoundedRange(plot.chainDelay);
  plot.table = TableRows(DelayTable(response));
  return plot;
}

}  // namespace zentrel::app
