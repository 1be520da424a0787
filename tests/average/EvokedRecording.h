// The evoked recording both truth tests average: two minutes of the small
// recording, every event evoking the same response kLatencyMs after it, recorded
// through the chain of a preamplifier preset.
#pragma once

#include "filters/FilterSettings.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel {

inline constexpr double kLatencyMs = 20.0;

inline gen::RecordingPlan EvokedRecordingPlan(const FilterSettings& chain) {
  gen::RecordingPlan plan = gen::SmallRecording();
  plan.seconds = 120;
  gen::EvokedPlan evoked;
  evoked.latencyMs = kLatencyMs;
  evoked.chain = chain;
  plan.evoked = evoked;
  return plan;
}

}  // namespace zentrel
