// Prepares the preview's channel (gathered from its file, then aligned) on a thread
// of its own, so that the window keeps answering while a long channel is read; for
// the Average tab it also lists the file's triggers, reads the chosen trigger's
// times and averages the channel around them. One request at a time: a newer
// request cancels the older one, whose result is never delivered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ChannelPreview.h"
#include "convert/TriggerScan.h"
#include "convert/TriggeredAverage.h"
#include "filters/FilterSettings.h"

namespace zentrel::app {

struct PreviewRequest {
  std::uint64_t serial = 0;  // told back with the result
  std::string path;
  std::int32_t channel = -1;
  FilterSettings settings;  // the panel's; the channel's rate is put in when aligning
  std::uint64_t memoryLimit = UINT64_MAX;
  // The same file's channel as gathered before: then it is only aligned.
  std::shared_ptr<const GatheredChannel> gathered;
  // The same channel aligned before with these settings: then it is not aligned again.
  std::shared_ptr<const std::vector<std::int16_t>> aligned;

  // The Average tab's work, when average is set: the file's triggers are listed
  // unless triggers holds them, trigger (the first listed unless it names one) has
  // its times read unless ticks holds them, and the channel, gathered and aligned
  // as above, is averaged around them over window.
  bool average = false;
  std::shared_ptr<const std::vector<TriggerSource>> triggers;
  std::optional<TriggerSource> trigger;
  std::shared_ptr<const std::vector<std::uint32_t>> ticks;
  AverageWindow window;
};

struct PreviewResult {
  std::uint64_t serial = 0;
  std::shared_ptr<const GatheredChannel> gathered;  // null when gatherError says why
  std::string gatherError;
  std::shared_ptr<const std::vector<std::int16_t>> aligned;  // null when alignError says why
  std::string alignError;

  // For an average request. The steps stop at the first that fails; what a step
  // did not reach stays null with its error empty.
  std::shared_ptr<const std::vector<TriggerSource>> triggers;  // null when triggersError says why
  std::string triggersError;
  std::optional<TriggerSource> trigger;                       // the one averaged around
  std::shared_ptr<const std::vector<std::uint32_t>> ticks;    // its times
  std::shared_ptr<const ChannelAverage> average;              // null when averageError says why
  std::string averageError;
};

class PreviewWorker {
 public:
  // deliver gets each finished request's result, on the worker's thread.
  using Deliver = std::function<void(PreviewResult)>;

  explicit PreviewWorker(Deliver deliver);
  // Cancels the work in hand and waits for the thread.
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  // Starts request once the thread is free, cancelling whatever it does now.
  void Start(PreviewRequest request);
  // Cancels the work in hand and any waiting request.
  void Cancel();

 private:
  void Run();
  bool Superseded(std::uint64_t serial) const;
  PreviewResult Prepare(const PreviewRequest& request) const;
  // The average request's steps before and after the channel's.
  bool PrepareTrigger(const PreviewRequest& request, PreviewResult& result) const;
  void PrepareAverage(const PreviewRequest& request, PreviewResult& result) const;

  Deliver deliver_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<PreviewRequest> waiting_;
  // The newest request's serial; 0 after Cancel. Work for any other serial stops.
  std::uint64_t current_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace zentrel::app
