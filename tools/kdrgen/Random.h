// A small, fast pseudo-random generator (xoshiro256**) whose sequence depends on
// the seed alone, so that a recording is the same on every machine and run.
#pragma once

#include <cmath>
#include <cstdint>

namespace zentrel::gen {

class Random {
 public:
  // stream separates independent sequences drawn from one seed.
  explicit Random(std::uint64_t seed, std::uint64_t stream = 0) {
    std::uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ULL);
    for (auto& s : state_) s = SplitMix(x);
  }

  std::uint64_t Next() {
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [-1, 1).
  double Symmetric() { return static_cast<double>(static_cast<std::int64_t>(Next()) >> 11) * 0x1.0p-52; }
  // Uniform integer in [low, high]; low when high < low.
  std::int64_t Between(std::int64_t low, std::int64_t high) {
    if (high <= low) return low;
    const auto range = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(Next() % range);
  }
  bool Chance(double p) { return Uniform() < p; }
  // Exponentially distributed with the given mean (waiting times of a Poisson process).
  double Exponential(double mean) { return -mean * std::log(1.0 - Uniform()); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_[4];
};

}  // namespace zentrel::gen
