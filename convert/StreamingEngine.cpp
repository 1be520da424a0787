// The streaming engine: the scan that indexes the block sequence in windows, and
// the backward pass with its own progress.
#include <algorithm>
#include <limits>
#include <new>
#include <thread>

#include "convert/StreamingEngine.h"
#include "convert/ConversionMessages.h"
#include "convert/StreamingProgress.h"
#include "convert/StreamingPass.h"
#include "datafile/BlockScanner.h"
#include "filters/sweep/SweepStages.h"
#include "platform/Platform.h"

namespace zentrel {

namespace {

std::size_t Index(std::int32_t channel) { return static_cast<std::size_t>(channel); }

// The gather pass's read percentage after bytesRead of length bytes.
int ReadPercentage(std::uint64_t bytesRead, std::uint64_t length) {
  const double percentage = static_cast<double>(static_cast<float>(bytesRead)) * 100 /
                            static_cast<double>(static_cast<float>(length));
  // Only a file that grew while it was read can pass 100.
  return static_cast<int>(std::min(percentage, 100.0));
}

}  // namespace

StreamingEngine::StreamingEngine(ConversionJob& job)
    : job_(job), request_(job.Request()), state_(job.State()), feedback_(job.Feedback()) {}

bool StreamingEngine::Scan() {
  job_.BeginScan();
  WindowIndex& index = index_;
  index = WindowIndex{};
  index.slotOf.fill(-1);
  for (std::int32_t c = 0; c < ConversionState::kChannels; ++c) {
    if (!state_.selected[Index(c)]) continue;
    index.slotOf[Index(c)] = static_cast<std::int16_t>(index.channels.size());
    index.channels.push_back(c);
  }
  const std::size_t slots = index.channels.size();
  std::vector<GatherCursor> cursor(slots);
  largestOfSlot_.assign(slots, 0);
  const auto ticks = static_cast<std::uint32_t>(state_.ticksPerSample);
  const std::uint64_t length = job_.Input().Length();
  std::uint64_t copied = 0;
  std::uint64_t end = job_.FirstBlockPosition();
  int lastPercentage = -1;

  BlockScanner scanner(job_.Input(), job_.FirstBlockPosition());
  if (!scanner.Ready()) {
    return job_.Fail(text::kOutOfMemory3);
  }
  if (job_.Recording()) {
    // The record's input hash costs no read of its own: the scan reads every byte
    // after the headers in order.
    if (!job_.StartInputHash()) return job_.Fail(text::kCantReadInput);
    scanner.SetHash(&job_.InputHash());
  }
  try {
    DataBlockHeader header;
    std::uint64_t offset = 0;
    std::int32_t samples = 0;
    for (;;) {
      if (job_.Stopped()) return false;
      BlockScanner::Step step = scanner.NextHeader(header, offset);
      if (step == BlockScanner::Step::Failed) return job_.Fail(text::kCantReadInput);
      if (step == BlockScanner::Step::End) break;
      if (!job_.ExamineBlock(header, samples)) return false;
      const std::uint64_t size = DataBlockHeader::kSize + 2 * static_cast<std::uint64_t>(samples);
      step = scanner.SkipPayload(static_cast<std::size_t>(size - DataBlockHeader::kSize));
      if (step == BlockScanner::Step::Failed) return job_.Fail(text::kCantReadInput);
      if (step == BlockScanner::Step::End) {
        job_.MarkCutShort();
        break;
      }
      // A window ends before the block that would take it past the window size, so
      // that none is larger (unless one block is): the windows' memory is asked
      // for in 2 MiB pages, and a window a block longer than 8 MiB takes a fifth.
      if (index.starts.empty() || offset + size - index.starts.back() > request_.windowBytes) {
        index.starts.push_back(offset);
        index.copiedBefore.push_back(copied);
        index.cursors.insert(index.cursors.end(), cursor.begin(), cursor.end());
      }
      job_.ScanBlock(header, samples);
      const std::int32_t channel = header.channel();
      const bool gathered = header.type() == kContinuousBlockType && header.waveforms() > 0 &&
                            ConversionState::IsChannelNumber(channel) && index.slotOf[Index(channel)] >= 0;
      if (gathered) {
        // A block that overlaps the one before is refused with the scan's order
        // problems once the scan ends; until then it is passed as if it followed.
        const auto slot = static_cast<std::size_t>(index.slotOf[Index(channel)]);
        GatherCursor& c = cursor[slot];
        PassBlock(c, PlaceBlock(c, header.timestamp(), ticks), header.timestamp(), header.words(), samples, ticks);
        c.blockBytes += size;
        largestOfSlot_[slot] = std::max(largestOfSlot_[slot], samples);
      } else {
        copied += size;
      }
      end = offset + size;
      const int percentage = length == 0 ? lastPercentage : ReadPercentage(end - job_.FirstBlockPosition(), length);
      if (percentage > lastPercentage) {
        index.readPoints.push_back({end, percentage});
        lastPercentage = percentage;
      }
    }
    index.end = end;
    index.copiedBefore.push_back(copied);
    index.cursors.insert(index.cursors.end(), cursor.begin(), cursor.end());
  } catch (const std::bad_alloc&) {
    return job_.Fail(text::kOutOfMemory3);
  }
  job_.EndScan();
  return true;
}

int StreamingEngine::FindSpanProblem(std::int32_t& channel, std::uint64_t& blockStart) {
  const WindowIndex& index = index_;
  const std::size_t last = index.WindowCount();
  bool found = false;
  WindowBlocks blocks;
  std::vector<std::uint8_t> bytes;
  for (std::size_t slot = 0; slot < index.channels.size(); ++slot) {
    const std::size_t c = Index(index.channels[slot]);
    if (!state_.selected[c]) continue;
    // The expected span, as the scan pass counted it in 32 bits.
    const std::uint32_t span = state_.sampleCount[c] + state_.gapCount[c];
    if (index.Cursor(last, slot).gathered <= span) continue;
    // The window where the channel passes its span, then the block.
    std::size_t w = 0;
    while (index.Cursor(w + 1, slot).gathered <= span) ++w;
    const std::uint64_t start = index.starts[w];
    bytes.resize(static_cast<std::size_t>(index.WindowEnd(w) - start));
    if (job_.Input().ReadAt(start, bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()) ||
        !ParseWindow(index, w, bytes.data(), state_.selected, static_cast<std::uint32_t>(state_.ticksPerSample),
                     blocks)) {
      job_.Fail(text::kCantReadInput);
      return -1;
    }
    for (const GatheredPiece& piece : blocks.gathered[slot]) {
      if (piece.position + piece.samples <= span) continue;
      if (!found || piece.blockStart < blockStart) {
        found = true;
        channel = index.channels[slot];
        blockStart = piece.blockStart;
      }
      break;
    }
  }
  return found ? 1 : 0;
}

int StreamingEngine::Run() {
  feedback_.SetStatus(text::kAllocatingBuffers);
  job_.ReleaseBuffers();
  WindowIndex& index = index_;
  // The blocks of channels found to have no samples after all are copied too.
  for (std::size_t slot = 0; slot < index.channels.size(); ++slot) {
    if (state_.selected[Index(index.channels[slot])]) continue;
    for (std::size_t row = 0; row < index.copiedBefore.size(); ++row) {
      index.copiedBefore[row] += index.Cursor(row, slot).blockBytes;
    }
  }
  if (!job_.Output().Flush()) {
    job_.Fail(text::FormatMessage(text::kCantWriteOutput, request_.outputPath.c_str()));
    return -1;
  }

  std::int32_t largest = 0;
  for (std::size_t slot = 0; slot < index.channels.size(); ++slot) {
    if (state_.selected[Index(index.channels[slot])]) largest = std::max(largest, largestOfSlot_[slot]);
  }
  const std::uint32_t ticksPerBlock =
      static_cast<std::uint32_t>(state_.ticksPerSample) * static_cast<std::uint32_t>(largest);

  std::int32_t spanChannel = -1;
  std::uint64_t spanBlock = 0;
  const int spanProblem = FindSpanProblem(spanChannel, spanBlock);
  if (spanProblem < 0) {
    return -1;
  }

  // The channels in the order of the slow channel headers, each once.
  StreamingPass::Setup setup;
  std::vector<std::int32_t> userChannels;
  std::array<bool, ConversionState::kChannels> listed{};
  std::uint64_t offset = job_.FirstBlockPosition() + index.copiedBefore.back();
  const std::size_t last = index.WindowCount();
  for (const SlowChannelHeader& header : request_.headers.slowHeaders) {
    const std::int32_t c = header.channel();
    if (!ConversionState::IsChannelNumber(c) || !state_.selected[Index(c)] || listed[Index(c)]) continue;
    const auto slot = static_cast<std::size_t>(index.slotOf[Index(c)]);
    const auto n = static_cast<std::uint32_t>(index.Cursor(last, slot).gathered);
    if (n == 0) continue;
    listed[Index(c)] = true;
    const ComposedChannel layout(job_.FirstWithSamples(Index(c)), offset, n, static_cast<std::uint32_t>(largest),
                                 ticksPerBlock);
    offset += layout.Bytes();
    setup.channels.push_back({slot, layout});
    userChannels.push_back(c + 1);
  }

  setup.input = &job_.Input();
  setup.output = &job_.Output();
  setup.index = &index;
  setup.gather = state_.selected;
  setup.ticksPerSample = static_cast<std::uint32_t>(state_.ticksPerSample);
  setup.blockSize = static_cast<std::uint32_t>(largest);
  setup.copiedOffset = job_.FirstBlockPosition();
  setup.stages = SweepStages::FromChain(request_.chain);
  setup.sweepOptions = request_.sweep;
  const int jobs = request_.jobs > 0 ? request_.jobs : static_cast<int>(std::thread::hardware_concurrency());
  setup.jobs = std::max(jobs, 1);
  setup.stop = request_.stop;
  if (!setup.stages.usable) {
    // Never for a chain the conversion configured: it oversamples by 2.
    job_.Fail(text::kFilterInitFailed);
    return -1;
  }
  StreamingPass pass(std::move(setup));
  if (!pass.Allocate()) {
    job_.Fail(text::kOutOfMemory3);
    return -1;
  }

  if (spanProblem > 0) {
    // As the gather pass: the percentages of the blocks before the one that
    // overflows, then the message (the output is discarded).
    std::vector<int> percentages;
    for (const ReadPoint& point : index.readPoints) {
      if (point.blockEnd > spanBlock) break;
      percentages.push_back(point.percentage);
    }
    StreamingProgress(userChannels, ConversionJob::kStartPercentage).ShowReading(percentages, feedback_);
    job_.Fail(text::FormatMessage(text::kMoreThanSpan, spanChannel + 1));
    return -1;
  }
  // Timestamps far apart can make a small file's output larger than any disk; say
  // so now rather than after hours of writing zeros. (A channel that overflows its
  // span is reported first, as the gather pass would.)
  if (offset > request_.outputLimit ||
      offset - job_.FirstBlockPosition() > job_.Output().SpaceAvailable()) {
    job_.Fail(text::FormatMessage(text::kCantWriteOutput, request_.outputPath.c_str()));
    return -1;
  }

  StreamingProgress progress(userChannels, ConversionJob::kStartPercentage);
  progress.Report(0, 1, feedback_);
  const StreamingPass::Outcome outcome = pass.Run(
      [&](std::uint64_t done, std::uint64_t total) { progress.Report(done, total, feedback_); });
  job_.Input().Close();
  if (outcome != StreamingPass::Outcome::Done) {
    switch (outcome) {
      case StreamingPass::Outcome::ReadFailed: job_.Fail(text::kCantReadInput); break;
      case StreamingPass::Outcome::OutOfMemory: job_.Fail(text::kOutOfMemory3); break;
      case StreamingPass::Outcome::SweepRefused: job_.Fail(text::kFilterInitFailed); break;
      case StreamingPass::Outcome::WriteFailed:
        job_.Fail(text::FormatMessage(text::kCantWriteOutput, request_.outputPath.c_str()));
        break;
      case StreamingPass::Outcome::Stopped:
      case StreamingPass::Outcome::Done: break;
    }
    return -1;
  }
  progress.Report(1, 1, feedback_);
  feedback_.ReportSweep(pass.SweepModeCounts());

  // The tables as the step-by-step passes leave them.
  state_.largestBlock = largest;
  for (std::size_t slot = 0; slot < index.channels.size(); ++slot) {
    const std::size_t c = Index(index.channels[slot]);
    if (!state_.selected[c]) continue;
    const GatherCursor& end = index.Cursor(last, slot);
    state_.gatheredCount[c] = static_cast<std::uint32_t>(end.gathered);
    state_.nextTimestamp[c] = end.nextTimestamp;
    state_.blockTemplate[c] = job_.FirstWithSamples(c);
  }
  for (const StreamingPass::Channel& channel : pass.Channels()) {
    state_.blockTemplate[Index(index.channels[channel.slot])] = channel.layout.FinalTemplate();
  }
  return 0;
}

}  // namespace zentrel
