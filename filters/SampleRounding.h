// How a mean of the filtered sequence becomes a 16-bit sample, for the step-by-step
// decimation and the sweep alike.
#pragma once

#include <cmath>
#include <cstdint>

namespace zentrel {

// Nearest integer, halves away from zero, the same bits with every C library:
// some round() implementations add 0.5 and truncate, which makes 1 of the largest
// double below 0.5. Here the fraction is split off exactly instead.
inline double RoundHalfAwayFromZero(double x) {
  constexpr double kWhole = 4503599627370496.0;  // 2^52: every double at least this large is whole
  if (!(std::fabs(x) < kWhole)) return x;        // whole already, infinite or NaN
  const auto whole = static_cast<double>(static_cast<std::int64_t>(x));  // truncated toward zero, exactly
  const double fraction = x - whole;                                      // exact as well
  if (fraction >= 0.5) return whole + 1.0;
  if (fraction <= -0.5) return whole - 1.0;
  return whole;
}

// Nearest integer, halves away from zero, saturated to 16 bits; NaN becomes 0.
inline std::int16_t ToSample(double mean) {
  if (std::isnan(mean)) return 0;
  const double r = RoundHalfAwayFromZero(mean);
  if (r >= 32767.0) return 32767;
  if (r <= -32768.0) return -32768;
  return static_cast<std::int16_t>(r);
}

}  // namespace zentrel
