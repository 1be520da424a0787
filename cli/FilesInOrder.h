// kdr-align --parallel-files: several files converted at once, their messages
// still shown file by file in the order of the input list.
#pragma once

#include <cstddef>
#include <functional>

namespace zentrel::cli {

// Runs task(worker, i) for i = 0 .. count-1 on `workers` threads (worker is the
// thread's number, 0 .. workers-1, for state a thread keeps from file to file),
// lower indices started first. On the calling thread, deliver(i) is called for
// each finished task in index order, as soon as it and every task before it have
// finished. Once stopped() is true no further task starts; tasks not started are
// never delivered. Returns when every started task has been delivered.
void RunInOrder(std::size_t count, int workers, const std::function<void(int worker, std::size_t i)>& task,
                const std::function<void(std::size_t i)>& deliver, const std::function<bool()>& stopped);

}  // namespace zentrel::cli
