#pragma once
// Work off the window's thread: one function run on a thread of its own, then one called
// back on the window's thread with what the work ended with; and the dialog that runs
// such work and cannot be closed while it runs.

#include <QDialog>
#include <QMetaObject>
#include <QObject>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class QBoxLayout;
class QCloseEvent;
class QLabel;
class QProgressBar;
class QThread;

namespace vat7 {

// Calls call on receiver's thread, from its event loop (from any thread); nothing when
// receiver is gone by then.
template <typename Call>
void CallOnThreadOf(QObject* receiver, Call call) {
  QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}

// What a work ended with: the value it returned, or the exception it threw.
template <typename Value>
struct WorkEnd {
  std::optional<Value> value;
  std::exception_ptr error;  // null when it returned
};

// The UTF-8 text (ErrorText) of the exception error holds; "" for none.
std::string WorkErrorText(const std::exception_ptr& error);

// One work at a time on a thread of its own, its end called back on the thread of the
// object that owns this one (a member of it).
class Worker {
 public:
  explicit Worker(QObject* owner) : owner_(owner) {}
  // Waits for a work under way to end; its callback is not called then.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool Running() const { return thread_ != nullptr; }

  // Runs work on a thread of its own (work is destroyed there as soon as it ended, with
  // whatever it holds), then ended on the owner's thread, once the thread has finished and
  // Running() says false again. One work at a time: nothing when one runs.
  template <typename Value>
  void Start(std::function<Value()> work, std::function<void(WorkEnd<Value>)> ended) {
    if (thread_) return;
    auto end = std::make_shared<WorkEnd<Value>>();
    Start(
        [work = std::move(work), end]() mutable {
          try {
            end->value = work();
          } catch (...) {
            end->error = std::current_exception();
          }
          work = nullptr;
        },
        [ended = std::move(ended), end] { ended(std::move(*end)); });
  }

  // Waits until the work under way ended (its callback still comes, from the event loop).
  void Wait();

 private:
  void Start(std::function<void()> run, std::function<void()> ended);
  void Finished();

  QObject* owner_;
  QThread* thread_ = nullptr;
  std::function<void()> ended_;
};

// A dialog that runs its work with a Worker and stays open while the work runs: Esc, the
// window's close button and reject() then call CloseWhileRunning instead of closing. It
// shows the work's step ("Krok") and, while the work runs, a busy bar.
class BusyDialog : public QDialog {
  Q_OBJECT

 public:
  explicit BusyDialog(QWidget* parent) : QDialog(parent), worker_(this) {}

  bool WorkRunning() const { return worker_.Running(); }

 protected:
  // What a wish to close does while the work runs; by default nothing.
  virtual void CloseWhileRunning() {}
  // Adds the step's line and the busy bar (hidden) to layout.
  void AddStepAndBusyBar(QBoxLayout* layout);

  void reject() override;
  void closeEvent(QCloseEvent* event) override;

  Worker worker_;
  QLabel* step_ = nullptr;
  QProgressBar* busy_ = nullptr;
};

}  // namespace vat7
