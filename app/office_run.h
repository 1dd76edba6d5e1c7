#pragma once
// One run of the office window: the clients' folders worked on worker threads
// (BatchRunner), their results taken on the thread that owns this object (the window's) in
// short slices, and there the PDF step of each (FinishDirectory). The window only shows
// what the signals bring.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "session/batch_runner.h"
#include "session/batch_work.h"

namespace vat7 {

class PacedSlices;

class OfficeRun : public QObject {
  Q_OBJECT

 public:
  // How the results are taken: a slice at most every interval milliseconds after a
  // worker's wake-up, as many results as wait but for no longer than budget milliseconds
  // (checked after every takeAtOnce); a slice that used its budget is followed by the next
  // one as soon as the events that waited meanwhile have run, and the one after that
  // keeps the interval again. Up to waiting results (at least twice the workers) wait
  // for a slice meanwhile.
  struct Pacing {
    int interval = 25;
    qint64 budget = 15;
    std::size_t takeAtOnce = 16;
    std::size_t waiting = 64;
  };

  // Nothing runs before Start. pdf: writes the PDF pages of every built declaration
  // (none: no PDF files); made and used on this object's thread only.
  OfficeRun(BatchRunner::Job job, std::unique_ptr<BatchPdf> pdf, Pacing pacing, QObject* parent = nullptr);
  OfficeRun(BatchRunner::Job job, std::unique_ptr<BatchPdf> pdf, QObject* parent = nullptr)
      : OfficeRun(std::move(job), std::move(pdf), Pacing{}, parent) {}
  // Those in work finish before the object goes; nothing is left half-written.
  ~OfficeRun() override;

  // Starts the workers; the signals come from the next turn of the event loop on.
  void Start();
  // No further folder is taken; those in work finish, the rest come as "nie wykonano".
  void Cancel();

  std::size_t Count() const { return count_; }
  // Rows given out so far.
  std::size_t Done() const { return done_; }

 signals:
  // The next rows, in the folders' order.
  void rowsReady(const std::vector<vat7::BatchRow>& rows);
  // After every slice: rows given out of count, and the milliseconds since Start.
  void progress(std::size_t done, std::size_t count, qint64 elapsed);
  // The last signal of the run: every row given out, or the run failed (failure: its
  // message, UTF-8; empty when there was none).
  void finished(const QString& failure);

 private:
  void Slice();

  BatchRunner::Job job_;
  std::unique_ptr<BatchPdf> pdf_;
  Pacing pacing_;
  std::size_t count_;
  std::size_t done_ = 0;
  std::unique_ptr<BatchRunner> runner_;
  PacedSlices* slices_ = nullptr;
  QElapsedTimer elapsed_;
  bool ended_ = false;
};

}  // namespace vat7
