#include "platform/db/write_path/together.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace db {
namespace {

// One call of runTogether: its tasks, what each raised, and how many are still running.
struct Round {
  std::span<const std::function<void()>> tasks;
  std::vector<std::exception_ptr> failures;
  size_t unfinished = 0;
};

// Idle between rounds; they end with the process.
class Workers {
 public:
  void run(std::span<const std::function<void()>> tasks) {
    Round round{tasks, std::vector<std::exception_ptr>(tasks.size()), tasks.size()};
    {
      std::lock_guard lock(mutex_);
      for (size_t i = 1; i < tasks.size(); ++i) queue_.push_back({&round, i});
      while (threads_.size() + 1 < tasks.size()) threads_.emplace_back([this] { serve(); });
    }
    wake_.notify_all();
    if (!tasks.empty()) perform(round, 0);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return round.unfinished == 0; });
    lock.unlock();
    for (const std::exception_ptr& failure : round.failures)
      if (failure) std::rethrow_exception(failure);
  }

 private:
  struct Task {
    Round* round;
    size_t index;
  };

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      const Task task = queue_.front();
      queue_.pop_front();
      lock.unlock();
      perform(*task.round, task.index);
      lock.lock();
    }
  }

  void perform(Round& round, size_t index) {
    try {
      round.tasks[index]();
    } catch (...) {
      round.failures[index] = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (--round.unfinished == 0) finished_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
};

// The workers of this process. A child made by fork has none of its parent's threads: it
// starts its own, and the parent's pool, left as the fork found it, stays reachable.
struct Pool {
  pid_t process;
  Pool* parents;
  Workers workers;
};
std::atomic<Pool*> current{nullptr};

Workers& workers() {
  const pid_t process = getpid();
  Pool* pool = current.load();
  while (!pool || pool->process != process) {
    Pool* fresh = new Pool{process, pool, {}};
    if (current.compare_exchange_strong(pool, fresh)) return fresh->workers;
    delete fresh;  // another thread made one first: `pool` is it now
  }
  return pool->workers;
}

}  // namespace

void runTogether(std::span<const std::function<void()>> tasks) {
  workers().run(tasks);
}

}  // namespace db
