// kdr-align --response: the recording chain's gain and delay at the frequencies a
// methods section quotes, for the given settings, printed instead of converting.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "filters/FilterSettings.h"

namespace zentrel::cli {

inline constexpr std::int32_t kDefaultResponseRate = 1000;

// Prints the delay table of the chain at slowRate to out and returns kExitSuccess;
// when the settings cannot be built at that rate, prints the chain's message to
// err and returns kExitUsage. A line naming the settings' method and what it leaves
// of the table follows when the method is not the default or nameMethod is set
// (--method was given), so that the default's output stays as it always was.
int PrintResponse(const FilterSettings& settings, std::int32_t slowRate, bool nameMethod, std::ostream& out,
                  std::ostream& err);

// That line, with its newline.
std::string MethodLine(AlignmentMethod method);

}  // namespace zentrel::cli
