#include "app/office_upo_run.h"

#include <QTimer>
#include <algorithm>

#include "common/cp1250.h"
#include "common/files.h"
#include "drawing/qt/upo_pdf.h"
#include "filing/errors.h"
#include "filing/filing.h"
#include "filing/record.h"
#include "session/upo_page_text.h"

namespace vat7 {
namespace {

QString Utf8(const std::string& cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }

}  // namespace

OfficeUpoRun::OfficeUpoRun(std::vector<UpoTarget> targets, Mode mode, std::unique_ptr<Printer> printer,
                           const std::string& title, QObject* parent)
    : QObject(parent), targets_(std::move(targets)), mode_(mode), printer_(std::move(printer)) {
  if (mode_ == Mode::kPrint && printer_) job_ = std::make_unique<UpoPrintJob>(*printer_, title);
  timer_ = new QTimer(this);
  timer_->setInterval(1);
  connect(timer_, &QTimer::timeout, this, [this] { Slice(); });
}

OfficeUpoRun::~OfficeUpoRun() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
  job_.reset();  // a job not finished is dropped before its printer goes
}

void OfficeUpoRun::Start() {
  elapsed_.start();
  // The receipts' XML and signatures are read on the worker: the libraries are readied here.
  PrepareFilingThreads();
  worker_ = std::thread([this] { Work(); });
  timer_->start();
}

void OfficeUpoRun::Cancel() { cancel_ = true; }

void OfficeUpoRun::Work() {
  for (const UpoTarget& target : targets_) {
    if (cancel_) return;
    Result result;
    try {
      if (target.xmlName.empty()) throw FilingError(Cp("brak pliku deklaracji"));
      result.page = UpoPageOf(target.dir, target.xmlName);
    } catch (const FilingError& e) {
      result.why = e.what();
    } catch (const IoError& e) {
      result.why = e.what();
    }
    const std::lock_guard lock(mutex_);
    results_.push_back(std::move(result));
  }
}

void OfficeUpoRun::Slice() {
  if (ended_) return;
  if (cancel_) return End({});
  QElapsedTimer slice;
  slice.start();
  // A slice ends before a page that would take it past its budget, judged by the longest
  // page it made: a PDF file costs some milliseconds, and its writing to the disk more.
  qint64 longestStep = 0;
  try {
    do {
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
        WriteUpoPdf(FilePath(target.dir, name), {*result->page}, name.substr(0, name.size() - 4));
        ++written_;
      } else {
        job_->Add(*result->page);
        ++written_;
      }
      longestStep = std::max(longestStep, slice.elapsed() - stepStart);
    } while (slice.elapsed() + longestStep < kSliceBudget && !cancel_);
  } catch (const std::exception& e) {
    return End(QString::fromStdString(ErrorText(e)));
  }
  emit progress(taken_, targets_.size(), elapsed_.elapsed());
  if (taken_ == targets_.size()) End({});
}

void OfficeUpoRun::End(const QString& failure) {
  ended_ = true;
  timer_->stop();
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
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
