/*
 * Carries one runner's updates from its worker threads to signals on the owner's thread. Workers
 * only wake the paced slices; Slice takes what waits, reports progress and, once the runner is
 * done, stops the pacing and emits the end.
 */
#include "app/office_filing_run.h"

#include "app/paced_slices.h"

namespace vat7 {

// The count is stored because Start moves the job away; job_ is declared first, so it is already
// filled here.
OfficeFilingRun::OfficeFilingRun(OfficeFilingRunner::Job job, QObject* parent)
    : QObject(parent), job_(std::move(job)), count_(job_.targets.size()) {
  slices_ = new PacedSlices(
      kInterval, [this] { Slice(); }, this);
}

OfficeFilingRun::~OfficeFilingRun() { runner_.reset(); }

void OfficeFilingRun::Start() {
  if (runner_ || ended_) return;
  elapsed_.start();
  // The first slice comes by itself, so that a run with nothing to do ends too.
  slices_->StartPaced();
  runner_ = std::make_unique<OfficeFilingRunner>(std::move(job_), [this] { slices_->WakeUp(); });
  slices_->Poll(kPoll);
}

void OfficeFilingRun::Cancel() {
  if (runner_) runner_->Cancel();
}

void OfficeFilingRun::Slice() {
  if (!runner_ || ended_) return;
  const std::vector<OfficeFilingRunner::Update> updates = runner_->Take();
  if (!updates.empty()) emit updated(updates);
  emit progress(runner_->Finished(), count_, elapsed_.elapsed());
  if (!runner_->Done()) return;
  // Set before the last signal, so a slot calling Start cannot begin the run again.
  ended_ = true;
  slices_->Stop();
  const std::string stopped = runner_->Stopped();
  runner_.reset();
  emit finished(QString::fromUtf8(stopped.data(), static_cast<qsizetype>(stopped.size())));
}

}  // namespace vat7
