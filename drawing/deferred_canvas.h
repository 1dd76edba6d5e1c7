#pragma once
// A canvas whose drawing surface comes later: a printer's page exists only between the
// start and the end of a document, but pen and font settings made before the start must
// hold on the page. Settings are kept here and handed to the surface when it is attached;
// drawing while no surface is attached does nothing, and text is then measured with the
// fixed metrics of RecordingCanvas.

#include "drawing/canvas.h"
#include "drawing/recording_canvas.h"

namespace vat7 {

class DeferredCanvas : public Canvas {
 public:
  // Attaches a surface (nullptr detaches) and gives it every setting made so far.
  void Attach(Canvas* surface);
  Canvas* Surface() const { return surface_; }
  const CanvasState& State() const { return state_; }

  void SetPenColour(ColourValue colour) override;
  void SetPenWidth(int width) override;
  void SetBrushColour(ColourValue colour) override;
  void SetFontFace(const std::string& face) override;
  void SetFontHeight(int height) override;
  void SetFontStyle(FontStyle style) override;
  void SetFontColour(ColourValue colour) override;
  void Rectangle(int x1, int y1, int x2, int y2) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void TextOut(int x, int y, const std::string& text) override;
  int TextWidth(const std::string& text) override;
  int TextHeight(const std::string& text) override;

 private:
  Canvas* surface_ = nullptr;
  CanvasState state_;
};

}  // namespace vat7
