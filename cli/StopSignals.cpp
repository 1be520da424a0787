// POSIX signal handlers that do nothing but store: everything else happens on the
// conversion's own threads when they look at the flag.
#include "cli/StopSignals.h"

#include <signal.h>

#include <csignal>

namespace zentrel::cli {

namespace {

std::atomic<bool> stopRequested{false};
volatile std::sig_atomic_t stopSignal = 0;

static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free atomics");

extern "C" void OnStopSignal(int signal) {
  if (stopSignal == 0) stopSignal = signal;
  stopRequested.store(true);
}

}  // namespace

const std::atomic<bool>& CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on after the handler; the flag is looked at between them.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
  return stopRequested;
}

int StopSignal() { return static_cast<int>(stopSignal); }

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace zentrel::cli
