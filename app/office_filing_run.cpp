#include "app/office_filing_run.h"

#include <QMetaObject>
#include <QTimer>

namespace vat7 {

OfficeFilingRun::OfficeFilingRun(OfficeFilingRunner::Job job, QObject* parent)
    : QObject(parent), job_(std::move(job)), count_(job_.targets.size()) {
  paced_ = new QTimer(this);
  paced_->setSingleShot(true);
  paced_->setInterval(kInterval);
  connect(paced_, &QTimer::timeout, this, [this] { Slice(); });
  poll_ = new QTimer(this);
  poll_->setInterval(kPoll);
  connect(poll_, &QTimer::timeout, this, [this] { Slice(); });
}

OfficeFilingRun::~OfficeFilingRun() { runner_.reset(); }

void OfficeFilingRun::Start() {
  if (runner_ || ended_) return;
  elapsed_.start();
  // Until the runner is made no worker can post: the first slice comes by itself, so
  // that a run with nothing to do ends too.
  wakeUpPosted_ = true;
  runner_ = std::make_unique<OfficeFilingRunner>(std::move(job_), [this] {
    // On a worker's thread: only a wake-up for this object's thread, one at a time; the
    // slice comes an interval later and takes what came meanwhile too.
    if (!wakeUpPosted_.exchange(true))
      QMetaObject::invokeMethod(
          this, [this] { paced_->start(); }, Qt::QueuedConnection);
  });
  paced_->start();
  poll_->start();
}

void OfficeFilingRun::Cancel() {
  if (runner_) runner_->Cancel();
}

void OfficeFilingRun::Slice() {
  wakeUpPosted_ = false;
  paced_->stop();  // this slice takes what a wake-up posted meanwhile announced
  if (!runner_ || ended_) return;
  const std::vector<OfficeFilingRunner::Update> updates = runner_->Take();
  if (!updates.empty()) emit updated(updates);
  emit progress(runner_->Finished(), count_, elapsed_.elapsed());
  if (!runner_->Done()) return;
  ended_ = true;
  poll_->stop();
  const std::string stopped = runner_->Stopped();
  runner_.reset();
  emit finished(QString::fromUtf8(stopped.data(), static_cast<qsizetype>(stopped.size())));
}

}  // namespace vat7
