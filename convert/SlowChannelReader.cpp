// One pass over the blocks, each slow channel gathered by GatherRules.
#include "convert/SlowChannelReader.h"

#include <array>
#include <new>

#include "convert/ArrayAlignment.h"
#include "convert/ConversionMessages.h"
#include "convert/GatherRules.h"
#include "datafile/BinaryFile.h"
#include "datafile/HeaderSet.h"
#include "datafile/KdrRecords.h"
#include "platform/Platform.h"

namespace zentrel {

namespace {

struct ChannelPlace {
  int slot = -1;  // index into the channels read, -1 when the channel is not read
  std::uint32_t ticks = 0;
  GatherCursor cursor;
};

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

}  // namespace

bool ReadSlowChannels(const std::string& path, std::vector<SlowChannelSamples>& channels, std::string& error) {
  channels.clear();
  InputFile input;
  if (!input.Open(path)) return Fail(error, text::kCantOpenInput);
  HeaderSet headers;
  if (!ReadHeaders(input, headers, error)) return false;
  const std::int32_t clock = headers.fileHeader.fastRate();
  std::vector<SlowChannelSamples> read;
  std::array<ChannelPlace, kSlowChannelNumbers> places{};
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    const std::int32_t channel = header.channel();
    ChannelPlace& place = places[static_cast<std::size_t>(channel)];  // ReadHeaders checked the number
    const std::int32_t rate = header.freq();
    if (place.slot >= 0 || rate < 1 || clock < rate || clock % rate != 0) continue;
    place.slot = static_cast<int>(read.size());
    place.ticks = static_cast<std::uint32_t>(clock / rate);
    read.push_back({channel, header.name(), rate, 0, clock, {}});
  }

  const std::uint64_t memory = platform::MachineMemory();
  std::uint64_t bytes = 0;
  std::vector<std::uint8_t> payload(2 * static_cast<std::size_t>(kMaxBlockSamples));
  DataBlockHeader header;
  while (ReadBlockHeader(input, header)) {
    std::int32_t count = 0;
    const BlockCounts counts = CountSamples(header, count);
    if (counts != BlockCounts::Fine) {
      return Fail(error, counts == BlockCounts::Negative ? text::kNegativeBlockCounts : text::kBlockTooLarge);
    }
    const std::size_t size = 2 * static_cast<std::size_t>(count);
    if (size > 0 && input.Read(payload.data(), size) != size) {
      if (input.Failed()) return Fail(error, text::kCantReadInput);
      break;  // a block cut short by the end of the file is left out, as a conversion does
    }
    const std::int32_t channel = header.channel();
    if (!CarriesChannelSamples(header) || places[static_cast<std::size_t>(channel)].slot < 0) {
      continue;
    }
    ChannelPlace& place = places[static_cast<std::size_t>(channel)];
    SlowChannelSamples& target = read[static_cast<std::size_t>(place.slot)];
    if (header.waveforms() > 1) return Fail(error, text::FormatMessage(text::kSeveralWaveforms, channel + 1));
    const std::uint32_t timestamp = header.timestamp();
    const BlockPlace at = PlaceBlock(place.cursor, timestamp, place.ticks);
    if (at.overlaps) return Fail(error, text::FormatMessage(text::kBlocksOverlap, channel + 1));
    if (at.opensChannel) target.firstTimestamp = timestamp;
    const std::uint64_t after = at.position + static_cast<std::uint64_t>(count);
    // A damaged timestamp can ask for a gap of gigabytes: refused before any of it
    // is allocated, as a conversion refuses it.
    bytes += 2 * (after - target.samples.size());
    if (after > kMostAlignedSamples || bytes > memory) return Fail(error, text::kOutOfMemory3);
    try {
      target.samples.resize(at.position, 0);
      for (std::int32_t i = 0; i < count; ++i) {
        target.samples.push_back(le::ReadI16(&payload[2 * static_cast<std::size_t>(i)]));
      }
    } catch (const std::bad_alloc&) {
      return Fail(error, text::kOutOfMemory3);
    }
    PassBlock(place.cursor, at, timestamp, header.words(), count, place.ticks);
  }
  if (input.Failed()) return Fail(error, text::kCantReadInput);
  for (SlowChannelSamples& channel : read) {
    if (!channel.samples.empty()) channels.push_back(std::move(channel));
  }
  return true;
}

}  // namespace zentrel
