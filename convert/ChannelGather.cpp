// One walk over the blocks (RecordingWalk), the one channel gathered by GatherRules.
#include "convert/ChannelGather.h"

#include <algorithm>
#include <new>

#include "convert/ArrayAlignment.h"
#include "convert/ConversionMessages.h"
#include "convert/GatherRules.h"
#include "convert/RecordingWalk.h"
#include "convert/SlowRateRules.h"
#include "datafile/BinaryFile.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

namespace {

// Both messages take the channel number counted from 1, hence the channel + 1 where they are
// formatted.
constexpr const char* kNotAligned = "Channel %d is not at the file's slow rate; a conversion leaves it as it is.";
constexpr const char* kNoChannelSamples = "Channel %d has no samples.";

bool IsChannelNumber(std::int32_t channel) { return channel >= 0 && channel < kSlowChannelNumbers; }

// Whether the file's aligned rate is channel's; ticks a sample when it is.
bool ChannelAtRate(const HeaderSet& headers, std::int32_t channel, std::int32_t& rate, std::uint32_t& ticks,
                   std::string& error) {
  // A file whose rates a conversion refuses fails here for whichever channel is asked for, with
  // the message from FileAlignedRate.
  if (!FileAlignedRate(headers, rate, error)) return false;
  // One matching header is enough: the channel may be listed more than once, and its headers at
  // other rates do not count.
  const bool atRate = std::any_of(headers.slowHeaders.begin(), headers.slowHeaders.end(),
                                  [&](const SlowChannelHeader& h) { return h.channel() == channel && h.freq() == rate; });
  // Rate 0 means that the file has no aligned rate. It must be refused here, before the division
  // below, and also because a header with a rate of 0 would match it. The range check keeps the
  // channel usable as an index into the blocks of a SlowBlockIndex.
  if (rate == 0 || !IsChannelNumber(channel) || !atRate) {
    error = text::FormatMessage(kNotAligned, channel + 1);
    return false;
  }
  // Timestamps run on the fast clock: at 40000 ticks a second and a slow rate of 1000, one sample
  // lasts 40 ticks.
  ticks = static_cast<std::uint32_t>(headers.fileHeader.fastRate() / rate);
  return true;
}

// Puts one continuous block of the channel (waveforms above 0, its count samples
// at payload) after the ones before it.
bool PutBlock(const DataBlockHeader& header, const std::uint8_t* payload, std::int32_t count, std::uint32_t ticks,
              GatherCursor& cursor, GatheredSlowChannel& gathered, std::string& error,
              const std::function<bool(std::uint64_t)>& fits) {
  const std::int32_t channel = header.channel();
  // This is checked only for blocks of the wanted channel, so blocks with several waveforms on
  // other channels do not hinder the gathering.
  if (header.waveforms() > 1) {
    error = text::FormatMessage(text::kSeveralWaveforms, channel + 1);
    return false;
  }
  std::vector<std::int16_t>& samples = gathered.samples;
  const std::uint32_t timestamp = header.timestamp();
  // The place follows from the cursor, which carries the state from block to block. So the blocks
  // must come in file order, and one cursor must serve the whole channel.
  const BlockPlace place = PlaceBlock(cursor, timestamp, ticks);
  if (place.overlaps) {
    error = text::FormatMessage(text::kBlocksOverlap, channel + 1);
    return false;
  }
  // An empty block does not set the first timestamp, as no sample stands at its time.
  if (place.opensChannel && count > 0) gathered.firstTimestamp = timestamp;
  const std::uint64_t after = place.position + static_cast<std::uint64_t>(count);
  // A damaged timestamp can ask for a gap of gigabytes: refused, as a conversion
  // refuses it, before any of it is allocated.
  if (after > kMostAlignedSamples || (fits && !fits(after))) {
    error = text::kOutOfMemory3;
    return false;
  }
  try {
    // The gap is noted before the zeros are added, while the size is still the place of the first
    // zero. With 100 samples held and a fill of 20, the gap is {100, 20} and the block's own
    // samples start at 120.
    if (place.fill > 0) gathered.gaps.push_back({samples.size(), place.fill});
    samples.resize(samples.size() + place.fill, 0);
    for (std::int32_t i = 0; i < count; ++i) {
      samples.push_back(le::ReadI16(&payload[2 * static_cast<std::size_t>(i)]));
    }
  } catch (const std::bad_alloc&) {
    // The gap or some of the samples may already be in gathered at this point; the public
    // functions clear it when a gathering fails.
    error = text::kOutOfMemory3;
    return false;
  }
  // Done last, once the samples are stored, so that the next block is placed after this one.
  PassBlock(cursor, place, timestamp, header.words(), count, ticks);
  return true;
}

// The end of a gathering: a channel without samples is refused.
bool Finish(const HeaderSet& headers, std::int32_t channel, std::int32_t rate, GatheredSlowChannel& gathered,
            std::string& error) {
  // The channel number and the rates are filled in only after this check, so TicksPerSample gives
  // 0 until a gathering has succeeded.
  if (gathered.samples.empty()) {
    error = text::FormatMessage(kNoChannelSamples, channel + 1);
    return false;
  }
  gathered.channel = channel;
  gathered.slowRate = rate;
  gathered.clockRate = headers.fileHeader.fastRate();
  return true;
}

bool Gather(const std::string& path, std::int32_t channel, GatheredSlowChannel& gathered, std::string& error,
            const std::function<bool(std::uint64_t)>& fits, const std::function<bool()>& cancelled) {
  // One channel of the file is held: its blocks are read in turn, which takes
  // less memory than the reads ahead would.
  RecordingWalk walk(error, BlockWalk::Payloads::Kept, BlockWalk::Reads::InTurn, BlockWalk::Channels::Checked,
                     cancelled);
  if (!walk.Open(path)) return false;
  std::int32_t rate = 0;
  std::uint32_t ticks = 0;
  // Checked from the headers alone, so a channel that would not be aligned is refused before any
  // block is walked.
  if (!ChannelAtRate(walk.Headers(), channel, rate, ticks, error)) return false;
  GatherCursor cursor;
  // The same test decides which payloads are copied and which blocks are put. The two must agree,
  // since Payload() holds a block's samples only when its copy was asked for.
  const auto ofChannel = [&](const DataBlockHeader& header) {
    return CarriesChannelSamples(header) && header.channel() == channel;
  };
  // Blocks of other channels return true to keep the walk going, yet their headers are still
  // checked, so a bad block anywhere in the file refuses the gathering. When PutBlock returns
  // false the walk stops with its message already in error.
  const bool walked = walk.Walk(
      [&](const DataBlockHeader& header, std::uint64_t, std::int32_t count) {
        return !ofChannel(header) || PutBlock(header, walk.Payload(), count, ticks, cursor, gathered, error, fits);
      },
      ofChannel);
  // Finish is skipped after a failed or cancelled walk, so that it cannot put its own message over
  // the first one or add one to a cancellation.
  return walked && Finish(walk.Headers(), channel, rate, gathered, error);
}

bool GatherIndexed(const SlowBlockIndex& index, std::int32_t channel, GatheredSlowChannel& gathered,
                   std::string& error, const std::function<bool(std::uint64_t)>& fits) {
  // The index keeps the path and not an open file, so each gathering opens the file again.
  InputFile input;
  if (!input.Open(index.path)) {
    error = text::kCantOpenInput;
    return false;
  }
  std::int32_t rate = 0;
  std::uint32_t ticks = 0;
  if (!ChannelAtRate(index.headers, channel, rate, ticks, error)) return false;
  // One buffer serves all the blocks: the walk that made the index refused any block with more
  // samples than this.
  std::vector<std::uint8_t> payload(2 * static_cast<std::size_t>(kMaxBlockSamples));
  GatherCursor cursor;
  for (const SlowBlockIndex::Block& block : index.blocks[static_cast<std::size_t>(channel)]) {
    const std::int32_t count = block.header.payloadSamples();
    const auto bytes = 2 * static_cast<std::size_t>(count);
    // Blocks without samples need no read but still go to PutBlock, as they do in a direct
    // gathering. Fewer bytes than asked for count as a failed read.
    if (bytes > 0 && input.ReadAt(block.payload, payload.data(), bytes) != static_cast<std::int64_t>(bytes)) {
      error = text::kCantReadInput;  // the index found the whole block there
      return false;
    }
    if (!PutBlock(block.header, payload.data(), count, ticks, cursor, gathered, error, fits)) return false;
  }
  return Finish(index.headers, channel, rate, gathered, error);
}

}  // namespace

bool FileAlignedRate(const HeaderSet& headers, std::int32_t& rate, std::string& error) {
  // Set first, so that a file without any aligned channel succeeds with rate 0, which callers must
  // check before dividing by it.
  rate = 0;
  switch (FindAlignedRate(headers, rate)) {
    case RateProblem::NotSubmultiple:
      error = text::kNotSubmultiple;
      return false;
    case RateProblem::MoreThanOneRate:
      error = text::kMoreThanOneRate;
      return false;
    case RateProblem::None:
      break;
  }
  return true;
}

bool IndexSlowBlocks(const std::string& path, SlowBlockIndex& index, std::string& error) {
  // Emptied first because the walk appends to the lists: an index used again would otherwise mix
  // the blocks of two files. After a failure it may hold the blocks found up to then, so it is to
  // be used only after true.
  index = SlowBlockIndex{};
  index.path = path;
  RecordingWalk walk(error, BlockWalk::Payloads::Skipped, BlockWalk::Reads::Ahead, BlockWalk::Channels::Checked);
  if (!walk.Open(path)) return false;
  // Covers both the copy of the headers and the growth of the lists within the walk.
  try {
    index.headers = walk.Headers();
    return walk.Walk([&](const DataBlockHeader& header, std::uint64_t offset, std::int32_t) {
      if (CarriesChannelSamples(header)) {
        // The samples start right after the block's header. The header is stored too, so that a
        // later gathering reads only payloads.
        index.blocks[static_cast<std::size_t>(header.channel())].push_back({offset + DataBlockHeader::kSize, header});
      }
      return true;
    });
  } catch (const std::bad_alloc&) {
    error = text::kOutOfMemory3;
    return false;
  }
}

bool GatherIndexedChannel(const SlowBlockIndex& index, std::int32_t channel, GatheredSlowChannel& gathered,
                          std::string& error, const std::function<bool(std::uint64_t)>& fits) {
  // PutBlock appends to what is there, so the samples and gaps of an earlier channel must go
  // first.
  gathered = GatheredSlowChannel{};
  if (!GatherIndexed(index, channel, gathered, error, fits)) {
    gathered = GatheredSlowChannel{};
    return false;
  }
  return true;
}

bool GatherSlowChannel(const std::string& path, std::int32_t channel, GatheredSlowChannel& gathered,
                       std::string& error, const std::function<bool(std::uint64_t)>& fits,
                       const std::function<bool()>& cancelled) {
  gathered = GatheredSlowChannel{};
  // After a cancellation this clears the channel as after a refusal, but error has no new message.
  if (!Gather(path, channel, gathered, error, fits, cancelled)) {
    gathered = GatheredSlowChannel{};
    return false;
  }
  return true;
}

}  // namespace zentrel
