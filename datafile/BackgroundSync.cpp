// The forcing thread of a file being written.
#include "datafile/BackgroundSync.h"

#include <system_error>

namespace zentrel {

void BackgroundSync::Request() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finishing_) return;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&BackgroundSync::Loop, this);
    } catch (const std::system_error&) {
      return;
    }
  }
  requested_ = true;
  wake_.notify_one();
}

bool BackgroundSync::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return !failed_;
}

void BackgroundSync::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || finishing_; });
    // A force asked for still runs: a request is never lost to a race with the end.
    if (!requested_) return;
    requested_ = false;
    lock.unlock();
    const bool ok = file_.SyncToDisk();
    lock.lock();
    if (!ok) failed_ = true;
  }
}

}  // namespace zentrel
