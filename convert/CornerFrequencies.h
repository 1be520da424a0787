// The corner frequencies a filter of the recording chain may have: what the
// window's frequency boxes take and what the chain model can run at some slow
// rate. Profiles, the command line and the window all check corners here.
#pragma once

#include <cstdint>
#include <string>

#include "filters/FilterSettings.h"

namespace zentrel {

// The lowest preamplifier highpass corner, in Hz (itself allowed).
inline constexpr double kLowestHighpassHz = 0.0249;

// Every corner lies below this, in Hz: half the model rate (the slow rate
// oversampled by 2) at the highest slow rate that is aligned, so no recording
// could run a chain with a corner at or above it.
double HighestCornerHz();

enum class CornerKind { Highpass, Lowpass };

// Empty when hz is a corner the filter may have; otherwise what the accepted range
// is and what was given ("must be above 0 Hz and below 2000 Hz, not 1e+308"). A
// highpass starts at kLowestHighpassHz, a lowpass (or separator) above 0; a
// positive number below the smallest normal double is refused too (the window's
// boxes take it for out of range). inChain: the filter runs (its type is not none,
// a separator is enabled), so its corner must also lie below HighestCornerHz(); a
// filter that does not run keeps its corner for when it is switched on again.
std::string CornerProblem(double hz, CornerKind kind, bool inChain);

// When a filter that runs has its corner at or above half the model rate for
// slowRate (slowRate itself, oversampled by 2), which no design can make: the
// filter, its corner and the limit; empty otherwise.
std::string CornerAboveHalfTheModelRate(const FilterSettings& settings, std::int32_t slowRate);

// hz in its shortest form that reads back to the same double ("1e+308", "0.77").
std::string ShortestText(double hz);

}  // namespace zentrel
