// The streaming engine's second pass: the block sequence read back window by window
// from the end of the file towards its start. The calling thread reads and walks
// each window and copies its passed-through blocks to their place in the output;
// worker threads meanwhile take groups of aligned channels, gather each channel's
// samples of the window (zeros in its gaps), align them a chunk at a time side by
// side in the sweep's vector lanes (SweepChunks), and write the composed blocks at
// their place. A group goes on to its next window as soon as that is read, without
// waiting for the other groups. A channel with fewer samples in a window than the
// others of its group (one with a gap there) goes on into the previous window while
// they finish, when that is read: otherwise its lane would idle until the longest
// was done. Memory stays at three windows and a few chunks per worker, whatever the
// length of the recording.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/ComposedChannel.h"
#include "convert/ConversionState.h"
#include "convert/WindowIndex.h"
#include "datafile/BinaryFile.h"
#include "filters/phase/CorrectionStream.h"
#include "filters/phase/OverlapSave.h"
#include "filters/sweep/SweepChunks.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {

class StreamingPass {
 public:
  struct Channel {
    std::size_t slot = 0;  // its place in the window index
    ComposedChannel layout;
  };
  struct Setup {
    const InputFile* input = nullptr;
    const OutputFile* output = nullptr;
    const WindowIndex* index = nullptr;
    // The channels whose continuous blocks are gathered (all others are copied).
    std::array<bool, ConversionState::kChannels> gather{};
    std::uint32_t ticksPerSample = 1;
    std::uint32_t blockSize = 1;  // samples of a full composed block
    // Where the first passed-through block goes in the output.
    std::uint64_t copiedOffset = 0;
    std::vector<Channel> channels;  // in the order of the slow channel headers
    SweepStages stages;  // of the configured chain
    SweepOptions sweepOptions;
    // With the phase method: the correction every channel goes through instead of
    // the sweep (null for the default method).
    const OverlapSave* correction = nullptr;
    int jobs = 1;  // worker threads
    // Raised by the front end to stop the pass at the next window or chunk.
    const std::atomic<bool>* stop = nullptr;
  };
  // SweepRefused: the sweep refused its chunks (never for a configured chain).
  // Stopped: the stop flag was raised.
  enum class Outcome { Done, ReadFailed, WriteFailed, OutOfMemory, SweepRefused, Stopped };

  explicit StreamingPass(Setup setup);
  ~StreamingPass();
  StreamingPass(const StreamingPass&) = delete;
  StreamingPass& operator=(const StreamingPass&) = delete;

  // Takes the memory of the pass; false when it cannot be had.
  bool Allocate();
  // Runs the pass. progress(done, total) is called on this thread each time a
  // group of channels has finished a window: done of total samples are aligned.
  Outcome Run(const std::function<void(std::uint64_t done, std::uint64_t total)>& progress);

  const std::vector<Channel>& Channels() const { return setup_.channels; }
  // The samples of every channel that went each way through the sweep.
  SweepCounts SweepModeCounts() const {
    SweepCounts counts;
    for (const SweepChannel& sweep : sweeps_) counts += sweep.counts;
    return counts;
  }

  // Samples per channel per alignment call. A chunk's blocks, 256 KiB, are written
  // in one call, gathered from the samples and their blocks' headers: the system's
  // writes into the page cache cost a fifth less per byte in pieces of 256 KiB
  // than of 128 KiB, and a fifth less again than of 64 KiB.
  static constexpr std::uint32_t kChunkSamples = 1u << 17;
  // Block headers a chunk's write may gather: blocks of 512 samples or more. A
  // chunk of shorter blocks, whose many small pieces would cost the system more
  // than copying them, is composed into a buffer of kComposeBytes and written
  // from there, as many times as it takes.
  static constexpr std::size_t kGatherHeaders = kChunkSamples / 512 + 2;
  static constexpr std::size_t kComposeBytes = std::size_t{256} << 10;
  // The most channels in a group: twice the widest call's lanes, so that a lane
  // whose channel runs out early in a window takes another one.
  static constexpr std::size_t kGroupChannels = 2 * kSweepLanes;

 private:
  struct Window {
    platform::LargeArray<std::uint8_t> bytes;
    WindowBlocks blocks;
    std::size_t number = 0;
    bool loaded = false;         // read and walked; its groups may start
    bool copied = false;         // its passed-through blocks are written
    std::size_t groupsDone = 0;  // groups that have finished it
  };
  // Windows held at once: one being finished, one being aligned, one being read.
  static constexpr std::size_t kWindowSlots = 3;
  // One thread's chunk buffers: samples for each lane, and what one lane's write
  // takes at a time.
  struct LaneBuffers {
    platform::LargeArray<std::int16_t> samples;
    std::vector<DataBlockHeader> headers;
    std::vector<platform::WritePiece> pieces;
    platform::LargeArray<std::uint8_t> composed;
    // With the phase method: each lane's completed outputs, and the FFT's arrays.
    platform::LargeArray<std::int16_t> corrected;
    std::size_t correctedRoom = 0;
    platform::LargeArray<double> re;
    platform::LargeArray<double> im;
  };

  Outcome ReadWindow(std::size_t number, Window& window);
  // Writes the blocks of samples [start, start + count) of a channel, y holding them.
  bool WriteChunk(const ComposedChannel& layout, const std::int16_t* y, std::uint32_t start, std::uint32_t count,
                  LaneBuffers& buffers);
  Outcome CopyPassedThrough(const Window& window);
  // Aligns and writes the channels of group g in the window; returns the samples
  // done. A channel that is through the window before the others goes on into the
  // previous one, once that is read, so that its lane does not idle.
  std::uint64_t RunGroup(std::size_t g, const Window& window, LaneBuffers& buffers);
  // The phase method's share of a round: the chunks through the correction, and the
  // outputs they complete written. False after a failure, which it books.
  bool CorrectAndWrite(const std::vector<std::size_t>& group, std::span<const SweepChunk> chunks,
                       std::span<const std::size_t> chunkChannel, LaneBuffers& buffers);
  void Gather(const std::vector<GatheredPiece>& pieces, const std::uint8_t* bytes, std::uint64_t start,
              std::uint32_t count, std::size_t& upper, std::int16_t* x) const;
  // The slot that holds, or will hold, window number (they are read last first).
  Window& SlotOf(std::size_t number) { return windows_[(setup_.index->WindowCount() - 1 - number) % kWindowSlots]; }
  // The window before number once it is read and walked, else null. Called locked.
  const Window* LoadedBefore(std::size_t number);
  // A group whose next window is loaded and that no thread works on, or false.
  // Prefers the earliest window, so that slots come free. Called locked.
  bool NextTask(std::size_t& group);
  // Runs group g on its next window and books the result. Called unlocked.
  void RunTask(std::size_t g, LaneBuffers& buffers);
  void WorkerLoop(std::size_t worker);
  void StartWorkers();
  void StopWorkers();
  void Fail(Outcome outcome);
  // Fails the pass with Stopped when the stop flag is raised.
  bool CheckStop();

  Setup setup_;
  std::vector<std::vector<std::size_t>> groups_;  // indices into setup_.channels
  std::vector<SweepChannel> sweeps_;              // per channel
  std::vector<CorrectionStream> corrections_;     // per channel, with the phase method
  // Per channel: one after the next sample to align (counting down from its end).
  std::vector<std::uint64_t> channelEnd_;
  std::array<Window, kWindowSlots> windows_;
  platform::LargeArray<std::uint8_t> copied_;
  std::size_t copiedCapacity_ = 0;
  std::vector<LaneBuffers> laneBuffers_;  // one per worker, or one for this thread

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  // Signalled whenever a window is loaded or copied, a task ends or the pass fails.
  std::condition_variable changed_;
  // Per group: the window it does next (counting down, kNoWindow once past the
  // first) and whether a thread has it.
  static constexpr std::size_t kNoWindow = static_cast<std::size_t>(-1);
  std::vector<std::size_t> groupWindow_;
  std::vector<bool> groupBusy_;
  std::size_t groupsFinished_ = 0;  // groups past window 0
  std::uint64_t doneSamples_ = 0;
  bool stop_ = false;
  Outcome outcome_ = Outcome::Done;  // the first failure
  std::atomic<bool> failed_{false};
};

}  // namespace zentrel
