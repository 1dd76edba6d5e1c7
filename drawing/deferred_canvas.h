#pragma once
// A canvas whose drawing surface comes later: a printer's page exists only between the
// start and the end of a document, but pen and font settings made before the start must
// hold on the page. Settings are kept here and handed to the surface when it is attached;
// drawing while no surface is attached does nothing, and text is then measured with the
// fixed metrics (FixedTextWidth), as RecordingCanvas measures it.

#include "drawing/forwarding_canvas.h"

namespace vat7 {

class DeferredCanvas : public ForwardingCanvas {
 public:
  DeferredCanvas() : ForwardingCanvas(nullptr) {}

  // Attaches a surface (nullptr detaches) and gives it every setting made so far.
  void Attach(Canvas* surface) { ForwardTo(surface); }
  Canvas* Surface() const { return Forward(); }
};

}  // namespace vat7
