// Octant folding in integers and Taylor polynomials on [0, pi/4]: the terms up to
// x^17 (sine) and x^18 (cosine) leave a truncation error below 1e-19, far under an
// ulp, and every step is a correctly rounded + or * in a fixed order.
#include "filters/phase/TurnCosSin.h"

namespace zentrel {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// x in [0, pi/4].
CosSin FirstOctant(double x) {
  const double x2 = x * x;
  double s = 1.0 / 355687428096000.0;  // 1/17!
  s = s * x2 + -1.0 / 1307674368000.0;  // 1/15!
  s = s * x2 + 1.0 / 6227020800.0;
  s = s * x2 + -1.0 / 39916800.0;
  s = s * x2 + 1.0 / 362880.0;
  s = s * x2 + -1.0 / 5040.0;
  s = s * x2 + 1.0 / 120.0;
  s = s * x2 + -1.0 / 6.0;
  double c = 1.0 / 6402373705728000.0;  // 1/18!
  c = c * x2 + -1.0 / 20922789888000.0;  // 1/16!
  c = c * x2 + 1.0 / 87178291200.0;
  c = c * x2 + -1.0 / 479001600.0;
  c = c * x2 + 1.0 / 3628800.0;
  c = c * x2 + -1.0 / 40320.0;
  c = c * x2 + 1.0 / 720.0;
  c = c * x2 + -1.0 / 24.0;
  c = c * x2 + 0.5;
  CosSin out;
  out.sin = x + (x * x2) * s;
  out.cos = 1.0 - x2 * c;
  return out;
}

}  // namespace

CosSin CosSinOfTurn(std::uint64_t k, std::uint64_t n) {
  if (n == 0) return {};
  k %= n;
  // The angle in eighths of a turn: j / n of them, octant o, r / n into it.
  const std::uint64_t j = 8 * k;
  const std::uint64_t octant = j / n;
  const std::uint64_t r = j - octant * n;
  // Distance to the nearest multiple of a quarter turn, in units of 1 / (8 n) turn.
  const bool odd = (octant & 1) != 0;
  const std::uint64_t toQuarter = odd ? n - r : r;
  const std::uint64_t quarter = ((octant + (odd ? 1 : 0)) / 2) % 4;
  const double x = kTwoPi * (static_cast<double>(toQuarter) / static_cast<double>(8 * n));
  const CosSin near = FirstOctant(x);
  // The angle is quarter * pi/2 + phi, phi = x (even octant) or -x (odd).
  const double c = near.cos;
  const double s = odd ? -near.sin : near.sin;
  switch (quarter) {
    case 0: return {c, s};
    case 1: return {0.0 - s, c};  // 0.0 - s: no negative zero at a quarter turn
    case 2: return {-c, 0.0 - s};
    default: return {s, -c};
  }
}

}  // namespace zentrel
