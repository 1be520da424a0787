// The kernel's check of a fading lane's watched stage: an output below the lane's
// floor in magnitude, or a NaN, must clear the lane's mark, exactly as comparing
// each output in floating point would; the check compares the magnitudes' bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filters/sweep/SweepKernel.h"

namespace zentrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

struct WatchCase {
  std::string name;
  double floor;
  std::vector<double> outputs;  // the lane's outputs over the stretch, both of each pair
};

std::vector<WatchCase> Cases() {
  const double f = 0x1.8p-1000;
  return {
      {"all above", f, {1.0, -2.0, 1e300, -f * 4}},
      {"exactly the floor", f, {f, -f, f}},
      {"just below the floor", f, {1.0, std::nextafter(f, 0.0), 1.0}},
      {"a negative output below it", f, {-f / 2}},
      {"zero below a positive floor", f, {1.0, 0.0}},
      {"negative zero", f, {-0.0, 1.0}},
      {"a NaN", f, {1.0, kNaN}},
      {"a negative NaN", f, {-kNaN}},
      {"infinities", f, {kInf, -kInf}},
      {"subnormal outputs above a subnormal floor", 4 * kTiny, {5 * kTiny, -4 * kTiny}},
      {"a subnormal output below a subnormal floor", 4 * kTiny, {5 * kTiny, 3 * kTiny}},
      {"a subnormal output below an ordinary floor", f, {kTiny * 7}},
      {"floor 0: zeros and subnormals held", 0.0, {0.0, -0.0, kTiny, -kTiny}},
      {"floor 0: a NaN still fails", 0.0, {0.0, kNaN}},
      {"the last output fails", 1.0, {2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 0.5}},
  };
}

bool ReferenceHeld(const WatchCase& c) {
  for (const double y : c.outputs) {
    if (!(std::fabs(y) >= c.floor)) return false;
  }
  return true;
}

// Each case in a lane of its own, G vectors of W lanes, the rest of the lanes
// holding outputs far above a floor of 0.
template <int G, int W>
void ExpectReferenceMarks() {
  using V = typename SweepVectors<W>::V;
  constexpr int L = G * W;
  const std::vector<WatchCase> cases = Cases();
  for (std::size_t first = 0; first < cases.size(); first += L) {
    std::size_t steps = 1;
    for (std::size_t c = first; c < cases.size() && c < first + L; ++c) {
      steps = std::max(steps, (cases[c].outputs.size() + 1) / 2);
    }
    std::vector<V> pairsMemory(steps * 2 * G);
    auto* pairs = reinterpret_cast<V(*)[2][G]>(pairsMemory.data());
    double floor[L] = {};
    std::int64_t held[L];
    for (int l = 0; l < L; ++l) {
      held[l] = -1;
      const std::size_t c = first + static_cast<std::size_t>(l);
      const std::vector<double>* outputs = c < cases.size() ? &cases[c].outputs : nullptr;
      if (outputs != nullptr) floor[l] = cases[c].floor;
      for (std::size_t t = 0; t < steps; ++t) {
        for (int half = 0; half < 2; ++half) {
          const std::size_t i = 2 * t + static_cast<std::size_t>(half);
          // A lane repeats its last output to fill the stretch.
          double y = 1.0;
          if (outputs != nullptr) y = (*outputs)[std::min(i, outputs->size() - 1)];
          pairs[t][half][l / W][l % W] = y;
        }
      }
    }
    SweepWatchStretch<G, W>(floor, held, pairs, steps);
    for (int l = 0; l < L; ++l) {
      const std::size_t c = first + static_cast<std::size_t>(l);
      const bool expected = c < cases.size() ? ReferenceHeld(cases[c]) : true;
      EXPECT_EQ(held[l], expected ? -1 : 0) << (c < cases.size() ? cases[c].name : "filler") << ", " << G << "x" << W;
    }
  }
}

TEST(SweepWatch, MarksAsFloatingPointComparisonsWould) {
  ExpectReferenceMarks<1, 1>();
  ExpectReferenceMarks<4, 1>();
  ExpectReferenceMarks<2, 2>();
  ExpectReferenceMarks<2, kNativeSweepLanes>();
}

// A mark once cleared stays cleared, whatever the next stretch holds.
TEST(SweepWatch, AClearedMarkStaysCleared) {
  using V = typename SweepVectors<1>::V;
  V pairs[1][2][1];
  pairs[0][0][0][0] = 1.0;
  pairs[0][1][0][0] = 1.0;
  const double floor[1] = {0.5};
  std::int64_t held[1] = {0};
  SweepWatchStretch<1, 1>(floor, held, pairs, 1);
  EXPECT_EQ(held[0], 0);
}

}  // namespace
}  // namespace zentrel
