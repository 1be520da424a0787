// Whole channels through SweepChunks, one chunk each.
#include "tests/filters/ReverseSweep.h"

#include <vector>

namespace zentrel {

bool AlignChannelsInPlace(const FilterIPP& chain, std::span<std::int16_t* const> channels,
                          std::span<const std::uint32_t> lengths, const SweepOptions& options) {
  if (channels.size() != lengths.size()) return false;
  const SweepStages stages = SweepStages::FromChain(chain);
  std::vector<SweepChannel> sweeps;
  // The chunks point at elements of sweeps, so growing it must not reallocate; room for one
  // element per channel is set aside first.
  sweeps.reserve(channels.size());
  std::vector<SweepChunk> chunks;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    // No samples are touched before the SweepChunks call, so refusing here leaves earlier channels
    // unchanged.
    if (lengths[i] > 0 && channels[i] == nullptr) return false;
    sweeps.emplace_back(lengths[i]);
    chunks.push_back({&sweeps.back(), channels[i], channels[i], 0, lengths[i]});
  }
  return SweepChunks(stages, chunks, options);
}

}  // namespace zentrel
