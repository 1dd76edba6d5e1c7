#pragma once
// The office window's receipts' pages: "UPO do PDF" (a PDF file beside each client's
// declaration) and "Drukuj UPO" (every page in one print job). The receipts are read and
// checked on a worker thread of its own (ReadAcceptedReceipt through UpoPageOf); the
// pages are printed on the thread that owns this object (the window's, where the
// toolkit's printer device must be used) in short slices, so that the window keeps
// answering; a PDF file is then synced to the disk and put in its place on a thread of its
// own, since the sync may wait long for a busy disk. The window only shows what the signals bring.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drawing/printer.h"
#include "drawing/qt/qt_printer.h"
#include "drawing/upo_page.h"

namespace vat7 {

class PacedSlices;

// A row whose receipt's page is asked for.
struct UpoTarget {
  std::filesystem::path dir;  // the client's folder
  std::string xmlName;        // its declaration, a bare code page 1250 name
  std::string label;          // the row as the message names it (its folder), code page 1250
};

class OfficeUpoRun : public QObject {
  Q_OBJECT

 public:
  enum class Mode { kPdf, kPrint };

  // printer: the printer of kPrint (one job called title); none for kPdf.
  OfficeUpoRun(std::vector<UpoTarget> targets, Mode mode, std::unique_ptr<Printer> printer,
               const std::string& title, QObject* parent = nullptr);
  // The worker is stopped and waited for; a print job not finished is dropped.
  ~OfficeUpoRun() override;

  void Start();
  // No further page is made; the pages made so far stay (kPdf) or the job is dropped
  // (kPrint).
  void Cancel();

  // How long a slice may go on taking pages, in milliseconds: one page at least, and no
  // further page that would take it past this, judged by the slice's longest page.
  static constexpr qint64 kSliceBudget = 15;

 signals:
  void progress(std::size_t done, std::size_t count, qint64 elapsed);
  // The last signal: done says what was made (UTF-8); skipped names the rows without a
  // receipt to show, one per line with the reason (UTF-8, empty: none); failure the
  // error that ended the run (UTF-8, empty: none).
  void finished(const QString& done, const QString& skipped, const QString& failure);

 private:
  struct Result {
    std::optional<UpoPageText> page;
    std::string why;  // code page 1250, when there is no page
  };
  void Work();
  void Commit();
  void Slice();
  void End(const QString& failure);
  // Stops the reader of the receipts and the committer of the files and waits for both.
  void JoinThreads();

  std::vector<UpoTarget> targets_;
  Mode mode_;
  std::unique_ptr<Printer> printer_;
  std::unique_ptr<UpoPrintJob> job_;
  std::size_t taken_ = 0;
  std::size_t written_ = 0;  // pages printed, or PDF files in their places (under mutex_)
  std::string skipped_;
  PacedSlices* slices_ = nullptr;
  QElapsedTimer elapsed_;
  bool ended_ = false;
  QString failure_;  // what ended the run, UTF-8

  std::mutex mutex_;
  std::deque<Result> results_;  // made by the worker, not yet taken
  std::atomic<bool> cancel_{false};
  std::thread worker_;
  // The PDF files drawn, waiting to be synced and put in their places (kPdf).
  std::deque<PdfPrinter::Pending> commits_;
  std::condition_variable commitWake_;
  bool committing_ = false;
  std::string commitError_;  // the first file that could not take its place, UTF-8
  std::thread committer_;
};

}  // namespace vat7
