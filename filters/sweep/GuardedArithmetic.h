// Doubles whose products near underflow are computed in integers (ExactProduct),
// as a number type for the stage arithmetic: the same bits as plain doubles, at
// ordinary speed while a zero gap's states decay towards subnormal numbers. A
// product that cannot change the value it is added to is not computed at all.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "filters/sweep/ExactProduct.h"

namespace zentrel {

struct Guarded {
  double v = 0.0;
};

// A coefficient with the magnitude below which a product with it may meet
// subnormal numbers (SubnormalProductLimit).
struct GuardedCoef {
  double a = 0.0;
  double limit = 0.0;
};

namespace guarded {

// floor(log2 |v|) for finite v other than zero, subnormal numbers included.
inline int Exponent(double v) {
  const std::uint64_t m = std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t{1} << 63);
  const auto field = static_cast<int>(m >> 52);
  if (field == 0) return 63 - std::countl_zero(m) - 1074;
  return field - 1023;
}

// Whether a x y (rounded) stays below a quarter of k's last place, so that adding
// it to k gives k, as adding zero would. |a| < 2^(ea+1) and |y| < 2^(ey+1).
inline bool Vanishes(double a, double y, double k) {
  if (k == 0.0 || !std::isfinite(k) || a == 0.0) return false;
  return Exponent(a) + Exponent(y) + 56 < Exponent(k);
}

}  // namespace guarded

// a x y, not yet rounded into a double: what it is added to decides whether it
// needs computing.
struct GuardedProduct {
  GuardedCoef c;
  double y = 0.0;

  bool Small() const { return std::fabs(y) < c.limit && y != 0.0; }
  double Value() const { return Small() ? ExactProduct(c.a, y) : c.a * y; }
  operator Guarded() const { return {Value()}; }
};

inline GuardedProduct operator*(const GuardedCoef& c, Guarded y) { return {c, y.v}; }
inline GuardedProduct operator*(Guarded y, const GuardedCoef& c) { return {c, y.v}; }

inline Guarded operator+(Guarded p, Guarded q) { return {p.v + q.v}; }
inline Guarded operator-(Guarded p, Guarded q) { return {p.v - q.v}; }

// fl(fl(a y) + k) and fl(fl(a y) - k).
inline Guarded operator+(const GuardedProduct& p, Guarded k) {
  if (p.Small()) return {guarded::Vanishes(p.c.a, p.y, k.v) ? k.v : ExactProduct(p.c.a, p.y) + k.v};
  return {p.c.a * p.y + k.v};
}
inline Guarded operator-(const GuardedProduct& p, Guarded k) {
  if (p.Small()) return {guarded::Vanishes(p.c.a, p.y, k.v) ? -k.v : ExactProduct(p.c.a, p.y) - k.v};
  return {p.c.a * p.y - k.v};
}
inline Guarded operator-(const GuardedProduct& p, const GuardedProduct& q) { return p - Guarded(q); }

}  // namespace zentrel
