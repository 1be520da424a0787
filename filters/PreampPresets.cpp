// The preset table and how a preset is written into the filter settings.
#include "filters/PreampPresets.h"

namespace zentrel {

namespace {

constexpr FilterType kNone = FilterType::None;
constexpr FilterType kButterworth = FilterType::Butterworth;
constexpr FilterType kBessel = FilterType::Bessel;

// The Vorin amplifier's 8 kHz lowpass is far above every slow rate, so it is not
// modelled. Preset 8 runs at 292 Hz although its label says 300.
constexpr std::array<PreampPreset, kPreampPresetCount> kPresets{{
    {"Torva Quell: 0.77 Hz 2 pole / 170 Hz 4 pole", kButterworth, 2, 0.77, kButterworth, 4, 170.0},
    {"Torva Quell: 0.77 Hz 2 pole / 300 Hz 4 pole", kButterworth, 2, 0.77, kButterworth, 4, 300.0},
    {"Torva Quell: 2.5 Hz 2 pole / 150 Hz 4 pole", kButterworth, 2, 2.5, kButterworth, 4, 150.0},
    {"Torva Quell: 0.4 Hz 1 pole / 240 Hz 1 pole", kButterworth, 1, 0.4, kButterworth, 1, 240.0},
    {"Torva Quell: 0.5 Hz 1 pole / 400 Hz 1 pole", kButterworth, 1, 0.5, kButterworth, 1, 400.0},
    {"Torva Quell: 1.5 Hz 1 pole / 400 Hz 1 pole", kButterworth, 1, 1.5, kButterworth, 1, 400.0},
    {"Torva Quell: 3.3 Hz 1 pole / 88 Hz 1 pole", kButterworth, 1, 3.3, kButterworth, 1, 88.0},
    {"Torva Quell: 3.3 Hz 1 pole / 150 Hz 1 pole", kButterworth, 1, 3.3, kButterworth, 1, 150.0},
    {"Torva Quell: 3.3 Hz 1 pole / 300 Hz 1 pole", kButterworth, 1, 3.3, kButterworth, 1, 292.0},
    {"Vorin Amp: 0.05 Hz 1 pole / 8 kHz 4 pole", kBessel, 1, 0.05, kNone, 0, 0.0},
    {"Vorin Amp: 0.5 Hz 1 pole / 8 kHz 4 pole", kBessel, 1, 0.5, kNone, 0, 0.0},
    {"Vorin Amp: 3 Hz 1 pole / 8 kHz 4 pole", kBessel, 1, 3.0, kNone, 0, 0.0},
}};

}  // namespace

const std::array<PreampPreset, kPreampPresetCount>& PreampPresets() { return kPresets; }

bool ApplyPreset(int position, FilterSettings& settings) {
  if (position < 0 || position >= kPreampPresetCount) {
    return false;
  }
  const PreampPreset& preset = kPresets[static_cast<std::size_t>(position)];
  settings.highpassType = preset.highpassType;
  settings.highpassPoles = preset.highpassPoles;
  settings.highpassFreq = preset.highpassFreq;
  settings.lowpassType = preset.lowpassType;
  if (preset.lowpassType != FilterType::None) {
    settings.lowpassPoles = preset.lowpassPoles;
    settings.lowpassFreq = preset.lowpassFreq;
  }
  return true;
}

}  // namespace zentrel
