// Test helpers over the sweep's one driver (SweepChunks): a single channel fed in
// chunks from its end towards its start, and whole channels aligned in place.
#pragma once

#include <cstdint>
#include <span>

#include "filters/FilterIPP.h"
#include "filters/sweep/SweepChunks.h"

namespace zentrel {

// One channel of n samples, fed in chunks from its end towards its start.
class ReverseSweep {
 public:
  ReverseSweep(const FilterIPP& chain, std::uint32_t n, const SweepOptions& options = {})
      : stages_(SweepStages::FromChain(chain)), channel_(n), options_(options) {}

  // x points at sample `start` and holds count samples; y receives the aligned ones
  // (y may be x). False, with nothing done, when SweepChunks refuses the chunk.
  bool Process(const std::int16_t* x, std::int16_t* y, std::uint32_t start, std::uint32_t count) {
    const SweepChunk chunk{&channel_, x, y, start, count};
    return SweepChunks(stages_, {&chunk, 1}, options_);
  }

  std::uint32_t Remaining() const { return channel_.remaining; }
  const SweepCounts& Counts() const { return channel_.counts; }

 private:
  SweepStages stages_;
  SweepChannel channel_;
  SweepOptions options_;
};

// Aligns whole channels in place, side by side in the lanes. channels[j] holds
// lengths[j] samples; a channel of length 0 is left alone. False, with nothing
// changed, when the spans differ in size, a channel of length above 0 is null, or
// the chain is one the sweep refuses.
bool AlignChannelsInPlace(const FilterIPP& chain, std::span<std::int16_t* const> channels,
                          std::span<const std::uint32_t> lengths, const SweepOptions& options = {});

}  // namespace zentrel
