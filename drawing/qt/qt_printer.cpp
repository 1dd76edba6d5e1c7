/*
 * Runs a print job by opening a painter on a QPrinter and attaching a QtCanvas over it to canvas_
 * until the job ends or is aborted. A PDF job draws into a temporary file named after the target,
 * and EndDoc checks that file once the painter has closed. The file then replaces the target at
 * once or, with commitLater_ set, waits for TakePending and Commit. Until that replacement the
 * target is left alone, and a job that fails or is aborted removes its temporary file.
 */
#include "drawing/qt/qt_printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>
#include <algorithm>
#include <fstream>
#include <random>
#include <string_view>

#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"

namespace vat7 {

namespace {
// True when the PDF file at path is whole: it ends with "%%EOF", and the offset its
// trailer gives after "startxref" is where its cross-reference table begins. A write the
// engine lost on the way leaves a shorter file, whose offsets no longer meet.
bool PdfComplete(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.seekg(0, std::ios::end)) return false;
  const std::streamoff size = in.tellg();
  // The trailer's end fits in the last 64 bytes; a shorter file is read whole.
  const std::streamoff tailSize = std::min<std::streamoff>(size, 64);
  std::string tail(static_cast<std::size_t>(tailSize), '\0');
  if (!in.seekg(size - tailSize) || !in.read(tail.data(), tailSize)) return false;
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  if (!tail.ends_with("%%EOF")) return false;
  const std::size_t at = tail.rfind("startxref");
  if (at == std::string::npos) return false;
  std::size_t pos = at + 9;
  while (pos < tail.size() && (tail[pos] == '\r' || tail[pos] == '\n' || tail[pos] == ' ')) ++pos;
  // For a tail of "startxref", "1234" and "%%EOF" on separate lines, offset grows 1, 12, 123,
  // 1234, and bytes 1234 to 1237 must then read "xref".
  std::streamoff offset = 0;
  bool digits = false;
  for (; pos < tail.size() && tail[pos] >= '0' && tail[pos] <= '9'; ++pos, digits = true)
    offset = offset * 10 + (tail[pos] - '0');
  if (!digits || offset + 4 > size) return false;
  char table[4];
  return in.seekg(offset) && in.read(table, 4) && std::string_view(table, 4) == "xref";
}
}  // namespace

std::unique_ptr<QPrinter> MakeSystemPrinter(const QString& name) {
  QPrinterInfo info = QPrinterInfo::printerInfo(name);
  // A printer that has gone since it was listed: the system's default, as for no name.
  if (info.isNull()) info = QPrinterInfo::defaultPrinter();
  return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

QtPrinter::QtPrinter(QPrinter& printer) : printer_(printer) {}

QtPrinter::~QtPrinter() {
  if (painter_.isActive()) AbortDoc();
}

void QtPrinter::SetTitle(const std::string& title) {
  title_ = title;
  printer_.setDocName(ToQString(title));
}

// The paint rectangle leaves out the page margins and follows the current orientation, so a size
// read before SetOrientation no longer holds after it.
int QtPrinter::PageWidth() const {
  return printer_.pageLayout().paintRectPixels(printer_.resolution()).width();
}

int QtPrinter::PageHeight() const {
  return printer_.pageLayout().paintRectPixels(printer_.resolution()).height();
}

Orientation QtPrinter::GetOrientation() const {
  return printer_.pageLayout().orientation() == QPageLayout::Landscape ? Orientation::Landscape
                                                                       : Orientation::Portrait;
}

void QtPrinter::SetOrientation(Orientation orientation) {
  printer_.setPageOrientation(orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                    : QPageLayout::Portrait);
}

void QtPrinter::BeginDoc() {
  if (painter_.isActive()) throw PrintError("Drukarka jest zaj\xEAta");
  if (!painter_.begin(&printer_))
    throw PrintError("Nie mo\xBFna rozpocz\xB9\xE6 wydruku na \"" +
                     Utf8ToCp1250Lossy(printer_.printerName().toStdString()) + "\"");
  // Made only after begin has succeeded, because QtCanvas sets up an active painter in its
  // constructor.
  surface_ = std::make_unique<QtCanvas>(painter_);
  canvas_.Attach(surface_.get());
}

void QtPrinter::EndDoc() {
  if (!painter_.isActive()) throw PrintError("Brak dokumentu do wydruku");
  // canvas_ holds a bare pointer to surface_, and surface_ a reference to the painter, so they are
  // taken down in that order before the painter ends.
  canvas_.Attach(nullptr);
  surface_.reset();
  if (!painter_.end())
    throw PrintError(
        "Nie mo\xBFna wys\xB3"
        "a\xE6 wydruku");
}

void QtPrinter::NewPage() {
  if (!painter_.isActive()) throw PrintError("Brak dokumentu do wydruku");
  if (!printer_.newPage()) throw PrintError("Nie mo\xBFna rozpocz\xB9\xE6 nowej strony wydruku");
}

void QtPrinter::AbortDoc() {
  canvas_.Attach(nullptr);
  surface_.reset();
  if (painter_.isActive()) {
    // Aborting comes before end, which would otherwise finish the document as a normal job.
    printer_.abort();
    painter_.end();
  }
}

// The base keeps a reference to the printer in device, so device must be built before QtPrinter is
// initialised.
PdfPrinter::PdfPrinter(const std::filesystem::path& target, int resolution)
    : QtPrinter(*device), target_(target) {
  device->setOutputFormat(QPrinter::PdfFormat);
  device->setResolution(resolution);
  device->setPageSize(QPageSize(QPageSize::A4));
}

// Called here because the base destructor can no longer reach this class's AbortDoc, which also
// removes the files.
PdfPrinter::~PdfPrinter() { AbortDoc(); }

void PdfPrinter::BeginDoc() {
  std::random_device random;
  temporary_ = target_;
  // The temporary file lies in the target's directory, for example "a.pdf.tmp4711" for "a.pdf".
  temporary_ += ".tmp" + std::to_string(random() % 1000000);
  // Created here first, so that a file that cannot be made is reported with its reason.
  if (const std::error_code error = CreateNewFile(temporary_)) {
    // Cleared so that a later Discard does not remove a file this job did not create.
    temporary_.clear();
    throw PrintError(WriteErrorMessage(Name(), error));
  }
  const std::string path = Utf8FromPath(temporary_);
  device->setOutputFileName(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  try {
    QtPrinter::BeginDoc();
  } catch (const PrintError&) {
    Discard();
    throw PrintError(WriteErrorMessage(Name(), std::make_error_code(std::errc::io_error)));
  } catch (...) {
    Discard();
    throw;
  }
}

void PdfPrinter::EndDoc() {
  try {
    QtPrinter::EndDoc();
  } catch (...) {
    Discard();
    throw;
  }
  // The printing engine does not report a failed write: the file is taken only when it is
  // whole, and only once it is on the disk.
  if (!PdfComplete(temporary_)) {
    Discard();
    throw IoError(WriteErrorMessage(Name(), std::make_error_code(std::errc::io_error)));
  }
  // The checked file keeps its temporary name and is neither synced nor moved here; written_ stays
  // unset.
  if (commitLater_) {
    pending_ = temporary_;
    temporary_.clear();
    return;
  }
  // Synced before the replacement, so that the target's name is not given to data still on its way
  // to the disk.
  std::error_code error = SyncFile(temporary_);
  if (!error) error = ReplaceFile(temporary_, target_);
  if (error) {
    Discard();
    throw IoError(WriteErrorMessage(Name(), error));
  }
  temporary_.clear();
  written_ = true;
}

// Emptying pending_ hands the file to the caller: Discard no longer removes it, and a second call
// returns an empty temporary path.
PdfPrinter::Pending PdfPrinter::TakePending() {
  Pending pending{pending_, target_};
  pending_.clear();
  return pending;
}

// Uses only its own two paths, so it can run after the printer is gone. A failure removes the
// temporary file, so the same Pending cannot be committed again.
void PdfPrinter::Pending::Commit() const {
  std::error_code error = SyncFile(temporary);
  if (!error) error = ReplaceFile(temporary, target);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw IoError(WriteErrorMessage(NameFromPath(target.filename()), error));
  }
}

std::string PdfPrinter::Name() const { return NameFromPath(target_.filename()); }

void PdfPrinter::AbortDoc() {
  // The painter is closed first, so the file is no longer being written when Discard removes it.
  QtPrinter::AbortDoc();
  Discard();
}

// Runs from the destructor and from error paths, so removal errors are ignored; with both paths
// empty a repeated call does nothing.
void PdfPrinter::Discard() noexcept {
  std::error_code ignored;
  // A finished document never handed over goes with the printer.
  if (!pending_.empty()) std::filesystem::remove(pending_, ignored);
  pending_.clear();
  if (temporary_.empty()) return;
  std::filesystem::remove(temporary_, ignored);
  temporary_.clear();
}

}  // namespace vat7
