// Work off the window's thread: the work runs on a thread of its own and is gone (with
// what it held, a secret among it) before its end is called back on the owner's thread;
// its exception comes back as the one text of an error; an owner that goes first waits
// for the work and is called back no more; a busy dialog stays open while its work runs.

#include "app/worker.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/cp1250.h"
#include "common/files.h"
#include "filing/errors.h"

namespace vat7 {
namespace {

// Notes the thread it is destroyed on: what a work holds (a secret) goes with it.
struct Held {
  explicit Held(std::atomic<QThread*>& gone) : gone_(gone) {}
  ~Held() { gone_ = QThread::currentThread(); }
  std::atomic<QThread*>& gone_;
};

TEST(Worker, RunsOffTheOwnersThreadAndCallsBackOnItOnceTheWorkIsGone) {
  QObject owner;
  Worker worker(&owner);
  std::atomic<QThread*> ranOn{nullptr};
  std::atomic<QThread*> heldGoneOn{nullptr};
  QThread* calledBackOn = nullptr;
  bool runningInCallback = true;
  QThread* heldGoneBeforeCallback = nullptr;
  std::optional<int> value;
  worker.Start<int>(
      [&ranOn, held = std::make_shared<Held>(heldGoneOn)] {
        ranOn = QThread::currentThread();
        return 42;
      },
      [&](WorkEnd<int> end) {
        calledBackOn = QThread::currentThread();
        runningInCallback = worker.Running();
        heldGoneBeforeCallback = heldGoneOn;
        value = end.value;
        EXPECT_FALSE(end.error);
      });
  EXPECT_TRUE(worker.Running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, 10000));
  EXPECT_EQ(*value, 42);
  EXPECT_NE(ranOn.load(), QThread::currentThread());
  EXPECT_EQ(calledBackOn, QThread::currentThread());
  EXPECT_FALSE(runningInCallback);
  EXPECT_EQ(heldGoneBeforeCallback, ranOn.load());
  EXPECT_FALSE(worker.Running());
}

TEST(Worker, GivesWhatTheWorkThrewAsTheTextOfItsError) {
  const struct {
    std::function<int()> work;
    std::string text;  // UTF-8
  } cases[] = {
      {[]() -> int { throw IoError(Cp("Błąd odczytu pliku \"VAT.7QM\": brak uprawnień")); },
       "Błąd odczytu pliku \"VAT.7QM\": brak uprawnień"},
      {[]() -> int { throw SigningError(SigningError::Kind::kWrongSecret, Cp("Błędny PIN")); }, "Błędny PIN"},
      {[]() -> int { throw std::runtime_error("zażółć: a library's UTF-8"); }, "zażółć: a library's UTF-8"},
      {[]() -> int { return 1; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QObject owner;
    Worker worker(&owner);
    std::optional<std::string> text;
    worker.Start<int>(c.work, [&text](WorkEnd<int> end) { text = WorkErrorText(end.error); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, 10000));
    EXPECT_EQ(*text, c.text);
  }
}

TEST(Worker, AnOwnerThatGoesFirstWaitsForTheWorkAndIsCalledBackNoMore) {
  std::atomic<bool> ended{false};
  bool calledBack = false;
  {
    QObject owner;
    Worker worker(&owner);
    worker.Start<int>(
        [&ended] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          ended = true;
          return 0;
        },
        [&calledBack](WorkEnd<int>) { calledBack = true; });
  }
  EXPECT_TRUE(ended);
  QCoreApplication::processEvents();
  QTest::qWait(50);
  EXPECT_FALSE(calledBack);
}

class CountingBusyDialog : public BusyDialog {
 public:
  CountingBusyDialog() : BusyDialog(nullptr) {}
  void Run(std::shared_ptr<std::atomic<bool>> release) {
    worker_.Start<int>(
        [release] {
          while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return 0;
        },
        [this](WorkEnd<int>) { ++ended; });
  }
  int closeWishes = 0;
  int ended = 0;

 protected:
  void CloseWhileRunning() override { ++closeWishes; }
};

TEST(BusyDialog, StaysOpenWhileItsWorkRunsAndClosesAfter) {
  CountingBusyDialog dialog;
  dialog.show();
  auto release = std::make_shared<std::atomic<bool>>(false);
  dialog.Run(release);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.close());  // the window's close button
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.closeWishes, 2);
  *release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.ended == 1; }, 10000));
  EXPECT_FALSE(dialog.WorkRunning());
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.closeWishes, 2);
}

}  // namespace
}  // namespace vat7
