// The blocks of OverlapSave::Rows' grid, each run as soon as its inputs are known.
#include "filters/phase/CorrectionStream.h"

#include <algorithm>
#include <new>

#include "filters/SampleRounding.h"

namespace zentrel {
namespace {

using Signed = std::int64_t;

// The blocks that the stream's inputs complete now: from hi = done down by step.
std::size_t ReadyBlocks(const CorrectionStream& s, Signed pendingFrom, Signed step, Signed half) {
  std::size_t blocks = 0;
  for (Signed hi = static_cast<Signed>(s.Done()); hi > 0; hi -= step) {
    // Inputs from hi - step - R on; before the channel's start they are zeros.
    if (pendingFrom > 0 && hi - step - half < pendingFrom) break;
    ++blocks;
  }
  return blocks;
}

// size inputs from p into to: the pending inputs where there are, zeros elsewhere.
void Fill(double* to, std::size_t size, Signed p, const std::vector<std::int16_t>& pending, Signed pendingFrom) {
  const Signed pendingTo = pendingFrom + static_cast<Signed>(pending.size());
  const Signed end = p + static_cast<Signed>(size);
  const Signed from = std::clamp(pendingFrom, p, end);
  const Signed to2 = std::clamp(pendingTo, from, end);
  std::fill(to, to + (from - p), 0.0);
  const std::int16_t* source = pending.data() + (from - pendingFrom);
  for (Signed t = from; t < to2; ++t) to[t - p] = static_cast<double>(source[t - from]);
  std::fill(to + (to2 - p), to + size, 0.0);
}

}  // namespace

std::uint64_t CorrectionOutputRoom(const OverlapSave& run, std::uint32_t count) {
  return static_cast<std::uint64_t>(count) + run.Step() + run.HalfLength();
}

bool RunCorrectionChunks(const OverlapSave& run, std::span<CorrectionChunk> chunks, double* re, double* im) {
  for (const CorrectionChunk& c : chunks) {
    if (c.from + c.count != c.stream->pendingFrom_) return false;
  }
  const auto step = static_cast<Signed>(run.Step());
  const auto half = static_cast<Signed>(run.HalfLength());
  const std::size_t size = run.BlockSize();
  std::vector<std::size_t> blocks(chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    CorrectionChunk& c = chunks[i];
    CorrectionStream& s = *c.stream;
    try {
      s.pending_.insert(s.pending_.begin(), c.x, c.x + c.count);
    } catch (const std::bad_alloc&) {
      return false;
    }
    s.pendingFrom_ = c.from;
    blocks[i] = ReadyBlocks(s, static_cast<Signed>(c.from), step, half);
    const auto done = static_cast<Signed>(s.done_);
    c.outFrom = static_cast<std::uint64_t>(std::max<Signed>(0, done - static_cast<Signed>(blocks[i]) * step));
    c.outCount = static_cast<std::uint32_t>(s.done_ - c.outFrom);
  }
  // Two chunks' blocks side by side: block b of the one in re, of the other in im.
  for (std::size_t i = 0; i < chunks.size(); i += 2) {
    const bool two = i + 1 < chunks.size();
    const std::size_t most = std::max(blocks[i], two ? blocks[i + 1] : 0);
    for (std::size_t b = 0; b < most; ++b) {
      CorrectionChunk* lane[2] = {&chunks[i], two ? &chunks[i + 1] : nullptr};
      double* part[2] = {re, im};
      Signed hi[2] = {0, 0};
      for (int l = 0; l < 2; ++l) {
        if (lane[l] == nullptr || b >= blocks[i + static_cast<std::size_t>(l)]) {
          std::fill(part[l], part[l] + size, 0.0);
          lane[l] = nullptr;
          continue;
        }
        const CorrectionStream& s = *lane[l]->stream;
        hi[l] = static_cast<Signed>(s.done_) - static_cast<Signed>(b) * step;
        Fill(part[l], size, hi[l] - step - half, s.pending_, static_cast<Signed>(s.pendingFrom_));
      }
      run.Block(re, im);
      for (int l = 0; l < 2; ++l) {
        if (lane[l] == nullptr) continue;
        const Signed p = hi[l] - step - half;
        const auto outFrom = static_cast<Signed>(lane[l]->outFrom);
        const Signed first = std::max<Signed>(hi[l] - step, 0);
        ToSamples(part[l] + (first - p + half), lane[l]->y + (first - outFrom), static_cast<std::size_t>(hi[l] - first));
      }
    }
  }
  // Each stream keeps the inputs its next block needs: up to R past what is done.
  for (const CorrectionChunk& c : chunks) {
    CorrectionStream& s = *c.stream;
    s.done_ = c.outFrom;
    const std::uint64_t keepTo = std::min(s.samples_, s.done_ + run.HalfLength());
    s.pending_.resize(keepTo > s.pendingFrom_ ? static_cast<std::size_t>(keepTo - s.pendingFrom_) : 0);
    if (s.done_ == 0) {
      s.pending_.clear();
      s.pending_.shrink_to_fit();
    }
  }
  return true;
}

}  // namespace zentrel
