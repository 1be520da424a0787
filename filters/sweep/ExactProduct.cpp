// Integer multiplication of the two significands, then one rounding to the grid of
// the result's binade (2^-1074 for subnormal results), ties to even.
#include "filters/sweep/ExactProduct.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace zentrel {
namespace {

// 128-bit products of two 53-bit significands (a GCC and Clang extension).
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kFractionBits = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;

// |v| = significand x 2^exponent with an integer significand below 2^53.
void Split(double v, std::uint64_t& significand, int& exponent) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const auto field = static_cast<int>((bits >> 52) & 0x7ff);
  significand = bits & kFractionBits;
  if (field == 0) {
    exponent = -1074;
  } else {
    significand |= kHiddenBit;
    exponent = field - 1075;
  }
}

int BitLength(Wide v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

}  // namespace

double ExactProduct(double a, double y) {
  const std::uint64_t sign =
      (std::bit_cast<std::uint64_t>(a) ^ std::bit_cast<std::uint64_t>(y)) & (std::uint64_t{1} << 63);
  std::uint64_t ma = 0;
  std::uint64_t my = 0;
  int ea = 0;
  int ey = 0;
  Split(a, ma, ea);
  Split(y, my, ey);
  if (ma == 0 || my == 0) return std::bit_cast<double>(sign);

  // The exact product is p x 2^e.
  const Wide p = static_cast<Wide>(ma) * my;
  const int e = ea + ey;
  const int length = BitLength(p);
  // Exponent of the result's last place: 53 significant bits, but never below 2^-1074.
  int ulp = e + length - 53;
  if (ulp < -1074) ulp = -1074;
  const int shift = ulp - e;

  Wide q = 0;
  if (shift <= 0) {
    q = p << -shift;
  } else if (shift <= length) {
    q = p >> shift;
    const Wide rest = p - (q << shift);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  // shift > length: the product is below half of 2^-1074 and rounds to zero.

  auto significand = static_cast<std::uint64_t>(q);
  if (significand == (kHiddenBit << 1)) {  // rounded up into the next binade
    significand = kHiddenBit;
    ++ulp;
  }
  if (significand < kHiddenBit) return std::bit_cast<double>(sign | significand);  // subnormal or 0
  const auto field = static_cast<std::uint64_t>(ulp + 1075);
  return std::bit_cast<double>(sign | (field << 52) | (significand - kHiddenBit));
}

double SubnormalProductLimit(double a) {
  if (!std::isfinite(a)) return 0.0;
  const double smallestNormal = 0x1p-1022;
  // Twice the bound, so that the rounding of the division cannot matter.
  const double forResult = std::fabs(a) >= 1.0 ? smallestNormal : smallestNormal / std::fabs(a);
  return 2.0 * (forResult > smallestNormal ? forResult : smallestNormal);
}

}  // namespace zentrel
