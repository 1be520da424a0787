// The numerical model of the recording chain: preamplifier lowpass, separator
// lowpass, headstage coupling, breakout-board highpass and preamplifier highpass,
// designed at the oversampled rate and run over a channel in reverse time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "filters/BiquadCascade.h"
#include "filters/ChainStages.h"
#include "filters/FilterSettings.h"
#include "filters/FilterTypes.h"
#include "filters/MessageSink.h"

namespace zentrel {

class FilterIPP {
 public:
  FilterIPP() = default;
  virtual ~FilterIPP() = default;

  // Builds every stage from the settings. Returns 0, or -1 after handing the
  // user's message to messages. A failed call leaves the chain unusable.
  int Configure(const FilterSettings& settings, MessageSink& messages);

  // The stages present, in running order (preamplifier lowpass, separator lowpass,
  // headstage, breakout board, preamplifier highpass): the one place that says
  // which fields make a stage and in what order the stages run.
  ChainStages Stages() const;

  // a holds len oversampled values in forward time; b has room for len values.
  // Afterwards b holds the filtered sequence in forward time and a the same values
  // reversed. Every cascade starts from a zero history, so the result depends on
  // the input alone; the chain itself is not changed (channels may run in parallel).
  void ApplyReverse(double* a, double* b, std::int32_t len) const;

  // y[i] from x[i] through a one-pole lowpass or highpass with coefficient c,
  // starting from a zero history. Any other kind writes nothing.
  static void OnePole(const double* x, double* y, std::uint32_t len, double c, FilterKind kind);

  // Linear interpolation by factor: writes u[0] .. u[factor*(n-1)] from n samples.
  static void Oversample(const std::int16_t* x, double* u, std::int32_t factor, std::uint32_t n);

  // Averages each run of factor values of f into one sample, rounded to nearest
  // (halves away from zero) and saturated to 16 bits. The last output sample is
  // made from f[factor*(n-1)] alone, the last value the filter pass produced.
  // A NaN gives 0.
  static void Decimate(const double* f, std::int16_t* y, std::int32_t factor, std::uint32_t n);

  // The same two steps for values that are not 16-bit samples (data from other
  // formats): Oversample from doubles, and Decimate's means left unrounded. On
  // whole values within 16 bits they compute the same bits as the two above.
  static void OversampleValues(const double* x, double* u, std::int32_t factor, std::uint64_t n);
  static void DecimateMeans(const double* f, double* y, std::int32_t factor, std::uint64_t n);

  // The lowest corner of the highpass stages the settings put into the chain (the
  // preamplifier highpass, the headstage coupling, the breakout board), Hz; 0 when
  // none runs. It sets how long the chain's response to a step rings.
  static double LowestHighpassCornerHz(const FilterSettings& settings);

  // What the last successful Configure built; read by tests and the response view.
  std::int32_t SlowRate() const { return slowRate; }
  std::int32_t Oversampling() const { return oversampling; }

  // Fields as the configuration copies them from the settings.
  std::int32_t highpassType = 0;
  std::int32_t highpassPoles = 0;
  std::int32_t lowpassType = 0;
  std::int32_t lowpassPoles = 0;
  bool separatorEnabled = false;
  std::int32_t separatorType = 0;
  std::int32_t separatorPoles = 0;
  std::int32_t slowRate = 0;
  std::int32_t oversampling = 0;
  std::int32_t headstageCoupling = 0;
  bool breakoutBoard = false;
  std::optional<BiquadCascade> lowpassCascade;
  std::optional<BiquadCascade> separatorCascade;
  std::optional<BiquadCascade> highpassCascade;
  double lowpassCoef = 0.0;
  double separatorCoef = 0.0;
  double highpassCoef = 0.0;
  double boardCoef = 0.0;
  double headstageCoef = 0.0;
};

}  // namespace zentrel
