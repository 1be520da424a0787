// The preview's own thread: gathering and aligning, stopped by a newer request.
#include "app/PreviewWorker.h"

#include <algorithm>
#include <new>
#include <utility>

#include "convert/ConversionMessages.h"

namespace zentrel::app {

// Prepares one preview at a time on a background thread that the first Start creates. Start puts
// the request into a single slot and makes its serial the current one; Run empties the slot,
// Prepare does the work without holding the lock, and the result goes to the callback on that same
// thread. The slot, the current serial and the quit flag are shared between threads under mutex_.
// Gathering and aligning get Superseded as a callback, so a newer request, Cancel or the
// destructor can end old work early.
PreviewWorker::PreviewWorker(Deliver deliver) : deliver_(std::move(deliver)) {}

PreviewWorker::~PreviewWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    current_ = 0;
    waiting_.reset();
  }
  wake_.notify_all();
  // No thread exists if Start was never called. Otherwise it has to be joined here, since it still
  // uses the members and destroying a joinable std::thread ends the program.
  if (thread_.joinable()) {
    thread_.join();
  }
}

void PreviewWorker::Start(PreviewRequest request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Changing the serial makes the running job stale, and filling the slot drops a request not
    // yet taken: with 5 running and 6 waiting, Start with 7 leaves only 7 to do.
    current_ = request.serial;
    waiting_ = std::move(request);
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { Run(); });
    }
  }
  wake_.notify_all();
}

void PreviewWorker::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = 0;
  waiting_.reset();
}

bool PreviewWorker::Superseded(std::uint64_t serial) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quit_ || current_ != serial;
}

void PreviewWorker::Run() {
  for (;;) {
    PreviewRequest request;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || waiting_.has_value(); });
      if (quit_) {
        return;
      }
      request = std::move(*waiting_);
      waiting_.reset();
    }
    PreviewResult result = Prepare(request);
    // The lock is free again when the callback runs, so the callback may itself call Start or
    // Cancel without deadlock.
    if (!Superseded(request.serial)) {
      deliver_(std::move(result));
    }
  }
}

PreviewResult PreviewWorker::Prepare(const PreviewRequest& request) const {
  PreviewResult result;
  result.serial = request.serial;
  const std::function<bool()> cancelled = [this, serial = request.serial] { return Superseded(serial); };
  try {
    if (request.average && !PrepareTrigger(request, result)) {
      return result;
    }
    result.gathered = request.gathered;
    if (!result.gathered) {
      // Filled through a local pointer and published only on success, so a failed or cancelled
      // step leaves the result's pointer null.
      auto gathered = std::make_shared<GatheredChannel>();
      if (!GatherChannel(request.path, request.channel, *gathered, result.gatherError, request.memoryLimit,
                         cancelled)) {
        return result;
      }
      result.gathered = std::move(gathered);
    }
    result.aligned = request.aligned;
    if (!result.aligned) {
      auto aligned = std::make_shared<std::vector<std::int16_t>>();
      if (!AlignSamples(result.gathered->samples, request.settings, result.gathered->slowRate, *aligned,
                        result.alignError, cancelled)) {
        return result;
      }
      result.aligned = std::move(aligned);
    }
    if (request.average && !Superseded(request.serial)) {
      PrepareAverage(request, result);
    }
  } catch (const std::bad_alloc&) {
    // What the checks before each allocation let through still gets the
    // conversion's message rather than ending the program.
    if (request.average && !result.triggers) {
      // The first result still missing, in the order the steps run, shows which step ran out of
      // memory and so which error gets the text.
      result.triggersError = text::kOutOfMemory3;
    } else if (request.average && !result.ticks) {
      result.averageError = text::kOutOfMemory3;
    } else if (!result.gathered) {
      result.gatherError = text::kOutOfMemory3;
    } else if (!result.aligned) {
      result.alignError = text::kOutOfMemory3;
    } else {
      result.averageError = text::kOutOfMemory3;
    }
  }
  return result;
}

bool PreviewWorker::PrepareTrigger(const PreviewRequest& request, PreviewResult& result) const {
  result.triggers = request.triggers;
  if (!result.triggers) {
    auto triggers = std::make_shared<std::vector<TriggerSource>>();
    if (!ListTriggers(request.path, *triggers, result.triggersError)) {
      return false;
    }
    result.triggers = std::move(triggers);
  }
  // A file without triggers ends the work with an empty list and no error text, unlike a failed
  // listing, which leaves the list null.
  if (result.triggers->empty()) {
    return false;
  }
  const auto named = request.trigger ? std::find(result.triggers->begin(), result.triggers->end(), *request.trigger)
                                     : result.triggers->end();
  result.trigger = named != result.triggers->end() ? *named : result.triggers->front();
  // Times handed in belong to the trigger the request named. If that one is not listed and the
  // first is taken instead, they are dropped and read anew.
  result.ticks = request.ticks && request.trigger && *request.trigger == *result.trigger ? request.ticks : nullptr;
  if (!result.ticks) {
    auto ticks = std::make_shared<std::vector<std::uint32_t>>();
    if (!ReadTriggerTimes(request.path, *result.trigger, *ticks, result.averageError)) {
      return false;
    }
    result.ticks = std::move(ticks);
  }
  return !Superseded(request.serial);
}

void PreviewWorker::PrepareAverage(const PreviewRequest& request, PreviewResult& result) const {
  auto average = std::make_shared<ChannelAverage>();
  if (AverageAroundTriggers(*result.gathered, *result.aligned, *result.ticks, request.window, *average,
                            result.averageError)) {
    result.average = std::move(average);
  }
}

}  // namespace zentrel::app
