#include "app/office_run.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

namespace vat7 {

OfficeRun::OfficeRun(BatchRunner::Job job, std::unique_ptr<BatchPdf> pdf, Pacing pacing, QObject* parent)
    : QObject(parent), job_(std::move(job)), pdf_(std::move(pdf)), pacing_(pacing), count_(job_.dirs.size()) {
  job_.waiting = std::max(pacing_.waiting, 2 * std::max<std::size_t>(job_.workers, 1));
  paced_ = new QTimer(this);
  paced_->setSingleShot(true);
  paced_->setInterval(pacing_.interval);
  connect(paced_, &QTimer::timeout, this, [this] { Slice(); });
}

OfficeRun::~OfficeRun() { runner_.reset(); }

void OfficeRun::Start() {
  if (runner_ || ended_) return;
  elapsed_.start();
  runner_ = std::make_unique<BatchRunner>(std::move(job_), [this] {
    // On a worker's thread: only a wake-up for this object's thread, one at a time; the
    // slice comes an interval later and takes what came meanwhile too.
    if (!wakeUpPosted_.exchange(true))
      QMetaObject::invokeMethod(
          this, [this] { paced_->start(); }, Qt::QueuedConnection);
  });
}

void OfficeRun::Cancel() {
  if (runner_) runner_->Cancel();
}

void OfficeRun::Slice() {
  wakeUpPosted_ = false;
  paced_->stop();  // this slice takes what a wake-up posted meanwhile announced
  if (!runner_ || ended_) return;
  QElapsedTimer spent;
  spent.start();
  std::vector<BatchRow> rows;
  for (;;) {
    std::vector<std::unique_ptr<DirectoryRun>> results = runner_->Take(pacing_.takeAtOnce);
    for (const auto& run : results) rows.push_back(FinishDirectory(*run, pdf_.get()));
    if (results.size() < pacing_.takeAtOnce || spent.elapsed() >= pacing_.budget) break;
  }
  const bool busy = spent.elapsed() >= pacing_.budget;
  done_ += rows.size();
  if (!rows.empty()) emit rowsReady(rows);
  emit progress(done_, count_, elapsed_.elapsed());
  if (runner_->Done()) {
    ended_ = true;
    paced_->stop();
    const std::string failure = runner_->Failure();
    runner_.reset();
    pdf_.reset();
    emit finished(QString::fromUtf8(failure.data(), static_cast<qsizetype>(failure.size())));
  } else if (busy) {
    // More may wait: the rest after the events that waited meanwhile, by a single shot of
    // its own (the paced timer keeps its interval for the slices after it). Until then no
    // worker posts a wake-up.
    wakeUpPosted_ = true;
    QTimer::singleShot(0, this, [this] { Slice(); });
  }
}

}  // namespace vat7
