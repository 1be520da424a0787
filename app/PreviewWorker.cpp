// The preview's own thread: gathering and aligning, stopped by a newer request.
#include "app/PreviewWorker.h"

#include <new>
#include <utility>

#include "convert/ConversionMessages.h"

namespace zentrel::app {

// Runs requests one after another on a thread that the first Start creates. Start and Cancel only
// change waiting_ and current_ under the mutex; Run takes the waiting request, and Prepare passes
// on a callback that asks Superseded whether to stop. Results go to deliver_ on this thread with
// the mutex released.
PreviewWorker::PreviewWorker(Deliver deliver) : deliver_(std::move(deliver)) {}

PreviewWorker::~PreviewWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that Run cannot miss it between testing its condition and going to
    // sleep.
    quit_ = true;
    current_ = 0;
    waiting_.reset();
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void PreviewWorker::Start(PreviewRequest request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = request.serial;
    // Replaces a request that Run has not taken yet, so at most the newest one waits.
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
      // A moved-from optional still holds a value; without the reset the loop would run again on
      // an emptied request.
      waiting_.reset();
    }
    PreviewResult result = Prepare(request);
    // A Cancel just after this test comes too late to stop the delivery, so the receiver must
    // compare serials as well.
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
    result.gathered = request.gathered;
    if (!result.gathered) {
      auto gathered = std::make_shared<GatheredChannel>();
      if (!GatherChannel(request.path, request.channel, *gathered, result.gatherError, request.memoryLimit,
                         cancelled)) {
        return result;
      }
      // Set only once gathering is complete, so the handler below can tell from it which stage ran
      // out of memory.
      result.gathered = std::move(gathered);
    }
    auto aligned = std::make_shared<std::vector<std::int16_t>>();
    if (AlignSamples(result.gathered->samples, request.settings, result.gathered->slowRate, *aligned,
                     result.alignError, cancelled)) {
      result.aligned = std::move(aligned);
    }
  } catch (const std::bad_alloc&) {
    // What the checks before each allocation let through still gets the
    // conversion's message rather than ending the program.
    if (!result.gathered) {
      result.gatherError = text::kOutOfMemory3;
    } else {
      result.alignError = text::kOutOfMemory3;
    }
  }
  return result;
}

}  // namespace zentrel::app
