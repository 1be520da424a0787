// The requests to stop come through the platform layer, whose handlers do nothing
// but store: everything else happens on the conversion's own threads when they
// look at the flag.
#include "cli/StopSignals.h"

#include "platform/Platform.h"

namespace zentrel::cli {

const std::atomic<bool>& CatchStopSignals() { return platform::CatchStopRequests(); }

int StopSignal() { return platform::StopRequestSignal(); }

std::string SignalName(int signal) { return platform::StopRequestName(signal); }

}  // namespace zentrel::cli
