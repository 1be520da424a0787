// The rules that put a slow channel's continuous blocks one after the other into
// one run of samples: the first block with samples starts the channel (no zeros
// in front of it), a later block goes after the previous one's end with whole
// samples of zeros for the time between them, and a block that starts before the
// previous one ends is refused. The engine's scan and backward pass, the tests'
// step-by-step reference and the preview gather by these rules alone; they differ
// only in where the samples go.
#pragma once

#include <cstdint>

#include "datafile/KdrRecords.h"

namespace zentrel {

enum class BlockCounts { Fine, Negative, TooLarge };

// A block's samples (waveforms x words; none without waveforms), and whether a
// conversion can take its counts at all.
inline BlockCounts CountSamples(const DataBlockHeader& header, std::int32_t& samples) {
  samples = 0;
  if (header.waveforms() < 0 || header.words() < 0) return BlockCounts::Negative;
  samples = header.payloadSamples();
  return samples > kMaxBlockSamples ? BlockCounts::TooLarge : BlockCounts::Fine;
}

// Whether a block carries samples of a slow channel that the tables have: a
// continuous block with waveforms, of a channel 0..1023. Only such blocks are
// gathered; every other block is copied.
inline bool CarriesChannelSamples(const DataBlockHeader& header) {
  const std::int32_t channel = header.channel();
  return header.type() == kContinuousBlockType && header.waveforms() > 0 && channel >= 0 &&
         channel < kSlowChannelNumbers;
}

// Where a gathered channel stands.
struct GatherCursor {
  std::uint64_t gathered = 0;    // samples gathered so far, the zeros of gaps included
  std::uint64_t blockBytes = 0;  // bytes of the channel's gathered blocks so far
  std::uint32_t nextTimestamp = 0;  // where the last gathered block ends
  bool started = false;          // a block with samples has been gathered
};

// Where the channel's next block goes.
struct BlockPlace {
  bool overlaps = false;  // it starts before the previous block ends
  bool opensChannel = false;  // no samples came before it: it is the channel's template
  std::uint64_t fill = 0;  // zero samples in front of it
  std::uint64_t position = 0;  // its first sample's place in the channel
};

// The place of a block at timestamp, with ticks clock ticks a sample.
inline BlockPlace PlaceBlock(const GatherCursor& cursor, std::uint32_t timestamp, std::uint32_t ticks) {
  BlockPlace place;
  place.opensChannel = !cursor.started;
  if (cursor.started) {
    if (timestamp < cursor.nextTimestamp) {
      place.overlaps = true;
    } else {
      place.fill = (timestamp - cursor.nextTimestamp) / ticks;
    }
  }
  place.position = cursor.gathered + place.fill;
  return place;
}

// Moves the cursor past a block of samples samples (words a waveform) placed at place.
inline void PassBlock(GatherCursor& cursor, const BlockPlace& place, std::uint32_t timestamp, std::int32_t words,
                      std::int32_t samples, std::uint32_t ticks) {
  cursor.started = cursor.started || samples > 0;
  cursor.gathered = place.position + static_cast<std::uint64_t>(samples);
  cursor.nextTimestamp = timestamp + static_cast<std::uint32_t>(words) * ticks;
}

}  // namespace zentrel
