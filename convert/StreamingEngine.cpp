// The streaming engine: the scan that indexes the block sequence in windows, and
// the backward pass with its own progress.
#include "convert/StreamingEngine.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "convert/ConversionWalk.h"
#include "convert/ConversionMessages.h"
#include "convert/StreamingPass.h"
#include "convert/StreamingProgress.h"
#include "filters/phase/OverlapSave.h"
#include "filters/phase/PhaseCorrection.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {

namespace {

std::size_t Index(std::int32_t channel) { return static_cast<std::size_t>(channel); }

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
  std::uint64_t copied = 0;
  std::uint64_t end = job_.FirstBlockPosition();

  ConversionWalk walk(job_, BlockWalk::Payloads::Skipped);
  if (!walk.Start(job_.Recording())) return false;
  try {
    const bool walked = walk.Walk([&](const DataBlockHeader& header, std::uint64_t offset, std::int32_t samples) {
      const std::uint64_t size = DataBlockHeader::kSize + 2 * static_cast<std::uint64_t>(samples);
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
      if (CarriesChannelSamples(header) && index.slotOf[Index(channel)] >= 0) {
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
      return true;
    });
    if (!walked) return false;
    index.end = end;
    index.copiedBefore.push_back(copied);
    index.cursors.insert(index.cursors.end(), cursor.begin(), cursor.end());
  } catch (const std::bad_alloc&) {
    return job_.Fail(text::kOutOfMemory3);
  }
  job_.EndScan();
  return true;
}

int StreamingEngine::FindSpanProblem(std::int32_t& channel) {
  const WindowIndex& index = index_;
  const std::size_t last = index.WindowCount();
  bool found = false;
  std::uint64_t blockStart = 0;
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
  WindowIndex& index = index_;
  // The blocks of channels found to have no samples after all are copied too.
  for (std::size_t slot = 0; slot < index.channels.size(); ++slot) {
    if (state_.selected[Index(index.channels[slot])]) continue;
    for (std::size_t row = 0; row < index.copiedBefore.size(); ++row) {
      index.copiedBefore[row] += index.Cursor(row, slot).blockBytes;
    }
  }
  if (!job_.Output().Flush()) {
    job_.Fail(job_.CantWriteOutput());
    return -1;
  }

  std::int32_t largest = 0;
  for (std::size_t slot = 0; slot < index.channels.size(); ++slot) {
    if (state_.selected[Index(index.channels[slot])]) largest = std::max(largest, largestOfSlot_[slot]);
  }
  const std::uint32_t ticksPerBlock =
      static_cast<std::uint32_t>(state_.ticksPerSample) * static_cast<std::uint32_t>(largest);

  std::int32_t spanChannel = -1;
  const int spanProblem = FindSpanProblem(spanChannel);
  if (spanProblem < 0) {
    return -1;
  }

  // The channels in the order of the slow channel headers, each once.
  StreamingPass::Setup setup;
  std::vector<std::int32_t> userChannels;
  std::array<bool, ConversionState::kChannels> listed{};
  std::uint64_t offset = job_.FirstBlockPosition() + index.copiedBefore.back();
  std::uint64_t aligned = 0;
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
    aligned += n;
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
  // The phase method: the correction designed once for the file's rate.
  std::optional<OverlapSave> correction;
  if (request_.settings.method == AlignmentMethod::Phase) {
    PhaseCorrection design;
    std::string error;
    if (!design.Design(request_.settings, state_.slowRate, error)) {
      job_.Fail(error.empty() ? text::kFilterInitFailed : error);
      return -1;
    }
    try {
      correction.emplace(design.Taps());
    } catch (const std::bad_alloc&) {
      job_.Fail(text::kOutOfMemory3);
      return -1;
    }
    setup.correction = &*correction;
  }
  StreamingPass pass(std::move(setup));
  if (!pass.Allocate()) {
    job_.Fail(text::kOutOfMemory3);
    return -1;
  }

  // The work: every aligned sample, and for a pipe or a device the copy of the
  // output from its temporary file, each byte half a sample's share.
  const std::uint64_t deliveryWork = job_.Spooled() ? offset / 2 : 0;
  const std::uint64_t work = aligned + deliveryWork;
  StreamingProgress progress(userChannels, ConversionJob::kStartPercentage);
  if (spanProblem > 0) {
    // Found before any block is read back: the run ends with nothing aligned.
    progress.Report(0, work, feedback_);
    job_.Fail(text::FormatMessage(text::kMoreThanSpan, spanChannel + 1));
    return -1;
  }
  // Timestamps far apart can make a small file's output larger than any disk; say
  // so now rather than after hours of writing zeros. (A channel that overflows its
  // span is reported first: a pass in the file's order would stop there.)
  if (offset > request_.outputLimit ||
      offset - job_.FirstBlockPosition() > job_.Output().SpaceAvailable()) {
    job_.Fail(job_.CantWriteOutput());
    return -1;
  }

  progress.Report(0, work, feedback_);
  const StreamingPass::Outcome outcome =
      pass.Run([&](std::uint64_t done, std::uint64_t) { progress.Report(done, work, feedback_); });
  job_.Input().Close();
  if (outcome != StreamingPass::Outcome::Done) {
    switch (outcome) {
      case StreamingPass::Outcome::ReadFailed: job_.Fail(text::kCantReadInput); break;
      case StreamingPass::Outcome::OutOfMemory: job_.Fail(text::kOutOfMemory3); break;
      case StreamingPass::Outcome::SweepRefused: job_.Fail(text::kFilterInitFailed); break;
      case StreamingPass::Outcome::WriteFailed: job_.Fail(job_.CantWriteOutput()); break;
      case StreamingPass::Outcome::Stopped:
      case StreamingPass::Outcome::Done: break;
    }
    return -1;
  }
  const bool deliveredAll = job_.DeliverOutput([&](std::uint64_t done, std::uint64_t) {
    progress.Report(aligned + std::min(done / 2, deliveryWork), work, feedback_);
  });
  if (!deliveredAll) {
    return -1;
  }
  progress.Report(work, work, feedback_);
  feedback_.ReportSweep(pass.SweepModeCounts());
  return 0;
}

}  // namespace zentrel
