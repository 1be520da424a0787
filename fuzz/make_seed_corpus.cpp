// Writes the fuzzers' seed corpus: small generated recordings, one clean and one
// per kind of damage, so that fuzzing starts from files that reach deep.
#include <cstdio>
#include <string>

#include "tools/kdrgen/Recording.h"

// Each recording comes from a copy of one small base plan, and a shared lambda writes it, reports
// a failure and counts successes, so one failed write does not stop the rest but turns the exit
// code to 1.
int main(int argc, char** argv) {
  using namespace zentrel::gen;
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_corpus FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];

  RecordingPlan base;
  base.slowChannels = NumberedSlowChannels(2, 1000);
  base.spikeChannels = 1;
  base.eventChannels = 1;
  base.seconds = 0.3;
  base.blockSamples = 40;

  int written = 0;
  auto write = [&](const RecordingPlan& plan, const std::string& name) {
    std::string error;
    if (!WriteRecording(plan, folder + "/" + name + ".kdr", error)) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
      return false;
    }
    ++written;
    return true;
  };

  bool ok = write(base, "clean");
  RecordingPlan varied = base;
  varied.varyBlockSizes = true;
  varied.gapProbability = 0.3;
  varied.fractionalGaps = true;
  varied.zeroWaveformBlocks = true;
  // Fewer than the 16 bytes that a block takes at least, so these cannot make up a block.
  varied.trailingStrayBytes = 7;
  varied.scrambleUninterpretedBytes = true;
  // The call stands before ok because && would otherwise skip the write after an earlier failure.
  ok = write(varied, "varied") && ok;
  for (Fault fault : AllFaults()) {
    // Copied from base, not varied, so that only the fault can differ from the clean plan.
    RecordingPlan damaged = base;
    damaged.fault = fault;
    ok = write(damaged, std::string(FaultName(fault))) && ok;
  }
  std::printf("%d seed files in %s\n", written, folder.c_str());
  return ok ? 0 : 1;
}
