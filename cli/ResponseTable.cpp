// The delay table of kdr-align --response.
#include "cli/ResponseTable.h"

#include <string>

#include "cli/CommandLine.h"
#include "convert/CornerFrequencies.h"
#include "convert/SettingsProfile.h"
#include "filters/ChainResponse.h"

namespace zentrel::cli {

// Builds the chain's response at the given rate and prints its delay table to out, or the reason
// it can't be built to err with the usage exit code. MethodLine words every method other than
// phase as reverse.
std::string MethodLine(AlignmentMethod method) {
  if (method == AlignmentMethod::Phase) {
    return "method phase: aligned channels keep the recorded gain; their delay is 0 ms\n";
  }
  return "method reverse: aligned channels have twice the gain in dB; their delay is 0 ms\n";
}

int PrintResponse(const FilterSettings& settings, std::int32_t slowRate, bool nameMethod, std::ostream& out,
                  std::ostream& err) {
  ChainResponse response;
  std::string error;
  if (!response.Build(settings, slowRate, error)) {
    err << "kdr-align: " << error << '\n';
    const std::string why = CornerAboveHalfTheModelRate(settings, slowRate);
    // A second line, added to the message from Build when there is a reason to give.
    if (!why.empty()) err << "kdr-align: --response --rate " << slowRate << ": " << why << '\n';
    return kExitUsage;
  }
  out << FormatDelayTable(DelayTable(response));
  // Phase gets its line in any case, reverse just when nameMethod is set.
  if (nameMethod || settings.method != AlignmentMethod::Reverse) out << MethodLine(settings.method);
  return kExitSuccess;
}

}  // namespace zentrel::cli
