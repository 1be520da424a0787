// Timing a chain of dependent multiplications and additions that stays among
// ordinary numbers, and the same chain among subnormal ones.
#include "filters/sweep/SubnormalSpeed.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zentrel {
namespace {

// 0: not known yet, 1: fast, 2: slow.
std::atomic<int> known{0};

// Seconds for steps of x = x / 2 + start, which settles at 2 start and stays at
// its magnitude; start and the result pass through volatile, so that the chain is
// computed as written.
double ChainSeconds(double start) {
  volatile double seed = start;
  const double s = seed;
  double x = s;
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 4096; ++i) x = x * 0.5 + s;
  const auto end = std::chrono::steady_clock::now();
  volatile double sink = x;
  (void)sink;
  return std::chrono::duration<double>(end - begin).count();
}

bool Measure() {
  double ordinary = 1.0;
  double subnormal = 1.0;
  // The best of a few tries each: a busy moment only makes one of them slower.
  for (int i = 0; i < 5; ++i) {
    ordinary = std::min(ordinary, ChainSeconds(0x1p-900));
    subnormal = std::min(subnormal, ChainSeconds(0x1p-1060));
  }
  return subnormal <= 3.0 * ordinary;
}

}  // namespace

bool SubnormalsAreFast() {
  int state = known.load(std::memory_order_relaxed);
  if (state == 0) {
    state = Measure() ? 1 : 2;
    int expected = 0;
    // A concurrent first use may have measured too; the first answer stands.
    if (!known.compare_exchange_strong(expected, state)) state = expected;
  }
  return state == 1;
}

}  // namespace zentrel
