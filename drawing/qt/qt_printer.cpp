#include "drawing/qt/qt_printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>
#include <random>

#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"

namespace vat7 {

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
  surface_ = std::make_unique<QtCanvas>(painter_);
  canvas_.Attach(surface_.get());
}

void QtPrinter::EndDoc() {
  if (!painter_.isActive()) throw PrintError("Brak dokumentu do wydruku");
  canvas_.Attach(nullptr);
  surface_.reset();
  if (!painter_.end())
    throw PrintError(
        "Nie mo\xBFna wys\xB3"
        "a\xE6 wydruku");
}

void QtPrinter::AbortDoc() {
  canvas_.Attach(nullptr);
  surface_.reset();
  if (painter_.isActive()) {
    printer_.abort();
    painter_.end();
  }
}

PdfPrinter::PdfPrinter(const std::filesystem::path& target, int resolution)
    : QtPrinter(*device), target_(target) {
  device->setOutputFormat(QPrinter::PdfFormat);
  device->setResolution(resolution);
  device->setPageSize(QPageSize(QPageSize::A4));
}

PdfPrinter::~PdfPrinter() { AbortDoc(); }

void PdfPrinter::BeginDoc() {
  std::random_device random;
  temporary_ = target_;
  temporary_ += ".tmp" + std::to_string(random() % 1000000);
  const std::u8string path = temporary_.u8string();
  device->setOutputFileName(
      QString::fromUtf8(reinterpret_cast<const char*>(path.data()), static_cast<qsizetype>(path.size())));
  try {
    QtPrinter::BeginDoc();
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
  const std::error_code error = ReplaceFile(temporary_, target_);
  if (error) {
    Discard();
    throw IoError(WriteErrorMessage(NameFromPath(target_.filename()), error));
  }
  temporary_.clear();
  written_ = true;
}

void PdfPrinter::AbortDoc() {
  QtPrinter::AbortDoc();
  Discard();
}

void PdfPrinter::Discard() noexcept {
  if (temporary_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
  temporary_.clear();
}

}  // namespace vat7
