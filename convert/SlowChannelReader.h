// Reading every slow channel of a KDR recording into memory, its samples put one
// after the other by the conversion's gathering rules (zeros for the gaps), for
// front ends that analyse the samples themselves (the Python module).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentrel {

struct SlowChannelSamples {
  std::int32_t channel = -1;        // the file's channel number, from 0
  std::string name;                 // from the channel's header
  std::int32_t rate = 0;            // samples a second, from the channel's header
  std::uint32_t firstTimestamp = 0;  // the first block with samples, in clock ticks
  std::int32_t clockRate = 0;       // the file's timestamp clock, ticks a second
  std::vector<std::int16_t> samples;
};

// The slow channels of the file at path that have samples, in the order of their
// headers, each channel number once. A channel whose rate does not divide the
// file's clock (its gaps cannot be measured in samples; a conversion never aligns
// it) is left out. False with the user's message for a file that cannot be read,
// that a conversion refuses block by block (negative counts, blocks beyond 32768
// samples, overlapping blocks, several waveforms), or whose channels would take
// more than the machine's memory.
bool ReadSlowChannels(const std::string& path, std::vector<SlowChannelSamples>& channels, std::string& error);

}  // namespace zentrel
