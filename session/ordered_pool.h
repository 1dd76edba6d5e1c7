#pragma once
// Work on many items by several threads, with the results taken in the items' order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vat7 {

// Runs work(i) for every i from 0 to count - 1 on up to jobs threads and hands each
// result to take(i, result) on the calling thread, in the order of i, as soon as it and
// all before it are done. At most window results wait to be taken at any time (and at
// most window items are in work), so memory does not grow with count. With one job
// everything runs on the calling thread, one item after the other. An exception from
// work or take stops the handing out of items and is rethrown here once every thread
// has ended.
template <class Result>
void RunInOrder(std::size_t count, std::size_t jobs, std::size_t window,
                const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Result&&)>& take) {
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) take(i, work(i));
    return;
  }
  window = std::max(window, jobs);
  jobs = std::min(jobs, count);

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };
  std::vector<Slot> slots(window);  // item i in slot i % window
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;   // the next item to hand out
  std::size_t taken = 0;  // items taken so far
  bool stop = false;

  const auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || next >= count || next < taken + window; });
      if (stop || next >= count) return;
      const std::size_t i = next++;
      lock.unlock();
      Slot filled;
      try {
        filled.result.emplace(work(i));
      } catch (...) {
        filled.error = std::current_exception();
      }
      filled.done = true;
      lock.lock();
      slots[i % window] = std::move(filled);
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(jobs);
  std::exception_ptr failure;
  try {
    for (std::size_t t = 0; t < jobs; ++t) threads.emplace_back(worker);
    while (taken < count) {
      Slot slot;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return slots[taken % window].done; });
        slot = std::move(slots[taken % window]);
        slots[taken % window] = Slot{};
      }
      if (slot.error) std::rethrow_exception(slot.error);
      take(taken, std::move(*slot.result));
      {
        const std::lock_guard lock(mutex);
        ++taken;
      }
      changed.notify_all();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vat7
