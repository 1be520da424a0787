// The twelve predefined preamplifier configurations, shared by the desktop window's
// preset list and the command line's --preset.
#pragma once

#include <array>
#include <cstdint>

#include "filters/FilterSettings.h"
#include "filters/FilterTypes.h"

namespace zentrel {

struct PreampPreset {
  const char* label;
  FilterType highpassType;
  std::int32_t highpassPoles;
  double highpassFreq;
  // None for the amplifiers whose lowpass lies far above the slow rates: then the
  // lowpass poles and frequency below are not used and the settings keep theirs.
  FilterType lowpassType;
  std::int32_t lowpassPoles;
  double lowpassFreq;
};

inline constexpr int kPreampPresetCount = 12;

// The presets in list order.
const std::array<PreampPreset, kPreampPresetCount>& PreampPresets();

// Writes the preset at position (0..11) into settings: the highpass type, poles and
// frequency, and the lowpass ones, or for a preset without lowpass only its type
// None. Any other position changes nothing and returns false.
bool ApplyPreset(int position, FilterSettings& settings);

}  // namespace zentrel
