// The fourteen parameters of the recording-chain model, in the order the chain
// configuration receives them. The settings panel (or the command line) fills the
// first twelve; the conversion fills the slow rate and the oversampling factor.
// The initial values are the ones every start of the program begins with (the
// first preset, separator off, DC coupling, no breakout board): the window, the
// command line and the tests take them from here.
#pragma once

#include <cstdint>

#include "filters/AlignmentMethod.h"
#include "filters/FilterTypes.h"

namespace zentrel {

struct FilterSettings {
  FilterType highpassType = FilterType::Butterworth;
  std::int32_t highpassPoles = 2;
  double highpassFreq = 0.77;
  FilterType lowpassType = FilterType::Butterworth;
  std::int32_t lowpassPoles = 4;
  double lowpassFreq = 170.0;
  bool separatorEnabled = false;
  FilterType separatorType = FilterType::Bessel;
  std::int32_t separatorPoles = 4;
  double separatorFreq = 200.0;
  HeadstageCoupling headstageCoupling = HeadstageCoupling::DC;
  bool breakoutBoard = false;
  std::int32_t slowRate = 0;
  std::int32_t oversampling = 0;
  // Not a parameter of the chain: how the alignment uses it. The chain's
  // configuration never reads it.
  AlignmentMethod method = AlignmentMethod::Reverse;

  bool operator==(const FilterSettings&) const = default;
};

}  // namespace zentrel
