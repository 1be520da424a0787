// The per-file tables that loading, channel selection and the conversion share,
// indexed by slow channel number 0..1023.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "datafile/KdrRecords.h"

namespace zentrel {

struct ConversionState {
  static constexpr int kChannels = kSlowChannelNumbers;

  // True for the numbers the tables have an entry for, 0..1023.
  static constexpr bool IsChannelNumber(std::int32_t channel) {
    return channel >= 0 && channel < kChannels;
  }

  std::array<bool, kChannels> selected{};
  std::int32_t slowRate = 0;
  std::int32_t ticksPerSample = 40;
  std::array<DataBlockHeader, kChannels> firstBlock{};
  std::array<DataBlockHeader, kChannels> lastBlock{};
  std::array<std::uint32_t, kChannels> sampleCount{};
  std::array<std::uint32_t, kChannels> gapCount{};
  std::uint32_t maxSpan = 0;
  std::array<std::uint32_t, kChannels> nextTimestamp{};
  std::array<std::uint32_t, kChannels> gatheredCount{};
  // A channel's gathered samples; empty when none are held.
  std::array<std::vector<std::int16_t>, kChannels> channelSamples{};
  std::array<DataBlockHeader, kChannels> blockTemplate{};
  std::int32_t largestBlock = 0;

  // Back to the start of a file's life: every channel selected, no rate, no
  // counts, no buffers.
  void ResetFileState();
};

}  // namespace zentrel
