#pragma once
// The office's month worked in the background: the directories worked on worker threads
// (WorkInDirectory, through the ordered pool) while the thread that started the run (a
// window's) stays free, taking the results in the directories' order whenever it is told
// that some wait. What the office window runs; Qt-free, so that the thread sanitizer
// build covers it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/date.h"
#include "session/batch_work.h"

namespace vat7 {

class DeclarationSchema;

class BatchRunner {
 public:
  struct Job {
    BatchRequest request;
    std::filesystem::path base;     // the directories' folder
    std::vector<std::string> dirs;  // UTF-8 names inside base, worked in this order
    Date today;
    std::shared_ptr<DeclarationSchema> schema;  // read already (ReadSchemaNow), or none
    std::size_t workers = 1;                    // worker threads
    // Results that may wait for the taker (and directories in work or waiting); 0: twice
    // the workers. A taker that takes in slices now and then needs room for a slice.
    std::size_t waiting = 0;
  };

  // Starts the run at once. notify is called on a thread of the run each time a result
  // comes to wait (so it must only post a wake-up to the taking thread, never take).
  BatchRunner(Job job, std::function<void()> notify);
  // Stops: no further directory is taken, those in work are finished (nothing is left
  // half-written), results not taken are dropped.
  ~BatchRunner();
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;

  // No further directory is taken; those in work finish, the others come as
  // "nie wykonano" rows.
  void Cancel();

  // Up to max results that wait, in the directories' order. A result taken makes room
  // for the workers: at most Job::waiting results wait at any time.
  std::vector<std::unique_ptr<DirectoryRun>> Take(std::size_t max);

  std::size_t Count() const { return count_; }
  // Every result has been taken; the run's threads have ended or are ending.
  bool Done() const;
  // The message of an unexpected failure of the run (not a directory's: those are rows),
  // empty when there was none. The results after it never come; Done() is then true.
  std::string Failure() const;

 private:
  void Run();

  Job job_;
  std::function<void()> notify_;
  std::size_t count_;
  std::size_t waitingRoom_;  // at most so many results wait for the taker
  std::atomic<bool> cancelled_{false};

  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::unique_ptr<DirectoryRun>> waiting_;
  std::size_t taken_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::string failure_;
  std::thread thread_;
};

}  // namespace vat7
