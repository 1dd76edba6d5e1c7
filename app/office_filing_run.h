#pragma once
// One filing run of the office window: "Wyślij gotowe" or "Pobierz UPO" over the rows'
// declarations, done by an OfficeFilingRunner on worker threads, its updates taken on the
// thread that owns this object (the window's) in short slices after the runner's
// wake-ups. The window only shows what the signals bring.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "session/filing/office_filing.h"

namespace vat7 {

class PacedSlices;

class OfficeFilingRun : public QObject {
  Q_OBJECT

 public:
  // A slice at most every interval milliseconds after a worker's wake-up, taking every
  // update that waits.
  static constexpr int kInterval = 100;
  // And a slice every kPoll milliseconds whatever comes, so that an end the runner
  // announces by no update (a cancel with nothing under way) is seen too.
  static constexpr int kPoll = 250;

  // Nothing runs before Start.
  explicit OfficeFilingRun(OfficeFilingRunner::Job job, QObject* parent = nullptr);
  // The requests under way finish before the object goes.
  ~OfficeFilingRun() override;

  // Starts the runner; the signals come from the next turn of the event loop on.
  void Start();
  // Nothing new is sent or asked; the requests under way end within a second (those not
  // answered by then abandoned) and their rows come.
  void Cancel();

  std::size_t Count() const { return count_; }

 signals:
  // The rows brought up to date, in the order their updates came.
  void updated(const std::vector<vat7::OfficeFilingRunner::Update>& updates);
  // After every slice: targets finished of count, and the milliseconds since Start.
  void progress(std::size_t done, std::size_t count, qint64 elapsed);
  // The last signal of the run. stopped: why it stopped before its end for a cause all
  // the rows share (UTF-8), said once; empty when it did not.
  void finished(const QString& stopped);

 private:
  void Slice();

  OfficeFilingRunner::Job job_;
  std::size_t count_;
  std::unique_ptr<OfficeFilingRunner> runner_;
  PacedSlices* slices_ = nullptr;
  QElapsedTimer elapsed_;
  bool ended_ = false;
};

}  // namespace vat7
