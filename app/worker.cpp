/*
 * Start keeps the callback and launches a thread whose last act queues Finished on the owner's
 * event loop. Finished joins the thread, clears the state and runs the callback. A non-null
 * thread_ means running, which both closing paths of BusyDialog test.
 */
#include "app/worker.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include "common/error.h"

namespace vat7 {

std::string WorkErrorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ErrorText(e);
  } catch (...) {
    return "Nieznany błąd";  // nothing the program throws
  }
}

Worker::~Worker() {
  if (thread_) {
    thread_->wait();
    delete thread_;
  }
}

void Worker::Start(std::function<void()> run, std::function<void()> ended) {
  ended_ = std::move(ended);
  thread_ = QThread::create([this, run = std::move(run)]() mutable {
    run();
    // Frees what run captured here, before the end is queued, not on the owner's thread.
    run = nullptr;
    // The end is taken on the owner's thread; gone with the owner, it is dropped.
    CallOnThreadOf(owner_, [this] { Finished(); });
  });
  thread_->start();
}

void Worker::Wait() {
  if (thread_) thread_->wait();
}

void Worker::Finished() {
  if (!thread_) return;
  // The thread queued this call itself, so it may still be returning; a running QThread must not
  // be deleted.
  thread_->wait();
  thread_->deleteLater();
  thread_ = nullptr;
  const std::function<void()> ended = std::move(ended_);
  // With thread_ and ended_ already cleared, the callback may start the next work.
  ended_ = nullptr;
  ended();
}

void BusyDialog::AddStepAndBusyBar(QBoxLayout* layout) {
  step_ = new QLabel(this);
  step_->setObjectName(QStringLiteral("Krok"));
  step_->setWordWrap(true);
  step_->setTextFormat(Qt::PlainText);
  busy_ = new QProgressBar(this);
  // An empty range, 0 to 0, makes Qt show a busy indicator instead of a percentage.
  busy_->setRange(0, 0);
  busy_->setVisible(false);
  layout->addWidget(step_);
  layout->addWidget(busy_);
}

void BusyDialog::reject() {
  if (worker_.Running())
    CloseWhileRunning();
  else
    QDialog::reject();
}

void BusyDialog::closeEvent(QCloseEvent* event) {
  if (worker_.Running()) {
    CloseWhileRunning();
    event->ignore();
  } else {
    QDialog::closeEvent(event);
  }
}

}  // namespace vat7
