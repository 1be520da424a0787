// The delay table of kdr-align --response.
#include "cli/ResponseTable.h"

#include <string>

#include "cli/CommandLine.h"
#include "convert/CornerFrequencies.h"
#include "filters/ChainResponse.h"

namespace zentrel::cli {

// Builds the chain once and turns it into text on one of two streams: the table on out, or on err
// the chain's own error, followed by a second line only when the corner check has a reason to add.
int PrintResponse(const FilterSettings& settings, std::int32_t slowRate, std::ostream& out, std::ostream& err) {
  ChainResponse response;
  std::string error;
  if (!response.Build(settings, slowRate, error)) {
    err << "kdr-align: " << error << '\n';
    const std::string why = CornerAboveHalfTheModelRate(settings, slowRate);
    if (!why.empty()) err << "kdr-align: --response --rate " << slowRate << ": " << why << '\n';
    return kExitUsage;
  }
  out << FormatDelayTable(DelayTable(response));
  return kExitSuccess;
}

}  // namespace zentrel::cli
