// One walk over the blocks (RecordingWalk), each slow channel gathered by GatherRules.
#include "convert/SlowChannelReader.h"

#include <array>
#include <new>

#include "convert/ArrayAlignment.h"
#include "convert/ConversionMessages.h"
#include "convert/GatherRules.h"
#include "convert/RecordingWalk.h"
#include "datafile/BinaryFile.h"
#include "datafile/KdrRecords.h"
#include "platform/Platform.h"

namespace zentrel {

namespace {

// The entry for one channel number. The header loop sets slot and ticks once, and the walk then
// advances cursor with each block of that channel.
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
  // Emptied first and filled only after the whole walk succeeds, so a failure leaves the caller an
  // empty list, not half a recording.
  channels.clear();
  // Every channel of the file is held: the reads ahead take little beside them.
  RecordingWalk walk(error, BlockWalk::Payloads::Kept, BlockWalk::Reads::Ahead, BlockWalk::Channels::Passed);
  if (!walk.Open(path)) return false;
  const HeaderSet& headers = walk.Headers();
  const std::int32_t clock = headers.fileHeader.fastRate();
  std::vector<SlowChannelSamples> read;
  std::array<ChannelPlace, kSlowChannelNumbers> places{};
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    const std::int32_t channel = header.channel();
    ChannelPlace& place = places[static_cast<std::size_t>(channel)];  // ReadHeaders checked the number
    const std::int32_t rate = header.freq();
    // A repeated number keeps its first accepted header. Testing the rate before the remainder
    // avoids dividing by zero, and clock < rate rules out a clock of 0, which would pass the
    // remainder test and give 0 ticks. With a clock of 40000, a rate of 1000 gives 40 ticks a
    // sample, while 30000 leaves 10000 over and is skipped.
    if (place.slot >= 0 || rate < 1 || clock < rate || clock % rate != 0) continue;
    place.slot = static_cast<int>(read.size());
    place.ticks = static_cast<std::uint32_t>(clock / rate);
    read.push_back({channel, header.name(), rate, 0, clock, {}});
  }

  const std::uint64_t memory = platform::MachineMemory();
  std::uint64_t bytes = 0;
  const auto isRead = [&](const DataBlockHeader& header) {
    return CarriesChannelSamples(header) && places[static_cast<std::size_t>(header.channel())].slot >= 0;
  };
  const bool walked = walk.Walk([&](const DataBlockHeader& header, std::uint64_t, std::int32_t count) {
    if (!isRead(header)) return true;
    const std::int32_t channel = header.channel();
    ChannelPlace& place = places[static_cast<std::size_t>(channel)];
    SlowChannelSamples& target = read[static_cast<std::size_t>(place.slot)];
    if (header.waveforms() > 1) return Fail(error, text::FormatMessage(text::kSeveralWaveforms, channel + 1));
    const std::uint32_t timestamp = header.timestamp();
    const BlockPlace at = PlaceBlock(place.cursor, timestamp, place.ticks);
    if (at.overlaps) return Fail(error, text::FormatMessage(text::kBlocksOverlap, channel + 1));
    if (at.opensChannel) target.firstTimestamp = timestamp;
    // The total runs over all channels and counts gap zeros too. With 1000 samples held, a block
    // of 500 placed at 1200 gives after = 1700 and adds 1400 bytes.
    const std::uint64_t after = at.position + static_cast<std::uint64_t>(count);
    // A damaged timestamp can ask for a gap of gigabytes: refused before any of it
    // is allocated, as a conversion refuses it.
    bytes += 2 * (after - target.samples.size());
    if (after > kMostAlignedSamples || bytes > memory) return Fail(error, text::kOutOfMemory3);
    const std::uint8_t* payload = walk.Payload();
    try {
      // Fills the gap before this block with zeros; without a gap the size stays as it is.
      target.samples.resize(at.position, 0);
      for (std::int32_t i = 0; i < count; ++i) {
        target.samples.push_back(le::ReadI16(&payload[2 * static_cast<std::size_t>(i)]));
      }
    } catch (const std::bad_alloc&) {
      // Allocation can still fail below the limit above, as a growing vector may hold its old and
      // new storage at once.
      return Fail(error, text::kOutOfMemory3);
    }
    // The next block of this channel is placed from the cursor updated here.
    PassBlock(place.cursor, at, timestamp, header.words(), count, place.ticks);
    return true;
  }, isRead);
  if (!walked) return false;
  // Keeps the header order.
  for (SlowChannelSamples& channel : read) {
    if (!channel.samples.empty()) channels.push_back(std::move(channel));
  }
  return true;
}

}  // namespace zentrel
