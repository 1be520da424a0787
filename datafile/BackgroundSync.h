// Forces a file's written bytes to the disk on a thread of its own while the
// program goes on writing, so that the force before the file gets its name finds
// little left to do: on a disk with a cache of its own, that force otherwise waits
// for the whole file at the very end.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Platform.h"

namespace zentrel {

class BackgroundSync {
 public:
  // file must stay open until Finish() has returned.
  explicit BackgroundSync(const platform::File& file) : file_(file) {}
  ~BackgroundSync() { (void)Finish(); }
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // Starts forcing what is written so far, unless a force is running; never waits.
  // Without a thread to spare nothing happens (the final force does it all).
  void Request();
  // Waits for the forces asked for and ends the thread. False when any force failed:
  // then bytes may be lost, and the system may not report it again.
  bool Finish();

 private:
  void Loop();

  const platform::File& file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool finishing_ = false;
  bool failed_ = false;
  std::thread thread_;  // started by the first Request
};

}  // namespace zentrel
