// The office window's run: the clients' rows, the progress and the end arrive on the
// thread that owns the run, in the clients' order; the slices that take the results keep
// their pacing after a slice that used its whole budget.

#include "app/office_run.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo.h"
#include "fixture.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// What the printer below was called on, kept by the test: the run deletes its printer
// when it ends.
struct PrintCalls {
  int count = 0;
  std::vector<QThread*> threads;
};

// Writes no file: notes the calls, and the first one takes long (a slow printer).
class SlowFirstPdf : public BatchPdf {
 public:
  SlowFirstPdf(PrintCalls& calls, int firstMilliseconds) : calls_(calls), first_(firstMilliseconds) {}
  void WritePages(Session&, const PeriodChoice&) override {
    if (calls_.count++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(first_));
    calls_.threads.push_back(QThread::currentThread());
  }

 private:
  PrintCalls& calls_;
  int first_;
};

class OfficeRunTest : public ::testing::Test {
 protected:
  // count copies of the demo, "c00", "c01" and so on; the job of December 2016 over them.
  BatchRunner::Job Office(int count, std::size_t jobs) {
    BatchRunner::Job job;
    job.request = {"2016", "12", "", true};
    job.base = root.path();
    job.today = {14, 1, 2017};
    job.workers = jobs;
    for (int i = 0; i < count; ++i) {
      const std::string name = (i < 10 ? "c0" : "c") + std::to_string(i);
      fs::create_directory(root.path() / name);
      test::CopyDemo(root.path() / name);
      job.dirs.push_back(name);
    }
    return job;
  }

  test::TempDir root;
};

// What the run's signals brought, in the order they came.
struct Event {
  enum Kind { kRows, kProgress, kFinished } kind;
  QThread* thread;
  qint64 at;  // milliseconds since the run started
  std::vector<std::string> dirs;
  std::size_t done = 0;
  std::size_t count = 0;
};

// Starts run and gives what its signals brought, once it has ended.
std::vector<Event> RunToTheEnd(OfficeRun& run) {
  std::vector<Event> events;
  QElapsedTimer clock;
  QObject::connect(&run, &OfficeRun::rowsReady, [&](const std::vector<BatchRow>& rows) {
    Event e{Event::kRows, QThread::currentThread(), clock.elapsed()};
    for (const BatchRow& row : rows) e.dirs.push_back(row.dir);
    events.push_back(e);
  });
  QObject::connect(&run, &OfficeRun::progress, [&](std::size_t done, std::size_t count, qint64) {
    Event e{Event::kProgress, QThread::currentThread(), clock.elapsed()};
    e.done = done;
    e.count = count;
    events.push_back(e);
  });
  QObject::connect(&run, &OfficeRun::finished, [&](const QString& failure) {
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    events.push_back({Event::kFinished, QThread::currentThread(), clock.elapsed()});
  });
  QSignalSpy finished(&run, &OfficeRun::finished);
  clock.start();
  run.Start();
  EXPECT_TRUE(finished.wait(60000));
  QCoreApplication::processEvents();  // nothing comes after the end
  QObject::disconnect(&run, nullptr, nullptr, nullptr);
  return events;
}

TEST_F(OfficeRunTest, RowsProgressAndTheEndArriveOnTheOwnersThreadInTheClientsOrder) {
  BatchRunner::Job job = Office(12, 3);
  const std::vector<std::string> clients = job.dirs;
  PrintCalls printed;
  OfficeRun run(std::move(job), std::make_unique<SlowFirstPdf>(printed, 0));
  const std::vector<Event> events = RunToTheEnd(run);

  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, Event::kFinished);
  std::vector<std::string> dirs;
  std::size_t lastDone = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    EXPECT_EQ(e.thread, QThread::currentThread()) << "event " << i;
    if (e.kind == Event::kFinished) EXPECT_EQ(i, events.size() - 1);
    if (e.kind == Event::kRows) dirs.insert(dirs.end(), e.dirs.begin(), e.dirs.end());
    if (e.kind == Event::kProgress) {
      // The progress counts the rows given out before it.
      EXPECT_EQ(e.done, dirs.size());
      EXPECT_EQ(e.count, clients.size());
      EXPECT_GE(e.done, lastDone);
      lastDone = e.done;
    }
  }
  EXPECT_EQ(dirs, clients);
  EXPECT_EQ(lastDone, clients.size());
  EXPECT_EQ(run.Done(), clients.size());
  // Every declaration built was printed, on the owner's thread.
  EXPECT_EQ(printed.count, static_cast<int>(clients.size()));
  for (QThread* thread : printed.threads) EXPECT_EQ(thread, QThread::currentThread());
}

TEST_F(OfficeRunTest, AfterABusySliceTheNextComesAtOnceAndTheOnesAfterItKeepTheInterval) {
  // One worker and little room to wait: the results trickle in, a slice or so each. The
  // first declaration's printing takes longer than a slice's budget.
  OfficeRun::Pacing pacing;
  pacing.interval = 200;
  pacing.budget = 60;
  pacing.waiting = 1;
  PrintCalls printed;
  OfficeRun run(Office(8, 1), std::make_unique<SlowFirstPdf>(printed, 150), pacing);
  const std::vector<Event> events = RunToTheEnd(run);

  // Every slice ends with its progress.
  std::vector<qint64> sliceEnds;
  for (const Event& e : events)
    if (e.kind == Event::kProgress) sliceEnds.push_back(e.at);
  ASSERT_GE(sliceEnds.size(), 4u);
  // The first slice printed the slow declaration: the next one follows without the
  // interval, to take what waited meanwhile.
  EXPECT_LT(sliceEnds[1] - sliceEnds[0], pacing.interval / 2);
  // Every later slice waits its interval after the one before (a coarse timer may fire up
  // to 5 % early).
  for (std::size_t i = 2; i < sliceEnds.size(); ++i)
    EXPECT_GE(sliceEnds[i] - sliceEnds[i - 1], pacing.interval * 95 / 100) << "slice " << i;
}

}  // namespace
}  // namespace vat7
