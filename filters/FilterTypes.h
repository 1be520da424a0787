// Codes shared by the filter model, the settings panel and the command line.
#pragma once

#include <cstdint>

namespace zentrel {

enum class FilterType : std::int32_t { None = 0, Butterworth = 1, Bessel = 2, Elliptic = 3 };

enum class FilterKind : std::int32_t { Lowpass = 1, Highpass = 2 };

enum class HeadstageCoupling : std::int32_t { DC = 1, StandardAC = 2, VlsiAC = 3 };

// 2 pi as every formula of the filter model uses it.
inline constexpr double kTwoPi = 6.283185307179586;

}  // namespace zentrel
