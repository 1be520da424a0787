// How a lane of the sweep goes through a channel: the ways it can take (SweepMode),
// what the caller chooses about them (SweepOptions) and how many samples went each
// way (SweepCounts). Every way gives the same bits; they differ only in speed.
// See DESIGN.md beside this file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrel {

// Vector: ordinary steps in the vector kernel, every stage computed.
// Fade:   a zero gap in the kernel with its first stages set to 0 (SweepFade.h).
// Skip:   the rest of a zero gap passed over on bounds (SweepSkip.h).
// Run:    a long run of equal samples stepped in scalar arithmetic (SweepRun.h).
enum class SweepMode : std::uint8_t { Vector, Fade, Skip, Run };
inline constexpr std::size_t kSweepModeCount = 4;

// "vector", "fade", "skip" or "run".
inline const char* SweepModeName(SweepMode mode) {
  switch (mode) {
    case SweepMode::Vector: return "vector";
    case SweepMode::Fade: return "fade";
    case SweepMode::Skip: return "skip";
    case SweepMode::Run: return "run";
  }
  return "?";
}

// Where a decaying zero gap goes once its states near subnormal numbers: Measured
// asks the processor once (SubnormalSpeed.h); Fast keeps the gap in the vector
// kernel, as where subnormal numbers cost no more than others; Slow hands it to
// the scalar run path, as where they are a hundred times slower.
enum class SubnormalChoice : std::uint8_t { Measured, Fast, Slow };

struct SweepOptions {
  SubnormalChoice subnormals = SubnormalChoice::Measured;
  // Faded stages always worked out in full, never finished on bounds, and a
  // failed watch never fades the watched stage: the slowest way out of a fade,
  // which the tests take to check it.
  bool workOutFades = false;
};

// The samples each mode aligned, and how often a lane entered it; for the gap
// modes an entry is one gap (or the part of one in a chunk). fadesWorkedOut: fades
// that ended with their stages worked out in full instead of on bounds.
struct SweepCounts {
  std::array<std::uint64_t, kSweepModeCount> samples{};
  std::array<std::uint64_t, kSweepModeCount> entered{};
  std::uint64_t fadesWorkedOut = 0;

  std::uint64_t& Samples(SweepMode mode) { return samples[static_cast<std::size_t>(mode)]; }
  std::uint64_t Samples(SweepMode mode) const { return samples[static_cast<std::size_t>(mode)]; }
  std::uint64_t& Entered(SweepMode mode) { return entered[static_cast<std::size_t>(mode)]; }
  std::uint64_t Entered(SweepMode mode) const { return entered[static_cast<std::size_t>(mode)]; }

  SweepCounts& operator+=(const SweepCounts& other) {
    for (std::size_t m = 0; m < kSweepModeCount; ++m) {
      samples[m] += other.samples[m];
      entered[m] += other.entered[m];
    }
    fadesWorkedOut += other.fadesWorkedOut;
    return *this;
  }
};

}  // namespace zentrel
