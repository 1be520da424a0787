// The backward pass of the streaming engine: windows, workers and the writes.
#include "convert/StreamingPass.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <exception>


namespace zentrel {

namespace {

// Groups of at most lanes channels, as even as possible, at least one per worker
// while there are channels enough.
std::vector<std::vector<std::size_t>> MakeGroups(std::size_t channels, std::size_t lanes, std::size_t jobs) {
  std::size_t count = (channels + lanes - 1) / lanes;
  count = std::max(count, std::min(jobs, channels));
  std::vector<std::vector<std::size_t>> groups(count);
  for (std::size_t i = 0; i < channels; ++i) groups[i * count / channels].push_back(i);
  return groups;
}

}  // namespace

StreamingPass::StreamingPass(Setup setup) : setup_(std::move(setup)) {
  const std::size_t jobs = static_cast<std::size_t>(std::max(setup_.jobs, 1));
  // Up to twice as many channels in a group as the sweep has lanes, where there are
  // workers few enough: a lane whose channel has fewer samples in the window (one
  // with gaps) takes another channel instead of idling until the longest is done.
  // (Every worker gets a group, so with more workers the groups are smaller; then
  // the channel goes on into the previous window instead, see RunGroup.)
  groups_ = MakeGroups(setup_.channels.size(), std::min(2 * SweepPreferredLanes(), kGroupChannels), jobs);
  sweeps_.reserve(setup_.channels.size());
  for (const Channel& channel : setup_.channels) sweeps_.emplace_back(channel.layout.Samples());
  if (setup_.correction != nullptr) {
    corrections_.reserve(setup_.channels.size());
    for (const Channel& channel : setup_.channels) corrections_.emplace_back(channel.layout.Samples());
  }
}

StreamingPass::~StreamingPass() { StopWorkers(); }

bool StreamingPass::Allocate() {
  const WindowIndex& index = *setup_.index;
  const std::uint64_t windowBytes = index.LargestWindow();
  std::uint64_t copied = 0;
  for (std::size_t w = 0; w < index.WindowCount(); ++w) {
    copied = std::max(copied, index.copiedBefore[w + 1] - index.copiedBefore[w]);
  }
  std::size_t groupLanes = 0;
  for (const auto& group : groups_) groupLanes = std::max(groupLanes, group.size());
  // One set of chunk buffers per worker; there are never more workers than groups.
  const std::size_t sets =
      std::max<std::size_t>(std::min(static_cast<std::size_t>(std::max(setup_.jobs, 1)), groups_.size()), 1);
  for (Window& window : windows_) {
    window.bytes = platform::MakeLargeArray<std::uint8_t>(static_cast<std::size_t>(windowBytes));
    if (!window.bytes) return false;
  }
  copiedCapacity_ = static_cast<std::size_t>(copied);
  copied_ = platform::MakeLargeArray<std::uint8_t>(copiedCapacity_);
  if (!copied_) return false;
  // Chunks whose blocks take more headers than a write gathers are composed, as
  // everywhere the samples' bytes are not in the file's order or the system takes
  // gathered pieces one call each.
  const bool compose = kChunkSamples / std::max<std::uint32_t>(setup_.blockSize, 1) + 2 > kGatherHeaders ||
                       std::endian::native != std::endian::little || !platform::File::GathersInOneCall();
  laneBuffers_.resize(sets);
  try {
    for (LaneBuffers& buffers : laneBuffers_) {
      buffers.samples = platform::MakeLargeArray<std::int16_t>(groupLanes * kChunkSamples);
      if (!buffers.samples) return false;
      if (setup_.correction != nullptr) {
        buffers.correctedRoom = static_cast<std::size_t>(CorrectionOutputRoom(*setup_.correction, kChunkSamples));
        buffers.corrected = platform::MakeLargeArray<std::int16_t>(groupLanes * buffers.correctedRoom);
        buffers.re = platform::MakeLargeArray<double>(setup_.correction->BlockSize());
        buffers.im = platform::MakeLargeArray<double>(setup_.correction->BlockSize());
        if (!buffers.corrected || !buffers.re || !buffers.im) return false;
      }
      if (compose) {
        buffers.composed = platform::MakeLargeArray<std::uint8_t>(kComposeBytes);
        if (!buffers.composed) return false;
      } else {
        buffers.headers.resize(kGatherHeaders);
        buffers.pieces.resize(2 * kGatherHeaders + 1);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

StreamingPass::Outcome StreamingPass::ReadWindow(std::size_t number, Window& window) {
  const WindowIndex& index = *setup_.index;
  const std::uint64_t start = index.starts[number];
  const std::uint64_t length = index.WindowEnd(number) - start;
  window.number = number;
  const std::int64_t got = setup_.input->ReadAt(start, window.bytes.get(), static_cast<std::size_t>(length));
  // A short read means the file was cut while we worked: its blocks are gone.
  if (got != static_cast<std::int64_t>(length)) return Outcome::ReadFailed;
  try {
    return ParseWindow(index, number, window.bytes.get(), setup_.gather, setup_.ticksPerSample, window.blocks)
               ? Outcome::Done
               : Outcome::ReadFailed;
  } catch (const std::bad_alloc&) {
    return Outcome::OutOfMemory;
  }
}

StreamingPass::Outcome StreamingPass::CopyPassedThrough(const Window& window) {
  const WindowIndex& index = *setup_.index;
  const std::uint64_t expected = index.copiedBefore[window.number + 1] - index.copiedBefore[window.number];
  std::size_t length = 0;
  for (const CopiedPiece& piece : window.blocks.copied) {
    // More than the scan found: the file changed meanwhile.
    if (length + piece.length > expected) return Outcome::ReadFailed;
    std::memcpy(copied_.get() + length, window.bytes.get() + piece.byteOffset, piece.length);
    length += piece.length;
  }
  if (length != expected) return Outcome::ReadFailed;
  if (length > 0 &&
      !setup_.output->WriteAt(setup_.copiedOffset + index.copiedBefore[window.number], copied_.get(), length)) {
    return Outcome::WriteFailed;
  }
  return Outcome::Done;
}

void StreamingPass::Gather(const std::vector<GatheredPiece>& pieces, const std::uint8_t* bytes, std::uint64_t start,
                           std::uint32_t count, std::size_t& upper, std::int16_t* x) const {
  const std::uint64_t end = start + count;
  // upper: pieces [0, upper) begin before end; later ones were gathered already.
  while (upper > 0 && pieces[upper - 1].position >= end) --upper;
  // Pieces from the last towards the first; what lies between them is gap.
  std::uint64_t filledFrom = end;
  for (std::size_t k = upper; k > 0; --k) {
    const GatheredPiece& piece = pieces[k - 1];
    const std::uint64_t pieceEnd = piece.position + piece.samples;
    if (pieceEnd <= start) break;
    const std::uint64_t from = std::max(start, piece.position);
    const std::uint64_t to = std::min(end, pieceEnd);
    std::fill(x + (to - start), x + (filledFrom - start), std::int16_t{0});
    const std::uint8_t* source = bytes + piece.byteOffset + 2 * (from - piece.position);
    std::int16_t* target = x + (from - start);
    const std::size_t n = static_cast<std::size_t>(to - from);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(target, source, 2 * n);
    } else {
      for (std::size_t i = 0; i < n; ++i) target[i] = le::ReadI16(source + 2 * i);
    }
    filledFrom = from;
  }
  std::fill(x, x + (filledFrom - start), std::int16_t{0});
}

std::uint64_t StreamingPass::RunGroup(std::size_t g, const Window& window, LaneBuffers& buffers) {
  const WindowIndex& index = *setup_.index;
  const std::vector<std::size_t>& group = groups_[g];
  struct Work {
    std::uint64_t start = 0;  // the window's first sample of the channel
    std::uint64_t floor = 0;  // the previous window's first sample; start while it is not read
    std::size_t upper = 0;    // Gather's place in the window's pieces
    std::size_t upperBefore = 0;  // and in the previous window's
  };
  std::array<Work, kGroupChannels> work{};
  for (std::size_t j = 0; j < group.size(); ++j) {
    const std::size_t slot = setup_.channels[group[j]].slot;
    work[j].start = index.Cursor(window.number, slot).gathered;
    work[j].floor = work[j].start;
    work[j].upper = window.blocks.gathered[slot].size();
  }
  const Window* previous = nullptr;
  const auto reachBack = [&](const Window& before) {
    previous = &before;
    for (std::size_t j = 0; j < group.size(); ++j) {
      const std::size_t slot = setup_.channels[group[j]].slot;
      work[j].floor = index.Cursor(before.number, slot).gathered;
      work[j].upperBefore = before.blocks.gathered[slot].size();
    }
  };
  std::array<SweepChunk, kGroupChannels> chunks{};
  std::array<std::size_t, kGroupChannels> chunkChannel{};
  std::uint64_t done = 0;
  for (;;) {
    if (failed_.load(std::memory_order_relaxed) || CheckStop()) return done;
    // The task lasts while a channel of the group has samples left in the window.
    bool left = false;
    for (std::size_t j = 0; j < group.size(); ++j) left = left || channelEnd_[group[j]] > work[j].start;
    if (!left) return done;
    // Until the previous window is read, each round looks whether it is now.
    if (previous == nullptr && window.number > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (const Window* before = LoadedBefore(window.number)) reachBack(*before);
    }
    std::size_t count = 0;
    for (std::size_t j = 0; j < group.size(); ++j) {
      Work& w = work[j];
      const std::uint64_t end = channelEnd_[group[j]];
      if (end <= w.floor) continue;
      const std::size_t slot = setup_.channels[group[j]].slot;
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkSamples, end - w.floor));
      const std::uint64_t from = end - n;
      std::int16_t* x = buffers.samples.get() + j * kChunkSamples;
      // The samples from the window's start on come from the window, those before
      // it from the previous one.
      if (end > w.start) {
        const std::uint64_t inWindow = std::max(from, w.start);
        Gather(window.blocks.gathered[slot], window.bytes.get(), inWindow, static_cast<std::uint32_t>(end - inWindow),
               w.upper, x + (inWindow - from));
      }
      if (from < w.start) {
        Gather(previous->blocks.gathered[slot], previous->bytes.get(), from,
               static_cast<std::uint32_t>(std::min(end, w.start) - from), w.upperBefore, x);
      }
      chunks[count] = {&sweeps_[group[j]], x, x, static_cast<std::uint32_t>(from), n};
      chunkChannel[count] = j;
      ++count;
    }
    if (setup_.correction != nullptr) {
      if (!CorrectAndWrite(group, std::span<const SweepChunk>(chunks.data(), count),
                           std::span<const std::size_t>(chunkChannel.data(), count), buffers)) {
        return done;
      }
      for (std::size_t l = 0; l < count; ++l) {
        channelEnd_[group[chunkChannel[l]]] = chunks[l].start;
        done += chunks[l].count;
      }
      continue;
    }
    if (!SweepChunks(setup_.stages, std::span<const SweepChunk>(chunks.data(), count), setup_.sweepOptions)) {
      Fail(Outcome::SweepRefused);
      return done;
    }
    for (std::size_t l = 0; l < count; ++l) {
      const std::size_t j = chunkChannel[l];
      const ComposedChannel& layout = setup_.channels[group[j]].layout;
      const std::uint32_t start = chunks[l].start;
      if (!WriteChunk(layout, chunks[l].y, start, chunks[l].count, buffers)) {
        Fail(Outcome::WriteFailed);
        return done;
      }
      channelEnd_[group[j]] = start;
      done += chunks[l].count;
    }
  }
}

bool StreamingPass::CorrectAndWrite(const std::vector<std::size_t>& group, std::span<const SweepChunk> chunks,
                                    std::span<const std::size_t> chunkChannel, LaneBuffers& buffers) {
  std::array<CorrectionChunk, kGroupChannels> corrections{};
  for (std::size_t l = 0; l < chunks.size(); ++l) {
    corrections[l] = {&corrections_[group[chunkChannel[l]]], chunks[l].x, chunks[l].start, chunks[l].count,
                      buffers.corrected.get() + l * buffers.correctedRoom, 0, 0};
  }
  if (!RunCorrectionChunks(*setup_.correction, std::span<CorrectionChunk>(corrections.data(), chunks.size()),
                           buffers.re.get(), buffers.im.get())) {
    Fail(Outcome::OutOfMemory);
    return false;
  }
  for (std::size_t l = 0; l < chunks.size(); ++l) {
    const CorrectionChunk& c = corrections[l];
    const ComposedChannel& layout = setup_.channels[group[chunkChannel[l]]].layout;
    // In pieces of a chunk at most, the most a write was given room for.
    for (std::uint32_t p = 0, n = 0; p < c.outCount; p += n) {
      n = std::min(c.outCount - p, kChunkSamples);
      if (!WriteChunk(layout, c.y + p, static_cast<std::uint32_t>(c.outFrom) + p, n, buffers)) {
        Fail(Outcome::WriteFailed);
        return false;
      }
    }
  }
  return true;
}

bool StreamingPass::WriteChunk(const ComposedChannel& layout, const std::int16_t* y, std::uint32_t start,
                               std::uint32_t count, LaneBuffers& buffers) {
  if (!buffers.composed) {
    // Allocate made room for every block start a chunk can meet.
    const std::size_t pieces = layout.Pieces(y, start, count, buffers.headers, buffers.pieces);
    return pieces > 0 && setup_.output->WriteGatherAt(layout.OffsetOf(start), buffers.pieces.data(), pieces);
  }
  // A stretch at a time, as much as the buffer holds.
  const std::uint32_t stretch = layout.SamplesFitting(kComposeBytes);
  for (std::uint32_t p = 0, n = 0; p < count; p += n) {
    n = std::min(stretch, count - p);
    const std::size_t bytes = layout.Compose(y + p, start + p, n, buffers.composed.get());
    if (!setup_.output->WriteAt(layout.OffsetOf(start + p), buffers.composed.get(), bytes)) return false;
  }
  return true;
}

bool StreamingPass::CheckStop() {
  if (setup_.stop == nullptr || !setup_.stop->load(std::memory_order_relaxed)) return false;
  Fail(Outcome::Stopped);
  return true;
}

void StreamingPass::Fail(Outcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_) outcome_ = outcome;
  failed_ = true;
  changed_.notify_all();
}

const StreamingPass::Window* StreamingPass::LoadedBefore(std::size_t number) {
  if (number == 0) return nullptr;
  const Window& before = SlotOf(number - 1);
  // Its slot is not taken for another window before this group is through it.
  return before.loaded && before.number == number - 1 ? &before : nullptr;
}

bool StreamingPass::NextTask(std::size_t& group) {
  bool found = false;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (groupBusy_[g] || groupWindow_[g] == kNoWindow) continue;
    const Window& window = SlotOf(groupWindow_[g]);
    if (!window.loaded || window.number != groupWindow_[g]) continue;
    if (!found || groupWindow_[g] > groupWindow_[group]) {
      group = g;
      found = true;
    }
  }
  return found;
}

void StreamingPass::RunTask(std::size_t g, LaneBuffers& buffers) {
  Window* window = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    window = &SlotOf(groupWindow_[g]);
  }
  const std::uint64_t done = failed_ ? 0 : RunGroup(g, *window, buffers);
  std::lock_guard<std::mutex> lock(mutex_);
  doneSamples_ += done;
  ++window->groupsDone;
  groupBusy_[g] = false;
  if (groupWindow_[g] == 0) {
    groupWindow_[g] = kNoWindow;
    ++groupsFinished_;
  } else {
    --groupWindow_[g];
  }
  changed_.notify_all();
}

void StreamingPass::WorkerLoop(std::size_t worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::size_t g = 0;
    changed_.wait(lock, [&] { return stop_ || NextTask(g); });
    if (stop_) return;
    groupBusy_[g] = true;
    lock.unlock();
    RunTask(g, laneBuffers_[worker]);
    lock.lock();
  }
}

void StreamingPass::StartWorkers() {
  const std::size_t wanted = std::min(laneBuffers_.size(), groups_.size());
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      workers_.emplace_back(&StreamingPass::WorkerLoop, this, i);
    } catch (const std::exception&) {
      break;  // fewer threads then; with none this thread does the work
    }
  }
}

void StreamingPass::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

StreamingPass::Outcome StreamingPass::Run(const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  const WindowIndex& index = *setup_.index;
  const std::size_t windows = index.WindowCount();
  std::uint64_t total = 0;
  for (const Channel& channel : setup_.channels) total += channel.layout.Samples();
  if (windows == 0) return Outcome::Done;
  channelEnd_.clear();
  for (const Channel& channel : setup_.channels) channelEnd_.push_back(index.Cursor(windows, channel.slot).gathered);
  groupWindow_.assign(groups_.size(), windows - 1);
  groupBusy_.assign(groups_.size(), false);
  StartWorkers();

  std::uint64_t reported = 0;
  // Until ready() holds: with workers, reports their progress as they book it;
  // without, runs the groups' tasks here.
  const auto waitUntil = [&](const auto& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (doneSamples_ != reported) {
        reported = doneSamples_;
        lock.unlock();
        progress(reported, total);
        lock.lock();
        continue;
      }
      if (ready() || failed_) return;
      std::size_t g = 0;
      if (workers_.empty() && NextTask(g)) {
        groupBusy_[g] = true;
        lock.unlock();
        RunTask(g, laneBuffers_[0]);
        lock.lock();
        continue;
      }
      changed_.wait(lock);
    }
  };

  // Windows are read from the last to the first; a slot is reused once every
  // group has finished the window it held and its copies are written.
  for (std::size_t w = windows; w-- > 0 && !failed_;) {
    Window& slot = SlotOf(w);
    waitUntil([&] { return !slot.loaded || (slot.copied && slot.groupsDone == groups_.size()); });
    if (failed_ || CheckStop()) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.loaded = false;
    }
    const Outcome read = ReadWindow(w, slot);
    if (read != Outcome::Done) {
      Fail(read);
      break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.loaded = true;
      slot.copied = false;
      slot.groupsDone = 0;
    }
    changed_.notify_all();
    if (w > 0) setup_.input->WillNeed(index.starts[w - 1], index.starts[w] - index.starts[w - 1]);
    // What the workers wrote meanwhile goes to the disk in the file's order, in
    // large requests, while the pass goes on.
    setup_.output->StartWriteBack();
    const Outcome copied = CopyPassedThrough(slot);
    if (copied != Outcome::Done) {
      Fail(copied);
      break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.copied = true;
    }
    changed_.notify_all();
  }
  waitUntil([&] { return groupsFinished_ == groups_.size(); });
  // After a failure the workers end the groups they hold (they stop at once) first.
  StopWorkers();
  return failed_ ? outcome_ : Outcome::Done;
}

}  // namespace zentrel
