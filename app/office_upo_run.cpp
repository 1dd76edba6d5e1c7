#include "app/office_upo_run.h"

#include <algorithm>

#include "app/paced_slices.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "drawing/qt/upo_pdf.h"
#include "filing/errors.h"
#include "filing/filing.h"
#include "filing/record.h"
#include "session/filing/upo_page_text.h"

namespace vat7 {
namespace {

QString Utf8(const std::string& cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }

}  // namespace

OfficeUpoRun::OfficeUpoRun(std::vector<UpoTarget> targets, Mode mode, std::unique_ptr<Printer> printer,
                           const std::string& title, QObject* parent)
    : QObject(parent), targets_(std::move(targets)), mode_(mode), printer_(std::move(printer)) {
  if (mode_ == Mode::kPrint && printer_) job_ = std::make_unique<UpoPrintJob>(*printer_, title);
  slices_ = new PacedSlices(
      1, [this] { Slice(); }, this);
}

OfficeUpoRun::~OfficeUpoRun() {
  JoinThreads();
  job_.reset();  // a job not finished is dropped before its printer goes
}

void OfficeUpoRun::JoinThreads() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
  {
    const std::lock_guard lock(mutex_);
    committing_ = false;
  }
  commitWake_.notify_all();
  if (committer_.joinable()) committer_.join();
}

void OfficeUpoRun::Start() {
  elapsed_.start();
  // The receipts' XML and signatures are read on the worker: the libraries are readied here.
  PrepareFilingThreads();
  worker_ = std::thread([this] { Work(); });
  if (mode_ == Mode::kPdf) {
    committing_ = true;
    committer_ = std::thread([this] { Commit(); });
  }
  slices_->Poll(1);  // the worker posts no wake-ups: a slice every millisecond
}

void OfficeUpoRun::Cancel() { cancel_ = true; }

void OfficeUpoRun::Work() {
  for (const UpoTarget& target : targets_) {
    if (cancel_) return;
    Result result;
    try {
      if (target.xmlName.empty()) throw FilingError(Cp("brak pliku deklaracji"));
      result.page = UpoPageOf(target.dir, target.xmlName);
    } catch (const Error& e) {
      result.why = e.what();
    }
    const std::lock_guard lock(mutex_);
    results_.push_back(std::move(result));
  }
}

void OfficeUpoRun::Commit() {
  std::unique_lock lock(mutex_);
  for (;;) {
    commitWake_.wait(lock, [this] { return !commits_.empty() || !committing_; });
    if (commits_.empty()) return;  // no longer committing, and nothing left
    const PdfPrinter::Pending pending = commits_.front();
    lock.unlock();
    std::string error;
    try {
      pending.Commit();
    } catch (const std::exception& e) {
      error = ErrorText(e);
    }
    lock.lock();
    commits_.pop_front();
    if (error.empty()) {
      ++written_;
    } else if (commitError_.empty()) {
      commitError_ = error;
    }
  }
}

void OfficeUpoRun::Slice() {
  if (ended_) return;
  QElapsedTimer slice;
  slice.start();
  // A slice ends before a page that would take it past its budget, judged by the longest
  // page it made. A PDF file is drawn and written here, and synced to the disk and put in
  // its place on the committer (the sync may wait long for a busy disk).
  qint64 longestStep = 0;
  try {
    while (!cancel_ && taken_ < targets_.size() && slice.elapsed() + longestStep < kSliceBudget) {
      const qint64 stepStart = slice.elapsed();
      std::optional<Result> result;
      {
        const std::lock_guard lock(mutex_);
        if (results_.empty()) break;
        result = std::move(results_.front());
        results_.pop_front();
      }
      const UpoTarget& target = targets_[taken_++];
      if (!result->page) {
        skipped_ += target.label + " - " + result->why + "\n";
      } else if (mode_ == Mode::kPdf) {
        const std::string name = UpoPdfFileName(target.xmlName);
        PdfPrinter::Pending pending =
            WriteUpoPdfLater(FilePath(target.dir, name), {*result->page}, name.substr(0, name.size() - 4));
        {
          const std::lock_guard lock(mutex_);
          commits_.push_back(std::move(pending));
        }
        commitWake_.notify_one();
      } else {
        job_->Add(*result->page);
        ++written_;
      }
      longestStep = std::max(longestStep, slice.elapsed() - stepStart);
    }
  } catch (const std::exception& e) {
    failure_ = QString::fromStdString(ErrorText(e));
    cancel_ = true;
  }
  emit progress(taken_, targets_.size(), elapsed_.elapsed());
  if (!cancel_ && taken_ < targets_.size()) return;
  // Every page made (or the run stopped): it ends once the files drawn are in their places.
  {
    const std::lock_guard lock(mutex_);
    if (!commits_.empty()) return;
    if (failure_.isEmpty() && !commitError_.empty()) failure_ = QString::fromStdString(commitError_);
  }
  End(failure_);
}

void OfficeUpoRun::End(const QString& failure) {
  ended_ = true;
  slices_->Stop();
  JoinThreads();
  QString failed = failure;
  if (failed.isEmpty() && job_ && taken_ == targets_.size()) {
    try {
      job_->Finish();
    } catch (const std::exception& e) {
      failed = QString::fromStdString(ErrorText(e));
    }
  }
  job_.reset();
  QString done;
  if (mode_ == Mode::kPdf) {
    done = QStringLiteral("UPO do PDF: zapisano %1 z %2").arg(written_).arg(targets_.size());
  } else {
    done = failed.isEmpty() && taken_ == targets_.size()
               ? QStringLiteral("Drukuj UPO: %1 stron w jednym wydruku").arg(written_)
               : QStringLiteral("Drukuj UPO: nic nie wydrukowano");
  }
  emit finished(done, Utf8(skipped_), failed);
}

}  // namespace vat7
