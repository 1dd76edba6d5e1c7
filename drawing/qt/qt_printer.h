#pragma once
// The Printer over a QPrinter, and a printer that writes the page as a PDF file.

#include <QPainter>
#include <QPrinter>
#include <filesystem>
#include <memory>

#include "drawing/deferred_canvas.h"
#include "drawing/printer.h"
#include "drawing/qt/qt_canvas.h"

namespace vat7 {

// A printer of the system's printing service at its full resolution: the one named, or the
// system's default printer for an empty name or one the service does not know.
std::unique_ptr<QPrinter> MakeSystemPrinter(const QString& name);

class QtPrinter : public Printer {
 public:
  explicit QtPrinter(QPrinter& printer);
  ~QtPrinter() override;

  void SetTitle(const std::string& title) override;
  std::string Title() const override { return title_; }
  int PageWidth() const override;
  int PageHeight() const override;
  Orientation GetOrientation() const override;
  void SetOrientation(Orientation orientation) override;
  void BeginDoc() override;
  void EndDoc() override;
  void NewPage() override;
  void AbortDoc() override;
  Canvas& GetCanvas() override { return canvas_; }

 private:
  QPrinter& printer_;
  std::string title_;
  QPainter painter_;
  std::unique_ptr<QtCanvas> surface_;
  DeferredCanvas canvas_;
};

// Holds the QPrinter of a PdfPrinter, so that it is made before and goes after the
// QtPrinter that uses it.
struct OwnedQPrinter {
  std::unique_ptr<QPrinter> device = std::make_unique<QPrinter>(QPrinter::HighResolution);
};

// A printer whose one document becomes the PDF file target: A4 at the given resolution,
// with Qt's default margins. The file is replaced as a whole when the document ends; on
// any failure, and when the document is dropped, the file stays as it was.
class PdfPrinter : private OwnedQPrinter, public QtPrinter {
 public:
  // A finished document that has not yet taken its place: the whole file written beside
  // the target, to be synced to the disk and put in the target's place by Commit, which
  // may run on another thread (the sync waits for the disk).
  struct Pending {
    std::filesystem::path temporary, target;
    // Throws IoError (the temporary file removed, the target as it was).
    void Commit() const;
  };

  PdfPrinter(const std::filesystem::path& target, int resolution);
  ~PdfPrinter() override;

  // From now on EndDoc leaves the whole file beside the target for TakePending instead
  // of putting it in its place.
  void CommitLater() { commitLater_ = true; }
  // The document ended under CommitLater, handed over (the printer no longer removes it).
  Pending TakePending();

  void BeginDoc() override;
  void EndDoc() override;
  void AbortDoc() override;

  // True once a document has ended and the file has taken its place.
  bool Written() const { return written_; }

 private:
  void Discard() noexcept;
  std::string Name() const;  // the file's name, code page 1250, for messages

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  bool written_ = false;
  bool commitLater_ = false;
  std::filesystem::path pending_;  // the whole file of a document ended under CommitLater
};

}  // namespace vat7
