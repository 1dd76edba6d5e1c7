// The office's month in the background (BatchRunner): the same rows as the batch, in
// order, taken by another thread than the workers'; stopping; and the end of a run whose
// results nobody takes. Run under ThreadSanitizer too (scripts/test).

#include "session/batch_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fixture.h"
#include "session/rebuild.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// count client folders "c00".. with a person, a register of 2016-11 and 2016-12 and the
// version-17 templates; amounts differ from folder to folder.
std::vector<std::string> LayClients(const fs::path& office, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = "c" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    const fs::path d = office / name;
    fs::create_directory(d);
    test::WriteLines(d / "Pod.7QM",
                     {"  NIP = 111-222-33-44", "  PIm = Jan", "  Naz = Nowak", "  KUS = 1471"});
    test::WriteLines(d / "VAT.7QM",
                     {"  1611S       A       1.000,00         230,00",
                      "  1612S       A       " + std::to_string(i + 1) + ".000,00         230,00"});
    for (const char page : {'1', '2'})
      fs::copy_file(fs::path(test::kSourceDir) / "forms" / (std::string("VAT-7(17)-") + page + ".7TF"),
                    d / (std::string("VAT-7(17)-") + page + ".7TF"));
    names.push_back(name);
  }
  return names;
}

// Takes every result on this thread, waiting for the runner's wake-ups.
struct Taker {
  std::mutex mutex;
  std::condition_variable woken;
  bool pending = false;
  std::thread::id notifiedOn;

  std::function<void()> Notify() {
    return [this] {
      const std::lock_guard lock(mutex);
      pending = true;
      notifiedOn = std::this_thread::get_id();
      woken.notify_all();
    };
  }
  void Wait() {
    std::unique_lock lock(mutex);
    woken.wait_for(lock, std::chrono::milliseconds(100), [this] { return pending; });
    pending = false;
  }
};

BatchRunner::Job MakeJob(const fs::path& office, std::vector<std::string> dirs, std::size_t jobs) {
  BatchRunner::Job job;
  job.request.year = "2016";
  job.request.month = "12";
  job.base = office;
  job.dirs = std::move(dirs);
  job.today = Date{14, 1, 2017};
  job.workers = jobs;
  return job;
}

TEST(BatchRunner, GivesTheBatchsRowsInTheFoldersOrderToTheTakingThread) {
  test::TempDir office;
  const std::vector<std::string> names = LayClients(office.path(), 24);
  Taker taker;
  BatchRunner runner(MakeJob(office.path(), names, 3), taker.Notify());
  std::vector<BatchRow> rows;
  while (!runner.Done()) {
    taker.Wait();
    for (auto& run : runner.Take(5)) rows.push_back(std::move(run->row));
  }
  EXPECT_EQ(runner.Failure(), "");
  ASSERT_EQ(rows.size(), names.size());
  {
    // The runner's thread may still be telling its end: read under the taker's lock.
    const std::lock_guard lock(taker.mutex);
    EXPECT_NE(taker.notifiedOn, std::this_thread::get_id());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The row the single directory's work gives, field for field.
    const auto single = WorkInDirectory(MakeJob(office.path(), {}, 1).request, office.path() / names[i],
                                        names[i], Date{14, 1, 2017}, nullptr);
    EXPECT_EQ(BatchFields(rows[i]), BatchFields(single->row)) << names[i];
    EXPECT_TRUE(rows[i].Ready()) << rows[i].result;
  }
}

TEST(BatchRunner, StoppedTheFoldersInWorkFinishAndTheOthersAreNotDone) {
  test::TempDir office;
  const std::vector<std::string> names = LayClients(office.path(), 40);
  Taker taker;
  BatchRunner runner(MakeJob(office.path(), names, 1), taker.Notify());
  std::vector<BatchRow> rows;
  while (!runner.Done()) {
    taker.Wait();
    for (auto& run : runner.Take(1)) {
      rows.push_back(std::move(run->row));
      if (rows.size() == 2) runner.Cancel();
    }
  }
  ASSERT_EQ(rows.size(), names.size());
  std::size_t done = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const fs::path xml = office.path() / names[i] / "VAT-7(17)-2016-12-00.XML";
    if (rows[i].kind == BatchRow::Kind::kNotDone) {
      EXPECT_EQ(rows[i].result, "nie wykonano");
      EXPECT_EQ(rows[i].period, "2016-12");
      EXPECT_FALSE(fs::exists(xml));
    } else {
      EXPECT_EQ(done, i) << "every folder worked comes before those not done";
      ++done;
      EXPECT_TRUE(test::ReadBytes(xml).ends_with("</Deklaracja>\r\n"));
    }
  }
  // Two taken, and at most the window of results waiting and in work besides.
  EXPECT_GE(done, 2u);
  EXPECT_LE(done, 2u + 2u + 1u);
}

TEST(BatchRunner, ARunNobodyTakesFromEndsWhenTheRunnerGoes) {
  test::TempDir office;
  const std::vector<std::string> names = LayClients(office.path(), 30);
  std::atomic<int> notified = 0;
  {
    BatchRunner runner(MakeJob(office.path(), names, 2), [&notified] { ++notified; });
    // No result taken: the workers stop at the window of waiting results.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (notified < 4 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(notified, 4) << "no more results wait than twice the jobs";
  }  // the destructor returns: the run ends without its results
  std::size_t written = 0;
  for (const std::string& name : names) {
    const fs::path xml = office.path() / name / "VAT-7(17)-2016-12-00.XML";
    if (!fs::exists(xml)) continue;
    ++written;
    EXPECT_TRUE(test::ReadBytes(xml).ends_with("</Deklaracja>\r\n"));
  }
  EXPECT_LT(written, names.size());
}

}  // namespace
}  // namespace vat7
