// One slow channel read from its file into memory, its blocks put one after the
// other by the conversion's gathering rules (zero samples for each gap), with the
// gaps remembered. For the work that needs one whole channel at a time: the
// preview and the triggered averages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/HeaderSet.h"

namespace zentrel {

// Zero samples that a conversion puts between two blocks.
struct SampleGap {
  std::uint64_t first = 0;  // the first zero sample's place in the channel
  std::uint64_t count = 0;
};

struct GatheredSlowChannel {
  std::int32_t channel = -1;  // slow channel number, from 0
  std::int32_t slowRate = 0;  // the file's aligned rate, which the channel runs at
  std::int32_t clockRate = 0;  // the timestamp clock, ticks a second
  std::uint32_t firstTimestamp = 0;  // the first block with samples
  std::vector<std::int16_t> samples;
  std::vector<SampleGap> gaps;  // in channel order

  std::uint32_t TicksPerSample() const {
    return slowRate > 0 ? static_cast<std::uint32_t>(clockRate / slowRate) : 0;
  }
};

// The file's aligned rate, as a conversion checks it (0 when no channel has one).
// False with the user's message when a conversion would refuse the rates.
bool FileAlignedRate(const HeaderSet& headers, std::int32_t& rate, std::string& error);

// Reads channel's continuous blocks from the file at path, exactly as a conversion
// gathers them. False with the user's message when the file cannot be read, when
// a conversion would refuse it or would not align the channel, or when the channel
// has no samples. fits is asked, before the channel grows, whether n samples may be
// held ("Error: out of memory (3)" when not); cancelled is asked between blocks, and
// when it says yes the gathering ends with false and no message. Nothing is kept
// of a refused channel.
bool GatherSlowChannel(const std::string& path, std::int32_t channel, GatheredSlowChannel& gathered,
                       std::string& error, const std::function<bool(std::uint64_t)>& fits = {},
                       const std::function<bool()>& cancelled = {});

// Where every slow channel's continuous blocks lie in a file, learnt in one walk
// over its block headers, so that its channels can be gathered one after another
// without reading the whole file for each.
struct SlowBlockIndex {
  struct Block {
    std::uint64_t payload = 0;  // file offset of its samples
    DataBlockHeader header;
  };
  std::string path;
  HeaderSet headers;
  // By channel number: the continuous blocks with waveforms, in file order.
  std::array<std::vector<Block>, kSlowChannelNumbers> blocks;
};

// False with the user's message for a file that cannot be read or whose blocks a
// conversion refuses whatever channel it aligns (negative counts, a block beyond
// 32768 samples, a continuous block of a channel number beyond 1023).
bool IndexSlowBlocks(const std::string& path, SlowBlockIndex& index, std::string& error);

// GatherSlowChannel through the index: the same samples, gaps and refusals.
bool GatherIndexedChannel(const SlowBlockIndex& index, std::int32_t channel, GatheredSlowChannel& gathered,
                          std::string& error, const std::function<bool(std::uint64_t)>& fits = {});

}  // namespace zentrel
