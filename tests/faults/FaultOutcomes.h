// What kdr-align must say and do for a recording carrying each of the generator's
// deliberate faults, and the small recordings those faults are built into.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/kdrgen/Recording.h"

namespace zentrel::test {

struct FaultOutcome {
  gen::Fault fault;
  bool converts;                      // the file is still converted (with the messages first)
  std::vector<std::string> messages;  // in order, without the file name and without the success line
};

// One entry for every fault of gen::AllFaults().
std::span<const FaultOutcome> FaultOutcomes();
const FaultOutcome& OutcomeOf(gen::Fault fault);

// A recording of a few KB: two slow channels at 1000 Hz, one spike and one event
// channel, short blocks. Different seeds vary the content, options the layout.
gen::RecordingPlan SmallFaultRecording(std::uint64_t seed, gen::Fault fault = gen::Fault::None);

}  // namespace zentrel::test
