// Which slow channels a conversion aligns: those whose rate lies in this range.
// Every other slow channel (the fast ones above it, and rates of 0 or below) is
// copied through unchanged. One file has one aligned rate, which must divide its
// timestamp clock.
#pragma once

#include <cstdint>

namespace zentrel {

inline constexpr std::int32_t kLowestAlignedRate = 1;
inline constexpr std::int32_t kHighestAlignedRate = 2000;

constexpr bool IsAlignedRate(std::int32_t freq) { return freq >= kLowestAlignedRate && freq <= kHighestAlignedRate; }

}  // namespace zentrel
