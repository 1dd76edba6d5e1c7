// The work of many items on several threads with the results taken in order (RunInOrder),
// what vat7-cli batch and the office window run on. Run under ThreadSanitizer too
// (scripts/test).

#include "session/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vat7 {
namespace {

TEST(RunInOrder, ResultsTakenInOrderWhateverOrderTheyFinishIn) {
  // The same 200 items run with one job as well as with several, so the order of the results
  // cannot depend on how many threads share the work.
  for (const std::size_t jobs : {1u, 2u, 4u, 8u}) {
    const std::size_t count = 200;
    std::atomic<int> inWork{0};
    std::atomic<int> mostInWork{0};
    std::vector<std::size_t> taken;
    // The window is 3 items for one job and 24 for eight, far below 200, so it has to move on many
    // times in each run.
    std::size_t window = 3 * jobs;
    RunInOrder<std::string>(
        count, jobs, window,
        [&](std::size_t i) {
          const int now = ++inWork;
          // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
          // once the stored value is at least now.
          for (int seen = mostInWork; now > seen && !mostInWork.compare_exchange_weak(seen, now);) {
          }
          // Later items often finish first.
          std::this_thread::sleep_for(std::chrono::microseconds((count - i) % 7 * 50));
          --inWork;
          return std::to_string(i);
        },
        [&](std::size_t i, std::string&& result) {
          EXPECT_EQ(result, std::to_string(i));
          // This holds only if every earlier item was taken exactly once, so it catches gaps and
          // repeats as well as a wrong order.
          EXPECT_EQ(i, taken.size());
          taken.push_back(i);
        });
    EXPECT_EQ(taken.size(), count) << jobs;
    EXPECT_LE(mostInWork.load(), static_cast<int>(jobs));
  }
}

TEST(RunInOrder, NoItemStartsMoreThanTheWindowAheadOfTheLastTaken) {
  std::atomic<std::size_t> taken{0};
  std::atomic<std::size_t> furthestAhead{0};
  RunInOrder<int>(
      100, 4, 6,
      [&](std::size_t i) {
        // An item cannot be taken before its work returns, so taken is at most i here and the
        // unsigned subtraction does not wrap.
        const std::size_t ahead = i - taken.load();
        for (std::size_t seen = furthestAhead;
             ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead);) {
        }
        return 0;
      },
      [&](std::size_t, int&&) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow taker
        ++taken;
      });
  EXPECT_EQ(taken.load(), 100u);
  // With nothing taken yet, items 0 to 5 may start, so the largest distance is 5.
  EXPECT_LT(furthestAhead.load(), 6u);
}

TEST(RunInOrder, AnExceptionStopsTheWorkAndReachesTheCaller) {
  for (const std::size_t jobs : {1u, 3u}) {
    std::atomic<std::size_t> started{0};
    std::vector<std::size_t> taken;
    EXPECT_THROW(RunInOrder<int>(
                     1000, jobs, 4,
                     [&](std::size_t i) {
                       ++started;
                       if (i == 5) throw std::runtime_error("five");
                       return 0;
                     },
                     [&](std::size_t i, int&&) { taken.push_back(i); }),
                 std::runtime_error);
    // The results before the failed item still arrive, even if item 5 throws while they are being
    // worked on.
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_LT(started.load(), 20u) << "the rest is never started";
  }
}

}  // namespace
}  // namespace vat7
