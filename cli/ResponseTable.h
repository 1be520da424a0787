// kdr-align --response: the recording chain's gain and delay at the frequencies a
// methods section quotes, for the given settings, printed instead of converting.
#pragma once

#include <cstdint>
#include <ostream>

#include "filters/FilterSettings.h"

namespace zentrel::cli {

inline constexpr std::int32_t kDefaultResponseRate = 1000;

// Prints the delay table of the chain at slowRate to out and returns kExitSuccess;
// when the settings cannot be built at that rate, prints the chain's message to
// err and returns kExitUsage.
int PrintResponse(const FilterSettings& settings, std::int32_t slowRate, std::ostream& out, std::ostream& err);

}  // namespace zentrel::cli
