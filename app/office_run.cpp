/*
 * Runs one batch of folders: Start hands the job to a BatchRunner, whose wake-ups schedule slices
 * on this object's thread, and a slice takes finished folders, does their PDF step and emits their
 * rows. The runner lives from Start until the slice that finds it done, so a null runner_ means
 * not started or already ended.
 */
#include "app/office_run.h"

#include <algorithm>

#include "app/paced_slices.h"

namespace vat7 {

OfficeRun::OfficeRun(BatchRunner::Job job, std::unique_ptr<BatchPdf> pdf, Pacing pacing, QObject* parent)
    : QObject(parent), job_(std::move(job)), pdf_(std::move(pdf)), pacing_(pacing), count_(job_.dirs.size()) {
  // With 8 workers and the default pacing 64 stays; with 40 workers it becomes 80. Zero workers
  // count as one.
  job_.waiting = std::max(pacing_.waiting, 2 * std::max<std::size_t>(job_.workers, 1));
  slices_ = new PacedSlices(
      pacing_.interval, [this] { Slice(); }, this);
}

OfficeRun::~OfficeRun() { runner_.reset(); }

void OfficeRun::Start() {
  if (runner_ || ended_) return;
  elapsed_.start();
  runner_ = std::make_unique<BatchRunner>(std::move(job_), [this] { slices_->WakeUp(); });
}

void OfficeRun::Cancel() {
  if (runner_) runner_->Cancel();
}

void OfficeRun::Slice() {
  if (!runner_ || ended_) return;
  QElapsedTimer spent;
  spent.start();
  std::vector<BatchRow> rows;
  for (;;) {
    std::vector<std::unique_ptr<DirectoryRun>> results = runner_->Take(pacing_.takeAtOnce);
    for (const auto& run : results) rows.push_back(FinishDirectory(*run, pdf_.get()));
    // A take that comes back short means nothing more waits just now.
    if (results.size() < pacing_.takeAtOnce || spent.elapsed() >= pacing_.budget) break;
  }
  const bool busy = spent.elapsed() >= pacing_.budget;
  done_ += rows.size();
  if (!rows.empty()) emit rowsReady(rows);
  emit progress(done_, count_, elapsed_.elapsed());
  if (runner_->Done()) {
    ended_ = true;
    slices_->Stop();
    const std::string failure = runner_->Failure();
    runner_.reset();
    pdf_.reset();
    emit finished(QString::fromUtf8(failure.data(), static_cast<qsizetype>(failure.size())));
  } else if (busy) {
    slices_->Again();  // more may wait
  }
}

}  // namespace vat7
