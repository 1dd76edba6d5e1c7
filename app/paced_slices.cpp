/*
 * Gathers many wake-ups from workers into few calls of slice_ on this object's own thread. The
 * threads share wakeUpPosted_: the first to set it announces a slice, and Slice clears it.
 */
#include "app/paced_slices.h"

#include <QTimer>

#include "app/worker.h"

namespace vat7 {

PacedSlices::PacedSlices(int interval, std::function<void()> slice, QObject* parent)
    : QObject(parent), slice_(std::move(slice)), paced_(new QTimer(this)), poll_(new QTimer(this)) {
  paced_->setSingleShot(true);
  paced_->setInterval(interval);
  connect(paced_, &QTimer::timeout, this, [this] { Slice(); });
  connect(poll_, &QTimer::timeout, this, [this] { Slice(); });
}

void PacedSlices::WakeUp() {
  // On a worker's thread: only a wake-up for this object's thread, one at a time.
  if (!wakeUpPosted_.exchange(true)) CallOnThreadOf(this, [this] { paced_->start(); });
}

void PacedSlices::StartPaced() {
  wakeUpPosted_ = true;
  paced_->start();
}

void PacedSlices::Poll(int milliseconds) {
  poll_->setInterval(milliseconds);
  poll_->start();
}

void PacedSlices::Again() {
  wakeUpPosted_ = true;
  QTimer::singleShot(0, this, [this] { Slice(); });
}

void PacedSlices::Stop() {
  paced_->stop();
  poll_->stop();
}

void PacedSlices::Slice() {
  // Cleared before slice_ runs, so a result that comes during the slice posts a new wake-up;
  // cleared afterwards, that wake-up could be swallowed.
  wakeUpPosted_ = false;
  paced_->stop();
  slice_();
}

}  // namespace vat7
