#pragma once
// The Canvas over a QPainter (a QImage for the preview, a QPrinter for printing).
// Faces: "Arial CE" is drawn in Liberation Sans (Arial's metrics), "Arial Black CE" in
// DejaVu Sans Bold and "Small Fonts" in DejaVu Sans Condensed, all carrying every Polish
// letter. A font height is the height of the character cell in pixels, as TextHeight
// measures it.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <string>

#include "drawing/canvas.h"
#include "drawing/recording_canvas.h"

class QPainter;

namespace vat7 {

// Registers the face substitutions once per process (and the fonts shipped beside the
// program once per application object).
void InstallFontSubstitutions();

struct MeasuredFont;

// The canvases keep the fonts they measured with and the widths they measured, for the
// life of the application object: the font fitting measures every text at many heights
// on every painting, and laying a text out is the costly part of drawing it. A font and
// a text always measure the same, so nothing drawn changes. This forgets them all, so
// that the next painting measures everything anew.
void ForgetMeasuredText();

QColor ToQColor(ColourValue colour);
QString ToQString(const std::string& cp1250Text);

class QtCanvas : public Canvas {
 public:
  // The painter must be active; the canvas takes the state every canvas starts with.
  explicit QtCanvas(QPainter& painter);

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
  void ApplyPen();
  MeasuredFont& Font();
  int Width(MeasuredFont& font, const std::string& text);

  QPainter& painter_;
  CanvasState state_;
  QPoint position_;
  MeasuredFont* font_ = nullptr;  // the font of state_, while fontDirty_ is false
  std::uint64_t fontGeneration_ = 0;
  bool fontDirty_ = true;
};

}  // namespace vat7
