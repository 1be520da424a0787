// Converter::ConvertFile and its passes over the input file.
#include "convert/ConversionJob.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "convert/ConversionMessages.h"
#include "convert/GatherRules.h"
#include "convert/OutputGuard.h"
#include "convert/SlowRateRules.h"
#include "datafile/HeaderSet.h"

namespace zentrel {

namespace {

constexpr std::size_t kPayloadBytes = 2 * static_cast<std::size_t>(kMaxBlockSamples);

std::size_t Index(std::int32_t channel) { return static_cast<std::size_t>(channel); }

}  // namespace

int Converter::ConvertFile(bool batch) {
  ConversionJob job(*this);
  return job.Run(batch);
}

ConversionJob::ConversionJob(Converter& converter)
    : converter_(converter),
      state_(converter.state_),
      log_(converter.feedback_),
      feedback_(log_),
      payload_(kPayloadBytes) {}

ConversionJob::~ConversionJob() { ReleaseBuffers(); }

int ConversionJob::Run(bool batch) {
  if (converter_.inputPath_.empty()) {
    return -1;
  }
  converter_.outputPath_ = converter_.outputOverride_
                               ? *converter_.outputOverride_
                               : Converter::AlignedPathFor(converter_.inputPath_);
  requested_ = state_.selected;
  if (!OpenFiles() || !CopyHeaders() || !ValidateRates()) {
    return -1;
  }
  // Devices and pipes cannot be filled in place; they take the reference engine,
  // and get no record.
  recording_ = converter_.record_.has_value() && output_.IsRegularFile();
  const bool streaming = converter_.engine_ == ConversionEngine::Streaming && output_.IsRegularFile();
  if (!(streaming ? IndexBlocks() : ScanBlocks())) {
    return -1;
  }
  ComputeExpectedLengths();
  if (!ReportBlockOrderProblem()) {
    return -1;
  }
  if (!streaming && !input_.Seek(firstBlockPosition_)) {
    Fail(text::kCantReadInput);
    return -1;
  }
  feedback_.SetProgress(kStartPercentage);
  state_.nextTimestamp.fill(0);
  state_.gatheredCount.fill(0);
  if (state_.maxSpan == 0) {
    Fail(text::kNoSamples);
    return -1;
  }
  if (!ConfigureChain()) {
    return -1;
  }
  if (streaming) {
    // The index, the windows and the chunk buffers come from the heap.
    try {
      return RunStreaming(batch);
    } catch (const std::bad_alloc&) {
      Fail(text::kOutOfMemory3);
      return -1;
    }
  }
  if (!AllocateBuffers() || !GatherBlocks()) {
    return -1;
  }
  input_.Close();
  feedback_.SetStatus(text::kDoneReadingData);
  feedback_.SetProgress(1);
  const int aligned = converter_.AlignAndWrite(output_);
  ReleaseBuffers();
  if (aligned != 0 || !FinishOutput() || !WriteRecord()) {
    return -1;
  }
  if (!batch) {
    feedback_.ShowMessage(text::FormatMessage(text::kOutputWritten, converter_.outputPath_.c_str()));
  }
  return 0;
}

bool ConversionJob::Fail(const std::string& message) {
  feedback_.ShowMessage(message);
  return false;
}

bool ConversionJob::OpenFiles() {
  const std::string& outputPath = converter_.outputPath_;
  if (OutputWouldReplaceInput(outputPath, converter_.inputPath_)) {
    return Fail(text::FormatMessage(text::kOutputIsInput, converter_.inputPath_.c_str()));
  }
  if (!output_.CreateWhole(outputPath)) {
    return Fail(text::kCantOpenOutput);
  }
  if (!input_.Open(converter_.inputPath_)) {
    return Fail(text::kCantOpenInput);
  }
  return true;
}

bool ConversionJob::CopyHeaders() {
  HeaderSet headers;
  std::string error;
  if (!ReadHeaders(input_, headers, error)) {
    return Fail(error);
  }
  if (!Write(headers.fileHeader.bytes.data(), FileHeader::kSize)) {
    return false;
  }
  feedback_.SetStatus(text::kWritingHeaders);
  for (const SpikeChannelHeader& header : headers.spikeHeaders) {
    if (!Write(header.bytes.data(), SpikeChannelHeader::kSize)) {
      return false;
    }
  }
  for (const EventChannelHeader& header : headers.eventHeaders) {
    if (!Write(header.bytes.data(), EventChannelHeader::kSize)) {
      return false;
    }
  }
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    if (!Write(header.bytes.data(), SlowChannelHeader::kSize)) {
      return false;
    }
  }
  converter_.headers_ = std::move(headers);
  firstBlockPosition_ = input_.Position();
  return true;
}

bool ConversionJob::ValidateRates() {
  const std::int32_t fastRate = converter_.headers_.fileHeader.fastRate();
  carried_.fill(false);
  for (const SlowChannelHeader& header : converter_.headers_.slowHeaders) {
    const std::int32_t channel = header.channel();
    if (!ConversionState::IsChannelNumber(channel)) {
      continue;  // ReadHeaders refuses such headers
    }
    carried_[Index(channel)] = true;
    if (!IsAlignedRate(header.freq())) {
      state_.selected[Index(channel)] = false;
    }
  }
  // A rate kept from an earlier run stays, and must suit this file as well.
  switch (FindAlignedRate(converter_.headers_, state_.slowRate)) {
    case RateProblem::NotSubmultiple:
      return Fail(text::kNotSubmultiple);
    case RateProblem::MoreThanOneRate:
      return Fail(text::kMoreThanOneRate);
    case RateProblem::None:
      break;
  }
  state_.ticksPerSample = state_.slowRate != 0 ? fastRate / state_.slowRate : 40;
  // Blocks of a channel number without a header are copied through, never aligned.
  for (std::size_t c = 0; c < carried_.size(); ++c) {
    if (!carried_[c]) {
      state_.selected[c] = false;
    }
  }
  return true;
}

ConversionJob::BlockRead ConversionJob::ReadBlock(DataBlockHeader& header, std::int32_t& samples) {
  if (Stopped()) {
    return BlockRead::Failed;
  }
  if (!ReadBlockHeader(input_, header)) {
    if (input_.Failed()) {
      Fail(text::kCantReadInput);
      return BlockRead::Failed;
    }
    return BlockRead::End;
  }
  if (!ExamineBlock(header, samples)) {
    return BlockRead::Failed;
  }
  const std::size_t bytes = 2 * static_cast<std::size_t>(samples);
  if (bytes > 0 && input_.Read(payload_.data(), bytes) != bytes) {
    if (input_.Failed()) {
      Fail(text::kCantReadInput);
      return BlockRead::Failed;
    }
    cutShort_ = true;
    return BlockRead::End;
  }
  return BlockRead::Block;
}

bool ConversionJob::ExamineBlock(const DataBlockHeader& header, std::int32_t& samples) {
  switch (CountSamples(header, samples)) {
    case BlockCounts::Negative:
      return Fail(text::kNegativeBlockCounts);
    case BlockCounts::TooLarge:
      return Fail(text::kBlockTooLarge);
    case BlockCounts::Fine:
      break;
  }
  if (header.type() == kContinuousBlockType && samples > 0 &&
      !ConversionState::IsChannelNumber(header.channel())) {
    return Fail(text::FormatMessage(text::kChannelOutOfRange, header.channel() + 1));
  }
  return true;
}

void ConversionJob::BeginScan() {
  state_.maxSpan = 0;
  state_.sampleCount.fill(0);
  state_.gapCount.fill(0);
  state_.firstBlock.fill(DataBlockHeader{});
  state_.lastBlock.fill(DataBlockHeader{});
  scanSeen_.fill(false);
  scanStarted_.fill(false);
  scanFaulty_.fill(false);
  scanNext_.fill(0);
  orderProblems_.clear();
}

void ConversionJob::ScanBlock(const DataBlockHeader& header, std::int32_t samples) {
  const std::int32_t channel = header.channel();
  if (header.type() != kContinuousBlockType || header.waveforms() <= 0 ||
      !ConversionState::IsChannelNumber(channel)) {
    return;
  }
  const std::size_t c = Index(channel);
  if (state_.selected[c] && !scanFaulty_[c]) {
    const char* problem = nullptr;
    GatherCursor cursor;
    cursor.nextTimestamp = scanNext_[c];
    cursor.started = scanStarted_[c];
    if (header.waveforms() > 1) {
      problem = text::kSeveralWaveforms;
    } else if (PlaceBlock(cursor, header.timestamp(), static_cast<std::uint32_t>(state_.ticksPerSample)).overlaps) {
      problem = text::kBlocksOverlap;
    }
    if (problem != nullptr) {
      scanFaulty_[c] = true;
      orderProblems_.push_back({channel, problem});
    }
    scanNext_[c] = header.timestamp() +
                   static_cast<std::uint32_t>(header.words()) * static_cast<std::uint32_t>(state_.ticksPerSample);
  }
  if (!scanSeen_[c]) {
    state_.firstBlock[c] = header;
    scanSeen_[c] = true;
  }
  if (!scanStarted_[c] && samples > 0) {
    // An empty block in front of a channel's first samples neither heads its
    // aligned blocks nor earns it leading zeros.
    firstWithSamples_[c] = header;
    scanStarted_[c] = true;
  }
  state_.lastBlock[c] = header;
  state_.sampleCount[c] += static_cast<std::uint32_t>(samples);
}

bool ConversionJob::ScanBlocks() {
  BeginScan();
  DataBlockHeader header;
  std::int32_t samples = 0;
  for (;;) {
    const BlockRead read = ReadBlock(header, samples);
    if (read == BlockRead::Failed) {
      return false;
    }
    if (read == BlockRead::End) {
      break;
    }
    ScanBlock(header, samples);
  }
  if (cutShort_) {
    feedback_.ShowMessage(text::kCutShort);
  }
  return true;
}

void ConversionJob::ComputeExpectedLengths() {
  const auto ticks = static_cast<std::uint32_t>(state_.ticksPerSample);
  for (std::size_t c = 0; c < static_cast<std::size_t>(ConversionState::kChannels); ++c) {
    if (state_.sampleCount[c] == 0) {
      state_.selected[c] = false;
      continue;
    }
    if (!state_.selected[c]) {
      continue;
    }
    const DataBlockHeader& first = state_.firstBlock[c];
    const DataBlockHeader& last = state_.lastBlock[c];
    const std::uint32_t span =
        (static_cast<std::uint32_t>(last.words()) * ticks + last.timestamp() - first.timestamp()) /
        ticks;
    if (span > state_.maxSpan) {
      state_.maxSpan = span;
    }
    state_.gapCount[c] = span - state_.sampleCount[c];
  }
}

bool ConversionJob::ReportBlockOrderProblem() {
  // Channels without samples were deselected meanwhile; their blocks are copied.
  for (const OrderProblem& problem : orderProblems_) {
    if (state_.selected[Index(problem.channel)]) {
      return Fail(text::FormatMessage(problem.message, problem.channel + 1));
    }
  }
  return true;
}

bool ConversionJob::ConfigureChain() {
  feedback_.ReadFrequencies(converter_.settings_);
  if (converter_.filterChainConfigured_ && converter_.chain_.SlowRate() == state_.slowRate) {
    return true;
  }
  BusyCursor busy(feedback_);
  feedback_.SetStatus(text::kInitializingFilters);
  converter_.settings_.slowRate = state_.slowRate;
  converter_.settings_.oversampling = Converter::kOversampling;
  if (converter_.chain_.Configure(converter_.settings_, feedback_) != 0) {
    converter_.filterChainConfigured_ = false;
    return Fail(text::kFilterInitFailed);
  }
  converter_.filterChainConfigured_ = true;
  return true;
}

bool ConversionJob::AllocateBuffers() {
  feedback_.SetStatus(text::kAllocatingBuffers);
  ReleaseBuffers();
  if (MemoryNeeded() > converter_.memoryLimit_) {
    // Timestamps far apart can ask for more than the machine has; refuse such a file
    // before zero-filling buffers would run the system out of memory.
    return Fail(text::kOutOfMemory3);
  }
  for (const SlowChannelHeader& header : converter_.headers_.slowHeaders) {
    const std::size_t c = Index(header.channel());
    // The expected span, as the scan pass counted it in 32 bits.
    const std::uint32_t span = state_.sampleCount[c] + state_.gapCount[c];
    if (!state_.selected[c] || span == 0 || !state_.channelSamples[c].empty()) {
      continue;
    }
    try {
      state_.channelSamples[c].resize(static_cast<std::size_t>(span) + 16);
    } catch (const std::bad_alloc&) {
      return Fail(text::kOutOfMemory3);
    } catch (const std::length_error&) {
      return Fail(text::kOutOfMemory3);
    }
  }
  return true;
}

std::uint64_t ConversionJob::MemoryNeeded() const {
  std::array<bool, ConversionState::kChannels> counted{};
  std::uint64_t bytes = Converter::WorkArrayBytes(state_.maxSpan);
  for (const SlowChannelHeader& header : converter_.headers_.slowHeaders) {
    const std::size_t c = Index(header.channel());
    const std::uint32_t span = state_.sampleCount[c] + state_.gapCount[c];
    if (state_.selected[c] && span != 0 && !counted[c]) {
      counted[c] = true;
      bytes += Converter::ChannelBufferBytes(span);
    }
  }
  return bytes;
}

bool ConversionJob::GatherBlocks() {
  state_.largestBlock = 0;
  started_.fill(false);
  feedback_.SetStatus(text::kReadingData);
  const std::uint64_t length = input_.Length();
  std::uint64_t bytesRead = 0;
  int lastPercentage = -1;
  DataBlockHeader header;
  std::int32_t samples = 0;
  for (;;) {
    const BlockRead read = ReadBlock(header, samples);
    if (read == BlockRead::Failed) {
      return false;
    }
    if (read == BlockRead::End) {
      break;
    }
    bytesRead += DataBlockHeader::kSize;
    if (header.waveforms() <= 0) {
      if (!Write(header.bytes.data(), DataBlockHeader::kSize)) {
        return false;
      }
    } else {
      bytesRead += 2 * static_cast<std::uint64_t>(samples);
      const std::int32_t channel = header.channel();
      const bool gathered = header.type() == kContinuousBlockType &&
                            ConversionState::IsChannelNumber(channel) && state_.selected[Index(channel)];
      if (gathered) {
        if (!GatherContinuousBlock(header, samples)) {
          return false;
        }
      } else if (!Write(header.bytes.data(), DataBlockHeader::kSize) ||
                 !Write(payload_.data(), 2 * static_cast<std::size_t>(samples))) {
        return false;
      }
    }
    if (length == 0) {
      continue;
    }
    const double percentage = static_cast<double>(static_cast<float>(bytesRead)) * 100 /
                              static_cast<double>(static_cast<float>(length));
    // Only a file that grew while it was read can pass 100.
    const int position = static_cast<int>(std::min(percentage, 100.0));
    if (position > lastPercentage) {
      feedback_.SetProgress(position);
      lastPercentage = position;
      feedback_.PumpMessages();
    }
  }
  return true;
}

bool ConversionJob::GatherContinuousBlock(const DataBlockHeader& header, std::int32_t samples) {
  const std::size_t c = Index(header.channel());
  const std::int32_t userChannel = header.channel() + 1;
  if (header.waveforms() > 1) {
    return Fail(text::FormatMessage(text::kSeveralWaveforms, userChannel));
  }
  const auto ticks = static_cast<std::uint32_t>(state_.ticksPerSample);
  const std::uint32_t timestamp = header.timestamp();
  GatherCursor cursor;
  cursor.gathered = state_.gatheredCount[c];
  cursor.nextTimestamp = state_.nextTimestamp[c];
  cursor.started = started_[c];
  const BlockPlace place = PlaceBlock(cursor, timestamp, ticks);
  if (place.overlaps) {
    return Fail(text::FormatMessage(text::kBlocksOverlap, userChannel));
  }
  if (place.opensChannel) {
    // A channel's aligned blocks take their fields and start time from its first
    // block with samples: a block read while nothing is gathered yet is the
    // template until one with samples follows.
    state_.blockTemplate[c] = header;
  }
  const std::uint32_t span = state_.sampleCount[c] + state_.gapCount[c];
  const std::uint64_t gatheredAfter = place.position + static_cast<std::uint64_t>(samples);
  if (gatheredAfter > span || gatheredAfter > state_.channelSamples[c].size()) {
    return Fail(text::FormatMessage(text::kMoreThanSpan, userChannel));
  }
  std::int16_t* destination = state_.channelSamples[c].data() + state_.gatheredCount[c];
  std::fill(destination, destination + place.fill, std::int16_t{0});
  destination += place.fill;
  for (std::int32_t i = 0; i < samples; ++i) {
    destination[i] = le::ReadI16(&payload_[2 * static_cast<std::size_t>(i)]);
  }
  PassBlock(cursor, place, timestamp, header.words(), samples, ticks);
  started_[c] = cursor.started;
  state_.nextTimestamp[c] = cursor.nextTimestamp;
  state_.gatheredCount[c] = static_cast<std::uint32_t>(cursor.gathered);
  state_.largestBlock = std::max(state_.largestBlock, samples);
  return true;
}

bool ConversionJob::FinishOutput() {
  if (Stopped()) {
    return false;
  }
  // Forcing the output to the disk mostly waits; the record's hash of it is read
  // back meanwhile, through a handle opened before the rename.
  outputHash_ = OutputHash{};
  InputFile written;
  std::thread hashing;
  if (recording_ && output_.IsRegularFile() && output_.Flush() && written.Open(output_.WritingPath())) {
    try {
      hashing = std::thread([this, &written] {
        outputHash_.done = HashFile(written, outputHash_.hex, outputHash_.bytes);
      });
    } catch (const std::system_error&) {
      // No thread to spare: the record reads the output after the rename.
    }
  }
  const bool committed = output_.Commit();
  if (hashing.joinable()) {
    hashing.join();
  }
  if (committed) {
    return true;
  }
  return Fail(text::FormatMessage(text::kCantWriteOutput, converter_.outputPath_.c_str()));
}

bool ConversionJob::Write(const void* data, std::size_t n) {
  if (n == 0 || output_.Write(data, n)) {
    return true;
  }
  return Fail(text::FormatMessage(text::kCantWriteOutput, converter_.outputPath_.c_str()));
}

void ConversionJob::ReleaseBuffers() {
  for (auto& samples : state_.channelSamples) {
    std::vector<std::int16_t>().swap(samples);
  }
}

}  // namespace zentrel
