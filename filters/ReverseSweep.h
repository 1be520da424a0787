// The alignment of a channel as one backward sweep: oversampling, every stage of
// the chain and the averaging decimation run together from the channel's last
// sample to its first, with no full-length double arrays. Each stage performs
// the same operations in the same order as Oversample, ApplyReverse and Decimate
// one after the other, so the aligned samples are the same to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filters/FilterIPP.h"
#include "filters/SweepRun.h"
#include "filters/SweepStages.h"

namespace zentrel {

// One channel of n samples, fed in chunks from its end towards its start. Chunks
// may be of any size; the sweep keeps the filter states and the one sample of
// look-ahead that interpolation needs between chunks. It copies what it needs from
// the chain, allocates nothing and may be moved to another thread between chunks.
// The object is about 38 KB (most of it for recognising cycles in long runs).
class ReverseSweep {
 public:
  // chain must be configured (oversampling by 2); n is the channel's whole length.
  ReverseSweep(const FilterIPP& chain, std::uint32_t n);

  // x points at sample `start` of the channel and holds count samples
  // [start, start + count); y receives the aligned samples of the same range
  // (y may be x: the sweep reads each sample before it writes its place). Calls
  // go backwards without holes: the first call ends at n, each next call ends
  // where the previous one started. False, with nothing read or written, when
  // start + count is not Remaining(), a pointer is null while count is above 0,
  // or the chain does not oversample by 2 or has more stages than a sweep holds
  // (never for a configured chain).
  bool Process(const std::int16_t* x, std::int16_t* y, std::uint32_t start, std::uint32_t count);

  // Samples not yet processed: the next call's chunk ends here.
  std::uint32_t Remaining() const { return remaining_; }

 private:
  SweepStages stages_;
  SweepLanes<1> lane_;
  // A run of equal samples being passed through SweepRun, possibly continued by
  // the next chunk.
  SweepRunContext run_;
  bool inRun_ = false;
  std::int16_t runValue_ = 0;
  std::uint32_t remaining_;
  std::uint32_t length_;
};

// Channels per call that keep the vector units of the widest supported build busy;
// AlignChannelsInPlace takes any number, more than this is fine.
inline constexpr std::size_t kSweepLanes = 8;

// Aligns whole channels in place, several interleaved so that the vector units
// work; every channel's result equals ReverseSweep's (and the step-by-step path's).
// channels[j] holds lengths[j] samples; a channel of length 0 is left alone. Only
// reads the chain, so several threads may call it at once on different channels.
// False, with nothing changed, when the spans differ in size, a channel of length
// above 0 is null, or the chain is one ReverseSweep refuses.
bool AlignChannelsInPlace(const FilterIPP& chain, std::span<std::int16_t* const> channels,
                          std::span<const std::uint32_t> lengths);

// One channel's place in a sweep fed in chunks, several channels at a time
// (SweepChunks): states, look-ahead and a zero gap being passed over.
struct SweepChannel {
  explicit SweepChannel(std::uint32_t n) : remaining(n), length(n) {}
  SweepLanes<1> lane;
  SweepSkip skip;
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
// vector lanes; each channel continues exactly as ReverseSweep::Process would with
// the same chunks. stages from SweepStages::FromChain (once per chain). Only reads
// stages, so several threads may call it at once on different channels. False,
// with nothing done, when a chunk does not end at its channel's remaining(), a
// pointer is null while count is above 0, a channel has two chunks with samples,
// or stages are not usable.
bool SweepChunks(const SweepStages& stages, std::span<const SweepChunk> chunks);

}  // namespace zentrel
