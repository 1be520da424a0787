// Channels in memory through the conversion's sweep, or through the step-by-step
// passes for values, several threads taking groups of channels in turn.
#include "convert/ArrayAlignment.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "convert/ConversionMessages.h"
#include "filters/ChainResponse.h"
#include "filters/FilterIPP.h"
#include "filters/MessageSink.h"
#include "filters/SampleRounding.h"
#include "filters/phase/OverlapSave.h"
#include "filters/phase/PhaseCorrection.h"
#include "filters/sweep/SweepChunks.h"

namespace zentrel {

namespace {

// Samples of each channel per call of the sweep, from the end backwards, as the
// streaming pass hands them over.
constexpr std::uint32_t kChunkSamples = 1u << 17;

// Keeps the last message shown to it, so that BuildChain can return the chain's complaint as an
// error text instead of displaying it.
class KeptMessage : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { text_ = text; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Works on a copy in which the rate and oversampling are replaced, so the values settings holds
// for these two don't count. A nonzero result from Configure is a failure.
bool BuildChain(const FilterSettings& settings, std::int32_t slowRate, FilterIPP& chain, std::string& error) {
  FilterSettings atRate = settings;
  atRate.slowRate = slowRate;
  atRate.oversampling = ChainResponse::kOversampling;
  KeptMessage message;
  if (chain.Configure(atRate, message) != 0) {
    error = message.Text().empty() ? text::kFilterInitFailed : message.Text();
    return false;
  }
  return true;
}

std::size_t Workers(int jobs) {
  if (jobs > 0) return static_cast<std::size_t>(jobs);
  // hardware_concurrency may return 0 when the number is unknown; the max keeps at least one
  // worker.
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(i) for i in 0 .. tasks-1 on up to workers threads, each taking the next
// task in turn. Where a thread cannot be started, those started (or the calling
// thread) do its share.
void RunTasks(std::size_t tasks, std::size_t workers, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto loop = [&] {
    // fetch_add hands each index to exactly one thread, so no task runs twice and a fast thread
    // simply takes more of them.
    for (std::size_t i = next.fetch_add(1); i < tasks; i = next.fetch_add(1)) work(i);
  };
  std::vector<std::thread> threads;
  // The calling thread works too, so 8 tasks on 4 workers start 3 threads. With no tasks nothing
  // is subtracted, as the unsigned 0 would wrap round. For tasks to run, workers must be at least
  // 1.
  const std::size_t extra = std::min(workers, tasks) - (tasks > 0 ? 1 : 0);
  for (std::size_t t = 0; t < extra; ++t) {
    try {
      threads.emplace_back(loop);
    } catch (const std::system_error&) {
      break;
    }
  }
  loop();
  // The threads use next and work by reference, so they must all end before this function returns.
  for (std::thread& thread : threads) thread.join();
}

// Groups of at most lanes channels, as even as possible, at least one per worker
// while there are channels enough.
std::vector<std::vector<std::size_t>> MakeGroups(std::size_t channels, std::size_t lanes, std::size_t workers) {
  if (channels == 0) return {};
  std::size_t count = (channels + lanes - 1) / lanes;
  // More groups than the lanes require, so that workers don't stand idle; capped at channels so
  // that no group is empty.
  count = std::max(count, std::min(workers, channels));
  std::vector<std::vector<std::size_t>> groups(count);
  // For 10 channels, 8 lanes and 4 workers count is 4, and i * 4 / 10 gives groups of 3, 2, 3 and
  // 2 neighbouring channels.
  for (std::size_t i = 0; i < channels; ++i) groups[i * count / channels].push_back(i);
  return groups;
}

// Rows through the phase correction, two at a time on each worker. Sample is
// std::int16_t (rounded and saturated) or double.
template <class Sample>
bool PhaseRows(const FilterSettings& settings, std::int32_t slowRate, const Sample* in, Sample* out,
               std::size_t count, std::size_t length, int jobs, std::string& error) {
  FilterSettings atRate = settings;
  atRate.slowRate = slowRate;
  atRate.oversampling = ChainResponse::kOversampling;
  PhaseCorrection correction;
  // Comes before the test for empty input, so settings that can't be used are reported even when
  // there are no rows.
  if (!correction.Design(atRate, slowRate, error)) {
    if (error.empty()) error = text::kFilterInitFailed;
    return false;
  }
  if (count == 0 || length == 0) return true;
  const OverlapSave run(correction.Taps());
  const std::size_t pairs = (count + 1) / 2;
  const std::size_t workers = std::min(Workers(jobs), pairs);
  std::atomic<bool> noMemory{false};
  // One task per worker, each with buffers of its own. Task w takes pairs w, w + workers and so
  // on: with 7 pairs and 3 workers, task 0 does pairs 0, 3 and 6. The share belongs to the task
  // and not to a thread, so it is done even if fewer threads start.
  RunTasks(workers, workers, [&](std::size_t w) {
    std::vector<double> re, im, x1, x2, y1, y2;
    try {
      re.resize(run.BlockSize());
      im.resize(run.BlockSize());
      if constexpr (!std::is_same_v<Sample, double>) {
        x1.resize(length);
        x2.resize(length);
      }
      y1.resize(length);
      y2.resize(length);
    } catch (const std::bad_alloc&) {
      // An exception leaving a thread would end the program, so the failure is passed on through
      // the flag. The other tasks carry on, and out may be partly filled when the call returns
      // false.
      noMemory = true;
      return;
    }
    for (std::size_t pair = w; pair < pairs; pair += workers) {
      const std::size_t first = 2 * pair;
      // With an odd count the last pair has one row; its second pointers are null and nothing is
      // written past the last row.
      const bool two = first + 1 < count;
      const Sample* a = in + first * length;
      const Sample* b = two ? a + length : nullptr;
      const double* from1 = nullptr;
      const double* from2 = nullptr;
      if constexpr (std::is_same_v<Sample, double>) {
        from1 = a;
        from2 = b;
      } else {
        std::copy(a, a + length, x1.begin());
        if (two) std::copy(b, b + length, x2.begin());
        from1 = x1.data();
        from2 = two ? x2.data() : nullptr;
      }
      run.Rows(from1, from2, y1.data(), two ? y2.data() : nullptr, length, re.data(), im.data());
      Sample* to = out + first * length;
      for (std::size_t t = 0; t < length; ++t) {
        if constexpr (std::is_same_v<Sample, double>) {
          to[t] = y1[t];
          if (two) to[length + t] = y2[t];
        }
      }
      if constexpr (!std::is_same_v<Sample, double>) {
        ToSamples(y1.data(), to, length);
        if (two) ToSamples(y2.data(), to + length, length);
      }
    }
  });
  if (noMemory) {
    error = text::kOutOfMemory2;
    return false;
  }
  return true;
}

}  // namespace

// Rows lie one after another, row r starting at r * length in both in and out. The phase method
// goes its own way through PhaseRows; for the reverse method, groups of rows go through the sweep
// together, one group per task.
bool AlignSampleRows(const FilterSettings& settings, std::int32_t slowRate, const std::int16_t* in, std::int16_t* out,
                     std::size_t count, std::size_t length, int jobs, std::string& error) {
  if (settings.method == AlignmentMethod::Phase) return PhaseRows(settings, slowRate, in, out, count, length, jobs, error);
  FilterIPP chain;
  if (!BuildChain(settings, slowRate, chain, error)) return false;
  // Checked before the length is narrowed to 32 bits for the sweep.
  if (length > kMostAlignedSamples) {
    error = text::kOutOfMemory3;
    return false;
  }
  if (count == 0 || length == 0) return true;
  const SweepStages stages = SweepStages::FromChain(chain);
  if (!stages.usable) {
    error = text::kFilterInitFailed;
    return false;
  }
  const std::size_t workers = Workers(jobs);
  const auto groups = MakeGroups(count, std::min(2 * SweepPreferredLanes(), 2 * kSweepLanes), workers);
  std::atomic<bool> refused{false};
  RunTasks(groups.size(), workers, [&](std::size_t g) {
    const std::vector<std::size_t>& group = groups[g];
    std::vector<SweepChannel> channels;
    channels.reserve(group.size());
    for (std::size_t j = 0; j < group.size(); ++j) channels.emplace_back(static_cast<std::uint32_t>(length));
    std::vector<SweepChunk> chunks(group.size());
    // Walks from the end of the rows to their start. For 300000 samples the chunks start at
    // 168928, 37856 and 0, the last one being the short one. The same SweepChannel objects serve
    // all chunks of a group, so the chunks must be handed over in this order.
    for (std::uint32_t end = static_cast<std::uint32_t>(length); end > 0;) {
      const std::uint32_t n = std::min(end, kChunkSamples);
      const std::uint32_t start = end - n;
      for (std::size_t j = 0; j < group.size(); ++j) {
        const std::size_t at = group[j] * length + start;
        chunks[j] = {&channels[j], in + at, out + at, start, n};
      }
      if (!SweepChunks(stages, std::span<const SweepChunk>(chunks))) {
        // Ends this group alone; the others run on, and the call returns false once they are done,
        // with out possibly partly written.
        refused = true;
        return;
      }
      end = start;
    }
  });
  if (refused) {
    error = text::kFilterInitFailed;
    return false;
  }
  return true;
}

// The reverse method here takes each row by itself: oversampled into one work array, filtered into
// the other, then brought back to length values without rounding to integers.
bool AlignValueRows(const FilterSettings& settings, std::int32_t slowRate, const double* in, double* out,
                    std::size_t count, std::size_t length, int jobs, std::string& error) {
  if (settings.method == AlignmentMethod::Phase) return PhaseRows(settings, slowRate, in, out, count, length, jobs, error);
  FilterIPP chain;
  if (!BuildChain(settings, slowRate, chain, error)) return false;
  if (length > kMostAlignedSamples) {
    error = text::kOutOfMemory3;
    return false;
  }
  if (count == 0 || length == 0) return true;
  constexpr std::int32_t kFactor = ChainResponse::kOversampling;
  const std::size_t values = kFactor * length;
  const std::size_t workers = std::min(Workers(jobs), count);
  // Two work arrays per thread, as ChannelAligner holds them.
  std::vector<std::unique_ptr<double[]>> a(workers);
  std::vector<std::unique_ptr<double[]>> b(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    // The nothrow form gives null on failure, which is reported before a thread has started; the
    // arrays already made are freed by their owners.
    a[w].reset(new (std::nothrow) double[values]);
    b[w].reset(new (std::nothrow) double[values]);
    if (!a[w] || !b[w]) {
      error = text::kOutOfMemory2;
      return false;
    }
  }
  std::atomic<std::size_t> nextArrays{0};
  // Rounded up, so late tasks may get fewer rows or none: 5 rows on 4 workers are shared as 2, 2,
  // 1 and 0.
  const std::size_t groupsPerWorker = (count + workers - 1) / workers;
  RunTasks(workers, workers, [&](std::size_t) {
    // There are as many tasks as array pairs and each draws a different number, so w stays in
    // range and no two tasks share arrays or rows.
    const std::size_t w = nextArrays.fetch_add(1);
    for (std::size_t r = w * groupsPerWorker; r < std::min(count, (w + 1) * groupsPerWorker); ++r) {
      // Counts from the first original sample to the last, without the steps after it: 5 samples
      // at a factor of 4 would give 17, while the arrays would hold 20.
      const auto len = static_cast<std::int32_t>(kFactor * (length - 1) + 1);
      FilterIPP::OversampleValues(in + r * length, a[w].get(), kFactor, length);
      chain.ApplyReverse(a[w].get(), b[w].get(), len);
      FilterIPP::DecimateMeans(b[w].get(), out + r * length, kFactor, length);
    }
  });
  return true;
}

}  // namespace zentrel
