// Which slow channels a conversion aligns: those whose rate lies in this range.
// Every other slow channel (the fast ones above it, and rates of 0 or below) is
// copied through unchanged. One file has one aligned rate, which must divide its
// timestamp clock.
#pragma once

#include <cstdint>

#include "datafile/HeaderSet.h"

namespace zentrel {

inline constexpr std::int32_t kLowestAlignedRate = 1;
inline constexpr std::int32_t kHighestAlignedRate = 2000;

constexpr bool IsAlignedRate(std::int32_t freq) { return freq >= kLowestAlignedRate && freq <= kHighestAlignedRate; }

enum class RateProblem { None, NotSubmultiple, MoreThanOneRate };

// The file's aligned rate: the first aligned rate in header order (of headers with
// a valid channel number), which every other aligned rate must equal and which
// must divide the timestamp clock. rate comes in as a rate already settled (0 for
// none) and goes out as the file's (still 0 when no channel has an aligned rate).
RateProblem FindAlignedRate(const HeaderSet& headers, std::int32_t& rate);

}  // namespace zentrel
