// Gathering one window of the block sequence from its bytes.
#include "convert/WindowIndex.h"

#include <algorithm>
#include <cstring>

#include "datafile/KdrRecords.h"

namespace zentrel {

// Gives 0 for an index without windows.
std::uint64_t WindowIndex::LargestWindow() const {
  std::uint64_t largest = 0;
  for (std::size_t w = 0; w < starts.size(); ++w) largest = std::max(largest, WindowEnd(w) - starts[w]);
  return largest;
}

bool ParseWindow(const WindowIndex& index, std::size_t w, const std::uint8_t* bytes,
                 const std::array<bool, ConversionState::kChannels>& gather, std::uint32_t ticks,
                 WindowBlocks& blocks) {
  const std::size_t slots = index.channels.size();
  // Clearing the inner vectors instead of replacing them lets a WindowBlocks reused across windows
  // keep its memory.
  blocks.gathered.resize(slots);
  for (auto& pieces : blocks.gathered) pieces.clear();
  blocks.copied.clear();
  std::vector<GatherCursor> cursor(slots);
  // The cursors are copies of row w, so the walk advances them without touching the index, and
  // windows can be parsed in any order.
  for (std::size_t s = 0; s < slots; ++s) cursor[s] = index.Cursor(w, s);

  const std::uint64_t start = index.starts[w];
  const std::uint64_t length = index.WindowEnd(w) - start;
  std::uint64_t at = 0;
  while (at < length) {
    // at never passes length, because each block's size is checked before at moves on; the
    // subtraction therefore cannot wrap.
    if (length - at < DataBlockHeader::kSize) return false;
    DataBlockHeader header;
    std::memcpy(header.bytes.data(), bytes + at, DataBlockHeader::kSize);
    const std::int32_t words = header.words();
    std::int32_t samples = 0;
    if (CountSamples(header, samples) != BlockCounts::Fine) return false;
    const std::uint64_t size = DataBlockHeader::kSize + 2 * static_cast<std::uint64_t>(samples);
    if (length - at < size) return false;
    const std::int32_t channel = header.channel();
    // The order matters: channel is used as an array index only after CarriesChannelSamples has
    // accepted the header.
    const bool gathered = CarriesChannelSamples(header) && gather[static_cast<std::size_t>(channel)] &&
                          index.slotOf[static_cast<std::size_t>(channel)] >= 0;
    if (gathered) {
      const auto slot = static_cast<std::size_t>(index.slotOf[static_cast<std::size_t>(channel)]);
      GatherCursor& c = cursor[slot];
      // The place is worked out from the cursor as it stood before this block; PassBlock then
      // moves it on for the next one.
      const BlockPlace place = PlaceBlock(c, header.timestamp(), ticks);
      if (place.overlaps) return false;
      blocks.gathered[slot].push_back({static_cast<std::uint32_t>(at + DataBlockHeader::kSize),
                                       static_cast<std::uint32_t>(samples), place.position, start + at});
      PassBlock(c, place, header.timestamp(), words, samples, ticks);
    } else if (!blocks.copied.empty() &&
               blocks.copied.back().byteOffset + blocks.copied.back().length == at) {
      // A block starting where the last run ends extends it, so a run breaks only at a gathered
      // block.
      blocks.copied.back().length += static_cast<std::uint32_t>(size);
    } else {
      blocks.copied.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)});
    }
    at += size;
  }
  // Each gathered channel must end the window where the scan said the next begins.
  for (std::size_t s = 0; s < slots; ++s) {
    // The blocks of a deselected channel were copied, so its cursor never moved and cannot be
    // compared.
    if (!gather[static_cast<std::size_t>(index.channels[s])]) continue;
    // Row w + 1 exists for the last window too, as the end row. On false, blocks may be partly
    // filled.
    if (cursor[s].gathered != index.Cursor(w + 1, s).gathered) return false;
  }
  return true;
}

}  // namespace zentrel
