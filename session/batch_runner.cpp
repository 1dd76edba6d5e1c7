/*
 * Runs the directories of a job on a background thread that feeds an ordered pool, and queues each
 * result for a taker on another thread. The queue is bounded: a full one blocks the delivering
 * side until Take makes room or the destructor stops the run. The mutex guards the queue, the
 * taken count and the stop and failure state, while cancellation is a separate atomic that workers
 * read without it.
 */
#include "session/batch_runner.h"

#include <algorithm>
#include <exception>

#include "common/files.h"
#include "session/ordered_pool.h"

namespace vat7 {
BatchRunner::BatchRunner(Job job, std::function<void()> notify)
    : job_(std::move(job)),
      notify_(std::move(notify)),
      count_(job_.dirs.size()),
      waitingRoom_(job_.waiting > 0 ? job_.waiting : 2 * std::max<std::size_t>(job_.workers, 1)) {
  // Started in the body, once every member is initialised, because Run uses them at once.
  thread_ = std::thread([this] { Run(); });
}

BatchRunner::~BatchRunner() {
  cancelled_ = true;
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex so that a delivery about to wait for room cannot miss it; otherwise the
    // join below could hang.
    stopping_ = true;
  }
  room_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BatchRunner::Cancel() { cancelled_ = true; }

void BatchRunner::Run() {
  using Result = std::unique_ptr<DirectoryRun>;
  try {
    RunInOrder<Result>(
        count_, std::max<std::size_t>(job_.workers, 1), waitingRoom_,
        [this](std::size_t i) -> Result {
          const std::string& name = job_.dirs[i];
          if (cancelled_) {
            auto run = std::make_unique<DirectoryRun>(job_.base / PathFromUtf8(name), job_.today);
            // A cancelled directory still yields a result, so the taken count can reach the total.
            run->row = NotDoneRow(job_.request, name);
            return run;
          }
          return WorkInDirectory(job_.request, job_.base / PathFromUtf8(name), name, job_.today, job_.schema);
        },
        [this](std::size_t, Result&& run) {
          {
            std::unique_lock lock(mutex_);
            // The taker keeps pace: no more than the room holds waits, so memory stays flat.
            room_.wait(lock, [this] { return stopping_ || waiting_.size() < waitingRoom_; });
            if (stopping_) return;
            waiting_.push_back(std::move(run));
          }
          // Called after the lock is released, so a woken taker can enter Take straight away.
          notify_();
        });
  } catch (const std::exception& e) {
    {
      const std::lock_guard lock(mutex_);
      failed_ = true;
      failure_ = ErrorText(e);
    }
    notify_();
  }
}

std::vector<std::unique_ptr<DirectoryRun>> BatchRunner::Take(std::size_t max) {
  std::vector<std::unique_ptr<DirectoryRun>> results;
  {
    const std::lock_guard lock(mutex_);
    while (!waiting_.empty() && results.size() < max) {
      results.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    taken_ += results.size();
  }
  if (!results.empty()) room_.notify_all();
  return results;
}

bool BatchRunner::Done() const {
  const std::lock_guard lock(mutex_);
  // After a failure the count is never reached, so the run is done once the results already
  // waiting are taken.
  return taken_ == count_ || (failed_ && waiting_.empty());
}

std::string BatchRunner::Failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace vat7
