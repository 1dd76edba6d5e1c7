/*
 * Keeps the order of document calls and the counts for a printer without paper, and records
 * document events around calls passed to another printer.
 */
#include "drawing/virtual_printer.h"

namespace vat7 {

void VirtualPrinter::BeginDoc() {
  if (inDocument_) throw PrintError("Drukarka jest zaj\xEAta");
  inDocument_ = true;
  ++documents_;
  // Beginning a document also begins its first page: BeginDoc and two NewPage calls count 3 pages.
  ++pages_;
}

void VirtualPrinter::NewPage() {
  if (!inDocument_) throw PrintError("Brak dokumentu do wydruku");
  ++pages_;
}

void VirtualPrinter::EndDoc() {
  if (!inDocument_) throw PrintError("Brak dokumentu do wydruku");
  inDocument_ = false;
}

void RecordingPrinter::BeginDoc() {
  // The target goes first, so a BeginDoc that throws leaves no begin entry.
  target_.BeginDoc();
  DrawOp op{DrawOp::Kind::Begin, 0, 0, 0, 0, canvas_.State(), target_.Title(), false};
  op.landscape = target_.GetOrientation() == Orientation::Landscape;
  canvas_.Record(std::move(op));
}

void RecordingPrinter::EndDoc() {
  target_.EndDoc();
  canvas_.Record({DrawOp::Kind::End, 0, 0, 0, 0, canvas_.State(), {}, false});
}

void RecordingPrinter::NewPage() {
  target_.NewPage();
  canvas_.Record({DrawOp::Kind::Page, 0, 0, 0, 0, canvas_.State(), {}, false});
}

}  // namespace vat7
