// How a mean of the filtered sequence becomes a 16-bit sample, for the step-by-step
// decimation and the sweep alike.
#pragma once

#include <cmath>
#include <cstdint>

namespace zentrel {

// Nearest integer, halves away from zero, saturated to 16 bits; NaN becomes 0.
inline std::int16_t ToSample(double mean) {
  if (std::isnan(mean)) return 0;
  const double r = std::round(mean);
  if (r >= 32767.0) return 32767;
  if (r <= -32768.0) return -32768;
  return static_cast<std::int16_t>(r);
}

}  // namespace zentrel
