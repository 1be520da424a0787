// The alignment of channels as one backward sweep: oversampling, every stage of
// the chain and the averaging decimation run together from each channel's last
// sample to its first, several channels side by side in the vector lanes, with no
// full-length double arrays. Each stage runs the same arithmetic (StageArithmetic.h)
// as Oversample, ApplyReverse and Decimate one after the other, so the aligned
// samples are the same to the bit. See DESIGN.md beside this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filters/sweep/SweepFade.h"
#include "filters/sweep/SweepModes.h"
#include "filters/sweep/SweepSkip.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {

// The most channels one call runs side by side; SweepChunks takes any number, more
// than this is fine.
inline constexpr std::size_t kSweepLanes = 32;

// Channels per call that keep this processor's vector unit busy: four vectors of
// lanes in flight, whose recurrences the processor overlaps (32 with AVX-512, 16
// with AVX2, 8 with two-lane vectors). Fewer leave it waiting on one chain of
// additions and multiplications; more run out of registers.
std::size_t SweepPreferredLanes();

// One channel's place in a sweep fed in chunks, several channels at a time
// (SweepChunks): states, look-ahead, a zero gap being passed over or faded (its
// skip or fade is then active, and the next chunk goes on in that mode), and the
// samples aligned so far in each mode.
struct SweepChannel {
  explicit SweepChannel(std::uint32_t n) : remaining(n), length(n) {}
  SweepLanes<1> lane;
  SweepSkip skip;
  SweepFade fade;
  SweepCounts counts;
  std::uint32_t remaining;  // samples not yet processed: the next chunk ends here
  std::uint32_t length;
};

// A chunk of one channel: x points at sample `start` and holds count samples,
// y receives the aligned ones (y may be x).
struct SweepChunk {
  SweepChannel* channel = nullptr;
  const std::int16_t* x = nullptr;
  std::int16_t* y = nullptr;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};

// Aligns a chunk of each of several channels, the channels side by side in the
// vector lanes; each channel's aligned samples are those of the step-by-step path,
// whatever the chunks. stages from SweepStages::FromChain (once per chain). Only reads
// stages, so several threads may call it at once on different channels. False,
// with nothing done, when a chunk does not end at its channel's remaining(), a
// pointer is null while count is above 0, a channel has two chunks with samples,
// or stages are not usable. options choose among ways that give the same bits.
bool SweepChunks(const SweepStages& stages, std::span<const SweepChunk> chunks, const SweepOptions& options = {});

}  // namespace zentrel
