// The step-by-step engine: the scan, the gather pass and AlignAndWrite.
#include "tests/support/ReferenceEngine.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include "convert/ArrayAlignment.h"
#include "convert/ConversionWalk.h"
#include "convert/ConversionMessages.h"
#include "convert/Converter.h"
#include "convert/GatherRules.h"
#include "tests/support/AlignedWriter.h"
#include "tests/support/ChannelAligner.h"

namespace zentrel::test {

namespace {

// Converts a file in two readings, holding the selected channels wholly in memory. Scan reads
// block headers and lets the job count samples and gaps; Run sizes buffers from those counts, so
// it needs a finished scan. GatherBlocks then copies other blocks straight to the output and
// collects the selected channels' samples, and AlignAndWrite appends these channels once the input
// is closed. The passes hand their results on through state_: buffers, counts, block templates and
// the largest block.
std::size_t Index(std::int32_t channel) { return static_cast<std::size_t>(channel); }

// The file is read in turn, a block's size at a time: the engine's memory is its
// buffers and work arrays, and nothing that reading threads would keep.
constexpr BlockWalk::Reads kReads = BlockWalk::Reads::InTurn;

}  // namespace

ReferenceEngine::ReferenceEngine(ConversionJob& job, std::uint64_t memoryLimit)
    : job_(job),
      request_(job.Request()),
      state_(job.State()),
      feedback_(job.Feedback()),
      memoryLimit_(memoryLimit) {}

// Run frees the buffers after AlignAndWrite; a run that stops earlier leaves them to this call.
ReferenceEngine::~ReferenceEngine() { ReleaseBuffers(); }

bool ReferenceEngine::Scan() {
  job_.BeginScan();
  ConversionWalk walk(job_, BlockWalk::Payloads::Skipped, kReads);
  if (!walk.Start(false) || !walk.Walk([&](const DataBlockHeader& header, std::uint64_t, std::int32_t samples) {
        job_.ScanBlock(header, samples);
        return true;
      })) {
    return false;
  }
  job_.EndScan();
  return true;
}

int ReferenceEngine::Run() {
  // Gathering continues from these values per channel, so leftovers of an earlier run would put
  // samples in the wrong places.
  state_.nextTimestamp.fill(0);
  state_.gatheredCount.fill(0);
  if (!AllocateBuffers() || !GatherBlocks()) {
    return -1;
  }
  job_.Input().Close();
  feedback_.SetStatus(text::kDoneReadingData);
  feedback_.SetProgress(1);
  const int aligned = AlignAndWrite();
  ReleaseBuffers();
  return aligned;
}

void ReferenceEngine::ReleaseBuffers() {
  for (auto& samples : state_.channelSamples) {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::int16_t>().swap(samples);
  }
}

bool ReferenceEngine::AllocateBuffers() {
  feedback_.SetStatus(text::kAllocatingBuffers);
  // Buffers must be empty before the loop below, which takes a filled one as the sign of a channel
  // number already seen.
  ReleaseBuffers();
  if (MemoryNeeded() > memoryLimit_) {
    // Timestamps far apart can ask for more than the machine has; refuse such a file
    // before zero-filling buffers would run the system out of memory.
    return job_.Fail(text::kOutOfMemory3);
  }
  for (const SlowChannelHeader& header : request_.headers.slowHeaders) {
    const std::size_t c = Index(header.channel());
    // The expected span, as the scan pass counted it in 32 bits.
    const std::uint32_t span = state_.sampleCount[c] + state_.gapCount[c];
    if (!state_.selected[c] || span == 0 || !state_.channelSamples[c].empty()) {
      continue;
    }
    try {
      // A span the vector cannot hold at all throws length_error, not bad_alloc; both end in the
      // same message. The 16 extra values lie outside the span that GatherContinuousBlock accepts.
      state_.channelSamples[c].resize(static_cast<std::size_t>(span) + 16);
    } catch (const std::bad_alloc&) {
      return job_.Fail(text::kOutOfMemory3);
    } catch (const std::length_error&) {
      return job_.Fail(text::kOutOfMemory3);
    }
  }
  return true;
}

// Adds up the work arrays for the longest span and one buffer per selected channel. It skips the
// same headers as AllocateBuffers, with counted in place of the filled buffer, so a number in two
// headers is not charged twice.
std::uint64_t ReferenceEngine::MemoryNeeded() const {
  std::array<bool, ConversionState::kChannels> counted{};
  std::uint64_t bytes = Converter::WorkArrayBytes(state_.maxSpan);
  for (const SlowChannelHeader& header : request_.headers.slowHeaders) {
    const std::size_t c = Index(header.channel());
    const std::uint32_t span = state_.sampleCount[c] + state_.gapCount[c];
    if (state_.selected[c] && span != 0 && !counted[c]) {
      counted[c] = true;
      bytes += Converter::ChannelBufferBytes(span);
    }
  }
  return bytes;
}

bool ReferenceEngine::GatherBlocks() {
  state_.largestBlock = 0;
  started_.fill(false);
  feedback_.SetStatus(text::kReadingData);
  const std::uint64_t length = job_.Input().Length();
  std::uint64_t bytesRead = 0;
  int lastPercentage = -1;
  ConversionWalk walk(job_, BlockWalk::Payloads::Kept, kReads);
  return walk.Start(false) && walk.Walk([&](const DataBlockHeader& header, std::uint64_t, std::int32_t samples) {
    bytesRead += DataBlockHeader::kSize;
    // Blocks that are not gathered go out as they are read, which puts them ahead of the aligned
    // channels in the output.
    if (header.waveforms() <= 0) {
      if (!job_.Write(header.bytes.data(), DataBlockHeader::kSize)) {
        return false;
      }
    } else {
      bytesRead += 2 * static_cast<std::uint64_t>(samples);
      // The order of the tests matters: selected is indexed for blocks that CarriesChannelSamples
      // accepts and for no others.
      if (CarriesChannelSamples(header) && state_.selected[Index(header.channel())]) {
        if (!GatherContinuousBlock(header, walk.Payload(), samples)) {
          return false;
        }
      } else if (!job_.Write(header.bytes.data(), DataBlockHeader::kSize) ||
                 !job_.Write(walk.Payload(), 2 * static_cast<std::size_t>(samples))) {
        return false;
      }
    }
    // A length of 0 would be a division by zero below; the block itself is already handled.
    if (length == 0) {
      return true;
    }
    const double percentage = static_cast<double>(static_cast<float>(bytesRead)) * 100 /
                              static_cast<double>(static_cast<float>(length));
    // Only a file that grew while it was read can pass 100.
    const int position = static_cast<int>(std::min(percentage, 100.0));
    // Starting from -1, this reports the first position, even 0, and then only higher whole
    // percentages, so messages are pumped at most 101 times in a pass.
    if (position > lastPercentage) {
      feedback_.SetProgress(position);
      lastPercentage = position;
      feedback_.PumpMessages();
    }
    return true;
  });
}

// Places one block's samples behind those gathered so far. The checks come before the buffer is
// touched, and the counters in state_ are updated at the end, so a refused block leaves both
// unchanged.
bool ReferenceEngine::GatherContinuousBlock(const DataBlockHeader& header, const std::uint8_t* payload,
                                            std::int32_t samples) {
  const std::size_t c = Index(header.channel());
  const std::int32_t userChannel = header.channel() + 1;
  if (header.waveforms() > 1) {
    return job_.Fail(text::FormatMessage(text::kSeveralWaveforms, userChannel));
  }
  const auto ticks = static_cast<std::uint32_t>(state_.ticksPerSample);
  const std::uint32_t timestamp = header.timestamp();
  GatherCursor cursor;
  cursor.gathered = state_.gatheredCount[c];
  cursor.nextTimestamp = state_.nextTimestamp[c];
  cursor.started = started_[c];
  const BlockPlace place = PlaceBlock(cursor, timestamp, ticks);
  if (place.overlaps) {
    return job_.Fail(text::FormatMessage(text::kBlocksOverlap, userChannel));
  }
  if (place.opensChannel) {
    // A channel's aligned blocks take their fields and start time from its first
    // block with samples: a block read while nothing is gathered yet is the
    // template until one with samples follows.
    state_.blockTemplate[c] = header;
  }
  const std::uint32_t span = state_.sampleCount[c] + state_.gapCount[c];
  // The sum is made in 64 bits, so it does not wrap at 32. With a span of 1000, a block of 12
  // samples at position 990 ends at 1002 and is refused.
  const std::uint64_t gatheredAfter = place.position + static_cast<std::uint64_t>(samples);
  if (gatheredAfter > span || gatheredAfter > state_.channelSamples[c].size()) {
    return job_.Fail(text::FormatMessage(text::kMoreThanSpan, userChannel));
  }
  // With 100 gathered, a fill of 3 and 50 samples, zeros go to 100..102 and samples to 103..152.
  std::int16_t* destination = state_.channelSamples[c].data() + state_.gatheredCount[c];
  std::fill(destination, destination + place.fill, std::int16_t{0});
  destination += place.fill;
  for (std::int32_t i = 0; i < samples; ++i) {
    destination[i] = le::ReadI16(&payload[2 * static_cast<std::size_t>(i)]);
  }
  PassBlock(cursor, place, timestamp, header.words(), samples, ticks);
  started_[c] = cursor.started;
  state_.nextTimestamp[c] = cursor.nextTimestamp;
  state_.gatheredCount[c] = static_cast<std::uint32_t>(cursor.gathered);
  // Taken over all gathered channels, because AlignedWriter cuts them all to one block size.
  state_.largestBlock = std::max(state_.largestBlock, samples);
  return true;
}

// Aligns each gathered channel in its own buffer and then writes it, so one pair of work arrays,
// reserved for the longest span, serves them all. Returns 0, or -1 at the first failure or stop.
int ReferenceEngine::AlignAndWrite() {
  ChannelAligner aligner(request_.chain, Converter::kOversampling);
  switch (aligner.Reserve(state_.maxSpan)) {
    case ChannelAligner::ReserveResult::FirstArrayFailed:
      job_.Fail(text::kOutOfMemory1);
      return -1;
    case ChannelAligner::ReserveResult::SecondArrayFailed:
      job_.Fail(text::kOutOfMemory2);
      return -1;
    case ChannelAligner::ReserveResult::Ok:
      break;
  }
  const std::uint32_t ticksPerBlock =
      static_cast<std::uint32_t>(state_.ticksPerSample) * static_cast<std::uint32_t>(state_.largestBlock);
  AlignedWriter writer(job_.Output(), feedback_, state_.largestBlock, ticksPerBlock);
  // A channel number that two headers carry is written once, at its first header.
  std::array<bool, ConversionState::kChannels> written{};
  for (const SlowChannelHeader& header : request_.headers.slowHeaders) {
    const std::int32_t channel = header.channel();
    if (!ConversionState::IsChannelNumber(channel)) {
      continue;
    }
    const auto c = static_cast<std::size_t>(channel);
    const std::uint32_t n = state_.gatheredCount[c];
    if (n == 0 || written[c]) {
      continue;
    }
    // A stop request is looked at between channels; a channel whose alignment has begun is not
    // interrupted by this test.
    if (job_.Stopped()) {
      return -1;
    }
    written[c] = true;
    feedback_.SetStatus(text::FormatMessage(text::kAligningChannel, channel + 1));
    feedback_.SetProgress(1);
    // The phase method runs the channel through the correction, in place.
    std::string phaseError;
    bool aligned = n <= state_.channelSamples[c].size();
    if (aligned) {
      aligned = request_.settings.method == AlignmentMethod::Phase
                    ? AlignSampleRows(request_.settings, state_.slowRate, state_.channelSamples[c].data(),
                                      state_.channelSamples[c].data(), 1, n, 1, phaseError)
                    : aligner.Align(state_.channelSamples[c].data(), n);
    }
    if (!aligned) {
      job_.Fail(text::FormatMessage(text::kMoreThanSpan, channel + 1));
      return -1;
    }
    feedback_.SetProgress(95);
    feedback_.SetStatus(text::FormatMessage(text::kWritingChannel, channel + 1));
    if (!writer.WriteChannel(state_.blockTemplate[c], state_.channelSamples[c].data(), n)) {
      job_.Fail(job_.CantWriteOutput());
      return -1;
    }
  }
  feedback_.SetProgress(1);
  feedback_.SetStatus(text::kReady);
  return 0;
}

EngineMaker ReferenceEngineMaker(std::uint64_t memoryLimit) {
  // The limit is captured by value, so the maker stays usable after this call returns.
  return [memoryLimit](ConversionJob& job) { return std::make_unique<ReferenceEngine>(job, memoryLimit); };
}

EngineMaker MakerFor(TestedEngine engine) {
  return engine == TestedEngine::Reference ? ReferenceEngineMaker() : EngineMaker{};
}

}  // namespace zentrel::test
