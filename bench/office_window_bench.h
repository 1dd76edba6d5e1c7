#pragma once
// What the office window's benchmarks share: the window opened on a folder of clients for
// the month 2016-12, every message answered, and the measure of its event loop's pauses.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <filesystem>
#include <memory>

#include "app/office_window.h"
#include "session/rebuild.h"

namespace vat7::bench {

// The office window on folder, shown, as of 14 January 2017, with jobs preparing workers
// (0: the window's own number).
inline std::unique_ptr<OfficeWindow> OpenOfficeWindow(const std::filesystem::path& folder,
                                                      std::size_t jobs = 0) {
  auto window = std::make_unique<OfficeWindow>(Date{14, 1, 2017}, ShippedSchema());
  window->Messages().AnswerEvery(QMessageBox::Ok);
  if (jobs != 0) window->SetJobs(jobs);
  window->SetPeriod(QStringLiteral("2016"), QStringLiteral("12"));
  window->SetFolder(folder);
  window->show();
  return window;
}

// The longest pause of the event loop: a timer of 1 ms beside the work, whose longest gap
// between two ticks is the longest time the loop stood still.
class EventLoopPauses {
 public:
  EventLoopPauses() {
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const qint64 pause = sinceTick_.restart();
      if (pause > longest_) {
        longest_ = pause;
        ended_ = since_.elapsed();
      }
    });
  }
  // Measures from now: the pauses before are forgotten (the timer goes on).
  void Begin() {
    longest_ = 0;
    ended_ = 0;
    since_.start();
    sinceTick_.start();
    if (!ticker_.isActive()) ticker_.start(1);
  }
  // The longest pause since Begin, ms, and when it ended, ms after Begin.
  qint64 Longest() const { return longest_; }
  qint64 LongestEnded() const { return ended_; }

 private:
  QTimer ticker_;
  QElapsedTimer sinceTick_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
  qint64 ended_ = 0;
};

}  // namespace vat7::bench
