#pragma once
// The office's filing run driven to its end the way a window drives it: woken by the
// runner's notify, taking the updates that wait.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "session/filing/office_filing.h"

namespace vat7::test {

// Every update of the run, in order; during is called once with the runner after the
// first update; stopped gets the run's Stopped().
inline std::vector<OfficeFilingRunner::Update> RunToEnd(OfficeFilingRunner::Job job,
                                                        std::function<void(OfficeFilingRunner&)> during = {},
                                                        std::string* stopped = nullptr) {
  using namespace std::chrono_literals;
  std::mutex mutex;
  std::condition_variable poked;
  bool woken = false;
  OfficeFilingRunner runner(std::move(job), [&] {
    {
      const std::lock_guard lock(mutex);
      woken = true;
    }
    poked.notify_one();
  });
  std::vector<OfficeFilingRunner::Update> all;
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (!runner.Done() && std::chrono::steady_clock::now() < deadline) {
    {
      std::unique_lock lock(mutex);
      poked.wait_for(lock, 500ms, [&] { return woken; });
      woken = false;
    }
    for (OfficeFilingRunner::Update& update : runner.Take()) all.push_back(std::move(update));
    if (during && !all.empty()) std::exchange(during, nullptr)(runner);
  }
  EXPECT_TRUE(runner.Done()) << "the run did not end";
  EXPECT_LE(runner.Finished(), runner.Count());
  if (stopped) *stopped = runner.Stopped();
  return all;
}

// Each row's last update.
inline std::map<std::size_t, RowFiling> LastOf(const std::vector<OfficeFilingRunner::Update>& updates) {
  std::map<std::size_t, RowFiling> last;
  for (const OfficeFilingRunner::Update& update : updates) last[update.row] = update.filing;
  return last;
}

inline auto FilingFields(const RowFiling& filing) {
  return std::tie(filing.state, filing.status, filing.refId, filing.received, filing.detail);
}

}  // namespace vat7::test
