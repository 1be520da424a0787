// Values in the step after a zero gap whose states were not followed to the bit:
// either known exactly or known only to lie within a bound. Bounds are in units
// of 2^-1074, so that they stay ordinary doubles. Every operation is off by at
// most half a unit plus 2^-53 of its result, which makes each stage a linear
// recurrence plus bounded errors.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "filters/sweep/GuardedArithmetic.h"

namespace zentrel::bounded {

inline constexpr std::uint64_t kMagnitude = ~(std::uint64_t{1} << 63);
// No bound above 2^-120 is kept: the values that follow a gap, far larger, cannot
// see anything below it.
inline constexpr double kCeiling = 0x1p954;
// The relative part of a rounding.
inline constexpr double kEps = 0x1p-53;

// |v| in units; -1 when v is not finite.
inline double Units(double v) {
  const std::uint64_t m = std::bit_cast<std::uint64_t>(v) & kMagnitude;
  const auto field = static_cast<int>(m >> 52);
  if (field == 0x7ff) return -1.0;
  const std::uint64_t fraction = m & ((std::uint64_t{1} << 52) - 1);
  if (field == 0) return static_cast<double>(fraction);
  return std::ldexp(static_cast<double>(fraction | (std::uint64_t{1} << 52)), field - 1);
}

// Rounded-up bounds: a relative margin far above the rounding of these few
// operations, plus one unit.
inline double Up(double b) { return b * (1.0 + 1e-9) + 1.0; }

}  // namespace zentrel::bounded

namespace zentrel {

// A value as a number type for the stage arithmetic: exactly v (unknown == 0), or
// some double of at most `unknown` units (then v is 0). bad: nothing useful is
// known (a bound grew too large or a value is not finite); it spreads to every
// result computed from the value.
struct Bounded {
  double v = 0.0;
  double unknown = 0.0;
  bool bad = false;
};

inline Bounded Unknown(double units) {
  if (!(units <= bounded::kCeiling)) return {0.0, 0.0, true};
  return {0.0, units, false};
}

inline Bounded operator+(Bounded p, Bounded q) {
  if (p.bad || q.bad) return {0.0, 0.0, true};
  if (p.unknown == 0.0 && q.unknown == 0.0) return {p.v + q.v, 0.0};
  if (p.unknown > 0.0 && q.unknown > 0.0) return Unknown(bounded::Up(p.unknown + q.unknown));
  const Bounded& k = p.unknown == 0.0 ? p : q;
  const Bounded& u = p.unknown == 0.0 ? q : p;
  if (k.v == 0.0) return u;
  const double units = bounded::Units(k.v);
  if (units < 0.0) return {0.0, 0.0, true};
  // k + u rounds to k when |u| is below a quarter of k's last place (a quarter:
  // below a power of two the places halve); else only its size is known.
  const int e = std::ilogb(k.v);
  if (e >= -1022 && u.unknown < std::ldexp(1.0, e + 1020)) return k;
  return Unknown(bounded::Up(units + u.unknown));
}

inline Bounded operator-(Bounded p, Bounded q) { return p + (q.unknown == 0.0 ? Bounded{-q.v, 0.0, q.bad} : q); }

inline Bounded operator*(const GuardedCoef& c, Bounded p) {
  if (p.bad) return p;
  if (p.unknown == 0.0) return {GuardedProduct{c, p.v}.Value(), 0.0};
  return Unknown(bounded::Up(std::fabs(c.a) * p.unknown + 0.5));
}
inline Bounded operator*(Bounded p, const GuardedCoef& c) { return c * p; }

inline bool Exact(const Bounded& b) { return !b.bad && b.unknown == 0.0; }

}  // namespace zentrel
