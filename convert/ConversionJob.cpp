// A conversion run: the output, the headers, the rate check, the scan's
// bookkeeping and checks, the chain, and the finished output.
#include "convert/ConversionJob.h"

#include <algorithm>
#include <memory>
#include <new>

#include "convert/ConversionMessages.h"
#include "convert/ConversionRecord.h"
#include "convert/Converter.h"
#include "convert/GatherRules.h"
#include "convert/OutputGuard.h"
#include "convert/SlowRateRules.h"
#include "convert/StreamingEngine.h"
#include "datafile/HeaderSet.h"
#include "platform/Platform.h"

namespace zentrel {

namespace {

// A negative number would turn into a huge index, so ValidateRates tests a header's channel with
// IsChannelNumber before it comes here.
std::size_t Index(std::int32_t channel) { return static_cast<std::size_t>(channel); }

// Bytes a pipe or a device is handed at a time from its temporary file.
constexpr std::size_t kDeliveryBytes = std::size_t{1} << 20;

}  // namespace

// state_ refers to the request's own state, so a channel deselected during the run is deselected
// there too. feedback_ refers to log_ and not to the front end, so that messages shown through it
// are also kept for the record.
ConversionJob::ConversionJob(ConversionRequest& request)
    : request_(request), state_(request.state), log_(request.feedback), feedback_(log_) {}

// The steps depend on their order: the headers give the rates, the rates give the ticks per sample
// the scan needs, and the scan gives the spans and order problems checked before the chain is
// configured. The first step that fails ends the run with -1.
int ConversionJob::Run(bool batch) {
  if (request_.inputPath.empty()) {
    return -1;
  }
  // Copied before ValidateRates and ComputeExpectedLengths clear flags in state_.selected, so the
  // record gets the selection as it was asked for.
  requested_ = state_.selected;
  if (!OpenFiles() || !CopyHeaders() || !ValidateRates()) {
    return -1;
  }
  // Only a whole output, which gets a name of its own, has a record.
  recording_ = request_.record != nullptr && output_.IsWhole();
  if (request_.record != nullptr && !recording_) {
    feedback_.ShowMessage(text::FormatMessage(text::kNoRecordForStream, request_.outputPath.c_str()));
  }
  const std::unique_ptr<ConversionEngine> engine =
      request_.engine ? request_.engine(*this) : std::make_unique<StreamingEngine>(*this);
  if (!engine->Scan()) {
    return -1;
  }
  // Must come before ReportBlockOrderProblem: it deselects channels without samples, and problems
  // of deselected channels do not stop the run.
  ComputeExpectedLengths();
  if (!ReportBlockOrderProblem()) {
    return -1;
  }
  feedback_.SetProgress(kStartPercentage);
  // Still 0 when no channel is both selected and has samples, so a run with nothing to align ends
  // here and its output is not finished.
  if (state_.maxSpan == 0) {
    Fail(text::kNoSamples);
    return -1;
  }
  if (!ConfigureChain()) {
    return -1;
  }
  int result = -1;
  // The index, the windows and the chunk buffers come from the heap.
  try {
    result = engine->Run();
  } catch (const std::bad_alloc&) {
    Fail(text::kOutOfMemory3);
    return -1;
  }
  if (result != 0 || !FinishOutput()) {
    return -1;
  }
  // In a batch the message for each written file is left out.
  if (!batch) {
    feedback_.ShowMessage(text::FormatMessage(text::kOutputWritten, request_.outputPath.c_str()));
  }
  return 0;
}

bool ConversionJob::Fail(const std::string& message) {
  feedback_.ShowMessage(message);
  return false;
}

bool ConversionJob::OpenFiles() {
  const std::string& outputPath = request_.outputPath;
  // Tested before the output is created, while the input is still untouched.
  if (OutputWouldReplaceInput(outputPath, request_.inputPath)) {
    return Fail(text::FormatMessage(text::kOutputIsInput, request_.inputPath.c_str()));
  }
  if (!output_.CreateWhole(outputPath)) {
    // The system's reason is fetched at once, because a later system call could replace it.
    feedback_.ShowOpenFailure(text::kCantOpenOutput, platform::LastErrorText());
    return false;
  }
  if (!output_.IsRegularFile() && !StartSpool()) {
    return false;
  }
  if (!input_.Open(request_.inputPath)) {
    feedback_.ShowOpenFailure(text::kCantOpenInput, platform::LastErrorText());
    return false;
  }
  return true;
}

bool ConversionJob::StartSpool() {
  // A pipe or a device takes its bytes in order only, and the streaming engine
  // writes each piece where it belongs as it is done: the output is put together
  // in a temporary file first, then copied.
  spoolFolder_ = platform::TemporaryFolder();
  if (!spool_.CreateTemporary(spoolFolder_)) {
    return Fail(text::FormatMessage(text::kCantMakeTemporary, spoolFolder_.c_str(), request_.outputPath.c_str(),
                                    platform::LastErrorText().c_str(), platform::TemporaryFolderVariable()));
  }
  // From here Output() gives spool_, so the headers, the first bytes written, already go to the
  // temporary file.
  spooled_ = true;
  return true;
}

bool ConversionJob::DeliverOutput(const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  // FinishOutput calls this whether or not the bytes were copied earlier; a second call finds
  // spooled_ cleared and succeeds without writing anything twice.
  if (!spooled_) {
    return true;
  }
  std::uint64_t total = 0;
  // Flushed before the size is taken, because total decides how far the loop below copies.
  if (!spool_.Flush() || !spool_.Size(total)) {
    return Fail(CantWriteOutput());
  }
  // From here on a failed write is the output's own.
  spooled_ = false;
  std::vector<std::uint8_t> bytes(kDeliveryBytes);
  for (std::uint64_t done = 0; done < total;) {
    if (Stopped()) {
      return false;
    }
    // The last piece is what remains: a total of 2,500,000 bytes goes out as 1,048,576, 1,048,576
    // and 402,848. With a total of 0 the loop does not run.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kDeliveryBytes, total - done));
    // A short read counts as a failure too, since the output would otherwise get bytes that were
    // never read.
    if (spool_.ReadAt(done, bytes.data(), n) != static_cast<std::int64_t>(n)) {
      return Fail(text::FormatMessage(text::kCantReadTemporary, spoolFolder_.c_str(), request_.outputPath.c_str(),
                                      platform::LastErrorText().c_str(), platform::TemporaryFolderVariable()));
    }
    if (!output_.Write(bytes.data(), n)) {
      return Fail(CantWriteDestination());
    }
    done += n;
    if (progress) {
      progress(done, total);
    }
  }
  spool_.Discard();
  return true;
}

bool ConversionJob::CopyHeaders() {
  HeaderSet headers;
  std::string error;
  if (!ReadHeaders(input_, headers, error)) {
    return Fail(error);
  }
  // The headers are written in the order file, spike, event, slow, and the blocks follow them.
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
  // Handed over only after every header was written, so a failure above leaves the request's
  // headers as they were. ValidateRates reads them from there.
  request_.headers = std::move(headers);
  firstBlockPosition_ = input_.Position();
  return true;
}

// Narrows the selection to channels that have a slow header with an aligned rate, and sets the
// ticks per sample used by the scan and the span calculation.
bool ConversionJob::ValidateRates() {
  const std::int32_t fastRate = request_.headers.fileHeader.fastRate();
  carried_.fill(false);
  for (const SlowChannelHeader& header : request_.headers.slowHeaders) {
    const std::int32_t channel = header.channel();
    if (!ConversionState::IsChannelNumber(channel)) {
      continue;  // ReadHeaders refuses such headers
    }
    carried_[Index(channel)] = true;
    // The channel is only deselected; another rate in the file is no error at this point.
    if (!IsAlignedRate(header.freq())) {
      state_.selected[Index(channel)] = false;
    }
  }
  // A rate kept from an earlier run stays, and must suit this file as well.
  switch (FindAlignedRate(request_.headers, state_.slowRate)) {
    case RateProblem::NotSubmultiple:
      return Fail(text::kNotSubmultiple);
    case RateProblem::MoreThanOneRate:
      return Fail(text::kMoreThanOneRate);
    case RateProblem::None:
      break;
  }
  // A fast rate of 40000 and a slow rate of 1000 give 40 ticks per sample. Without a slow rate the
  // fixed 40 avoids a division by zero here and keeps the later divisor nonzero.
  state_.ticksPerSample = state_.slowRate != 0 ? fastRate / state_.slowRate : 40;
  // Blocks of a channel number without a header are copied through, never aligned.
  for (std::size_t c = 0; c < carried_.size(); ++c) {
    if (!carried_[c]) {
      state_.selected[c] = false;
    }
  }
  return true;
}

// firstWithSamples_ is not cleared: with scanStarted_ false, the next block with samples
// overwrites a channel's entry. maxSpan has to start at 0 because ComputeExpectedLengths only
// raises it.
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
  if (!CarriesChannelSamples(header)) {
    return;
  }
  const std::int32_t channel = header.channel();
  const std::size_t c = Index(channel);
  // Once a channel is marked faulty its blocks are no longer checked, so orderProblems_ holds at
  // most one entry per channel, in file order.
  if (state_.selected[c] && !scanFaulty_[c]) {
    const char* problem = nullptr;
    GatherCursor cursor;
    cursor.nextTimestamp = scanNext_[c];
    cursor.started = scanStarted_[c];
    // Tested first, so a block that also overlaps is reported for its several waveforms.
    if (header.waveforms() > 1) {
      problem = text::kSeveralWaveforms;
    } else if (PlaceBlock(cursor, header.timestamp(), static_cast<std::uint32_t>(state_.ticksPerSample)).overlaps) {
      problem = text::kBlocksOverlap;
    }
    if (problem != nullptr) {
      scanFaulty_[c] = true;
      // Only noted here, not shown: whether it matters is known after the scan, when channels
      // without samples have been deselected.
      orderProblems_.push_back({channel, problem});
    }
    // The timestamp at which the next block may follow without a gap. With 40 ticks per sample, a
    // block of 100 words at 1000 gives 5000; one starting at 4960 would reach back into it.
    scanNext_[c] = header.timestamp() +
                   static_cast<std::uint32_t>(header.words()) * static_cast<std::uint32_t>(state_.ticksPerSample);
  }
  // Takes the first block even when it is empty, unlike firstWithSamples_ below. The span is
  // measured from this one.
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
  // Kept for unselected channels as well, like the count below; only the order check above depends
  // on the selection.
  state_.lastBlock[c] = header;
  state_.sampleCount[c] += static_cast<std::uint32_t>(samples);
}

void ConversionJob::EndScan() {
  // A notice, not a failure: the run goes on, and the message is kept in log_ for the record.
  if (cutShort_) {
    feedback_.ShowMessage(text::kCutShort);
  }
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
    // From the first block's timestamp to the end of the last block, in samples. With 40 ticks, a
    // first block at 1000 and a last one at 9000 with 100 words, it is (4000 + 9000 - 1000) / 40 =
    // 300. If 250 samples were counted, the gap is 50.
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
      // Channels are numbered from 0 inside and from 1 in messages, so index 4 is shown as channel
      // 5. The earliest problem in the file that still counts is the one reported.
      return Fail(text::FormatMessage(problem.message, problem.channel + 1));
    }
  }
  return true;
}

bool ConversionJob::ConfigureChain() {
  if (!feedback_.ReadFrequencies(request_.settings)) {
    return false;
  }
  // A chain already configured for this slow rate is used again; another rate makes it necessary
  // to configure it anew.
  if (request_.chainConfigured && request_.chain.SlowRate() == state_.slowRate) {
    return true;
  }
  BusyCursor busy(feedback_);
  feedback_.SetStatus(text::kInitializingFilters);
  request_.settings.slowRate = state_.slowRate;
  request_.settings.oversampling = Converter::kOversampling;
  if (request_.chain.Configure(request_.settings, feedback_) != 0) {
    // The flag may still be true from a run at another rate; cleared, it makes the next run
    // configure the chain again.
    request_.chainConfigured = false;
    return Fail(text::kFilterInitFailed);
  }
  request_.chainConfigured = true;
  return true;
}

bool ConversionJob::FinishOutput() {
  if (Stopped()) {
    return false;
  }
  const std::string& outputPath = request_.outputPath;
  if (!output_.IsWhole()) {
    // If delivery fails, its message was already shown and the output is not closed here; a failed
    // close shows its own message.
    return DeliverOutput(nullptr) && (output_.Close() || Fail(CantWriteDestination()));
  }
  SealedFile output;
  // Runs before the record is sealed, because with recording on it is this step that gives record_
  // the output's hash.
  if (!(recording_ ? record_.SealHashing(output_, output) : output_.Seal(output))) {
    return Fail(text::FormatMessage(text::kCantWriteOutput, outputPath.c_str()));
  }
  SealedFile record;
  std::string message;
  if (recording_ && !record_.Seal(request_, state_, requested_, log_.messages, record, message)) {
    return Fail(message);
  }
  // The last moment a stop request can end the run: once the pair is in place,
  // the run has succeeded.
  if (Stopped()) {
    return false;
  }
  // Without a record, an earlier one goes: it describes another output.
  std::string why;
  if (!CommitPair(output, recording_ ? &record : nullptr, RecordPathFor(outputPath), why)) {
    // The ending of the reason tells whether the new output is in place already. The usual message
    // promises that the earlier files are unchanged, which would then be untrue.
    const bool newOutputStays = why.ends_with(kNewOutputStays);
    return Fail(text::FormatMessage(newOutputStays ? text::kCantPutRecordInPlace : text::kCantPutInPlace,
                                    outputPath.c_str(), why.c_str()));
  }
  return true;
}

bool ConversionJob::Write(const void* data, std::size_t n) {
  // Writing no bytes succeeds without touching the output.
  if (n == 0 || Output().Write(data, n)) {
    return true;
  }
  return Fail(CantWriteOutput());
}

std::string ConversionJob::CantWriteOutput() const {
  if (spooled_) {
    return text::FormatMessage(text::kCantWriteTemporary, spoolFolder_.c_str(), request_.outputPath.c_str(),
                               platform::TemporaryFolderVariable());
  }
  return CantWriteDestination();
}

std::string ConversionJob::CantWriteDestination() const {
  // The closed pipe is looked for only when the output is not a regular file; otherwise the
  // message suggests a full disk.
  const bool closedPipe = !output_.IsRegularFile() && platform::LastErrorWasClosedPipe();
  return text::FormatMessage(closedPipe ? text::kCantWriteClosedPipe : text::kCantWriteOutput,
                             request_.outputPath.c_str());
}

}  // namespace zentrel
