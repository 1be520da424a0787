// A small pool of threads that take the next index, and an in-order hand-over.
#include "cli/FilesInOrder.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zentrel::cli {

void RunInOrder(std::size_t count, int workers, const std::function<void(int worker, std::size_t i)>& task,
                const std::function<void(std::size_t i)>& deliver, const std::function<bool()>& stopped) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> finished(count, false);
  std::size_t next = 0;
  int running = std::max(1, workers);
  const int threads = running;

  const auto work = [&](int worker) {
    for (;;) {
      std::size_t i = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next >= count || stopped()) break;
        i = next++;
      }
      task(worker, i);
      {
        std::lock_guard<std::mutex> lock(mutex);
        finished[i] = true;
      }
      changed.notify_all();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      --running;
    }
    changed.notify_all();
  };

  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int w = 0; w < threads; ++w) pool.emplace_back(work, w);
  for (std::size_t i = 0; i < count; ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    // A task that is neither finished nor started once every thread has ended
    // will never run.
    changed.wait(lock, [&] { return finished[i] || (running == 0 && i >= next); });
    if (!finished[i]) break;
    lock.unlock();
    deliver(i);
  }
  for (std::thread& thread : pool) thread.join();
}

}  // namespace zentrel::cli
