#pragma once
// The one way the office window's runs take their workers' results: in short slices on
// the window's thread, paced after the workers' wake-ups.

#include <QObject>
#include <atomic>
#include <functional>

class QTimer;

namespace vat7 {

// Calls a slice on the thread of its parent (the window's): an interval after a worker's
// wake-up, taking what came meanwhile too (the wake-ups after the first post nothing until
// the slice began), and, when asked, also every poll milliseconds whatever comes.
class PacedSlices : public QObject {
 public:
  PacedSlices(int interval, std::function<void()> slice, QObject* parent);

  // From any thread: a slice an interval from now, unless one is announced already.
  void WakeUp();
  // The first slice an interval from now without a wake-up (until it, no worker posts).
  void StartPaced();
  // A slice also every milliseconds, until Stop.
  void Poll(int milliseconds);
  // After a slice that used its budget: the next one once the events that waited
  // meanwhile have run, by a single shot of its own (the interval stays for the slices
  // after it); until then no worker posts a wake-up.
  void Again();
  // No slice comes by the timers any more.
  void Stop();

 private:
  // Every slice begins here: it takes what a wake-up posted meanwhile announced.
  void Slice();

  std::function<void()> slice_;
  QTimer* paced_;
  QTimer* poll_;
  std::atomic<bool> wakeUpPosted_{false};
};

}  // namespace vat7
