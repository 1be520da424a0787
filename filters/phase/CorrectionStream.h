// One channel through the phase correction from its end towards its start, a
// chunk at a time, as the streaming pass reads a recording backwards. An output
// sample needs R inputs on either side, so each chunk completes the outputs whose
// later inputs are known; the channel keeps the inputs it still needs (at most a
// chunk, a block and 2R samples), whatever the length of the recording.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "filters/phase/OverlapSave.h"

namespace zentrel {

struct CorrectionChunk;
class CorrectionStream;
bool RunCorrectionChunks(const OverlapSave& run, std::span<CorrectionChunk> chunks, double* re, double* im);

class CorrectionStream {
 public:
  // A channel of samples samples.
  explicit CorrectionStream(std::uint64_t samples) : samples_(samples), pendingFrom_(samples), done_(samples) {}

  std::uint64_t Samples() const { return samples_; }
  // The first sample whose output is complete (counting down from Samples()).
  std::uint64_t Done() const { return done_; }

 private:
  friend bool RunCorrectionChunks(const OverlapSave& run, std::span<CorrectionChunk> chunks, double* re, double* im);
  std::uint64_t samples_;
  // Inputs [pendingFrom_, pendingFrom_ + pending_.size()) that outputs still need.
  std::vector<std::int16_t> pending_;
  std::uint64_t pendingFrom_;
  std::uint64_t done_;
};

// Room for the outputs one chunk of count samples can complete.
std::uint64_t CorrectionOutputRoom(const OverlapSave& run, std::uint32_t count);

struct CorrectionChunk {
  CorrectionStream* stream = nullptr;
  // The samples just before all those the stream was given: x[0, count) are the
  // channel's samples [from, from + count); from 0 completes the channel.
  const std::int16_t* x = nullptr;
  std::uint64_t from = 0;
  std::uint32_t count = 0;
  // Receives the outputs completed now, rounded to samples: the channel's
  // [outFrom, outFrom + outCount). Room for CorrectionOutputRoom(count).
  std::int16_t* y = nullptr;
  std::uint64_t outFrom = 0;
  std::uint32_t outCount = 0;
};

// Runs the chunks (of different channels), two channels' blocks side by side in
// each FFT. re and im: work arrays of run.BlockSize() values. False, with nothing
// done, when a chunk does not end where its stream's earlier ones began; false
// when a stream's memory cannot be had (its channel cannot be completed then).
bool RunCorrectionChunks(const OverlapSave& run, std::span<CorrectionChunk> chunks, double* re, double* im);

}  // namespace zentrel
