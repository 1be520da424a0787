// What the scan pass records for the streaming conversion: the block sequence cut
// into windows of a few megabytes at block starts (each window holds as many blocks
// as fit in the chosen size, at least one), and for every window and
// gathered channel how far the gather rules had got where the window starts. With
// it any window can be gathered on its own, in any order, from its bytes alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/ConversionState.h"
#include "convert/GatherRules.h"

namespace zentrel {

struct WindowIndex {
  // The channels whose blocks the scan gathered (those selected then), ascending,
  // and each channel number's place among them (-1 for the others).
  std::vector<std::int32_t> channels;
  std::array<std::int16_t, ConversionState::kChannels> slotOf{};
  // Window w runs from starts[w] to starts[w + 1], the last one to end.
  std::vector<std::uint64_t> starts;
  std::uint64_t end = 0;  // after the last complete block
  // Bytes of passed-through blocks before each window, one more entry for the end.
  std::vector<std::uint64_t> copiedBefore;
  // (starts.size() + 1) rows of channels.size() cursors; the last row is the end.
  std::vector<GatherCursor> cursors;

  std::size_t WindowCount() const { return starts.size(); }
  std::uint64_t WindowEnd(std::size_t w) const { return w + 1 < starts.size() ? starts[w + 1] : end; }
  const GatherCursor& Cursor(std::size_t row, std::size_t slot) const { return cursors[row * channels.size() + slot]; }
  GatherCursor& Cursor(std::size_t row, std::size_t slot) { return cursors[row * channels.size() + slot]; }
  // The largest window in bytes.
  std::uint64_t LargestWindow() const;
};

// A gathered block inside a window's bytes.
struct GatheredPiece {
  std::uint32_t byteOffset = 0;  // of its payload, from the window's start
  std::uint32_t samples = 0;
  std::uint64_t position = 0;    // of its first sample in the channel, gaps included
  std::uint64_t blockStart = 0;  // file offset of its header
};

// A run of passed-through bytes inside a window's bytes.
struct CopiedPiece {
  std::uint32_t byteOffset = 0;
  std::uint32_t length = 0;
};

struct WindowBlocks {
  std::vector<std::vector<GatheredPiece>> gathered;  // per slot, in file order
  std::vector<CopiedPiece> copied;                   // in file order, neighbours merged
};

// Walks window w, held in bytes, with the gather rules: blocks of the channels in
// gather (slots whose channel is still selected) become pieces at their positions,
// every other block a run to copy. ticks is the ticks per sample. False when the
// bytes do not hold the blocks the scan found (the file changed meanwhile).
bool ParseWindow(const WindowIndex& index, std::size_t w, const std::uint8_t* bytes,
                 const std::array<bool, ConversionState::kChannels>& gather, std::uint32_t ticks,
                 WindowBlocks& blocks);

}  // namespace zentrel
