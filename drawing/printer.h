#pragma once
// What printing needs of a printer: the job's title, the printable area in device pixels,
// the orientation, the start and end of a document, and the canvas of its page.

#include <string>

#include "common/files.h"
#include "drawing/canvas.h"

namespace vat7 {

enum class Orientation { Portrait, Landscape };

// An error of the printing service (no printer, a document that cannot start or be sent).
// Like an input/output error it ends the running handler; the message is code page 1250.
class PrintError : public IoError {
 public:
  using IoError::IoError;
};

class Printer {
 public:
  virtual ~Printer() = default;

  // The job's name in the printer's queue (code page 1250).
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;
  // The printable area in device pixels, in the current orientation.
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  virtual Orientation GetOrientation() const = 0;
  virtual void SetOrientation(Orientation orientation) = 0;
  // Start a job and send it. Throw PrintError when the printing service fails.
  virtual void BeginDoc() = 0;
  virtual void EndDoc() = 0;
  // Ends the page drawn so far and starts the next one of the same document on a fresh
  // canvas (pen, brush and font settings stay). Throw PrintError when it cannot.
  virtual void NewPage() = 0;
  // Drops a document that was begun and will not be ended (an error while drawing it).
  virtual void AbortDoc() = 0;
  // The page's canvas. Pen and font settings made before BeginDoc stay in force after it.
  virtual Canvas& GetCanvas() = 0;
};

}  // namespace vat7
