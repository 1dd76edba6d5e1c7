#pragma once
// What the canvases in front of another canvas share: the state every setting leaves
// (pen, brush, font), every setting and drawing operation handed on to the canvas
// behind (none: nothing is drawn), and text measured by that canvas or, without one,
// with the fixed metrics: TextHeight is the font height and TextWidth is (characters ×
// font height) / 2, for every face and style.

#include <string>

#include "drawing/canvas.h"
#include "drawing/colours.h"
#include "drawing/templates.h"

namespace vat7 {

// The state every canvas of the system starts with: a black pen of width 1, a white
// brush and a black plain font.
struct CanvasState {
  ColourValue penColour = kBlack;
  int penWidth = 1;
  ColourValue brushColour = kWhite;
  std::string fontFace = kNormalFace;
  int fontHeight = 10;
  FontStyle fontStyle = FontStyle::Plain;
  ColourValue fontColour = kBlack;
};

// The width of text with the fixed metrics: characters × fontHeight / 2.
int FixedTextWidth(const std::string& text, int fontHeight);

class ForwardingCanvas : public Canvas {
 public:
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

 protected:
  explicit ForwardingCanvas(Canvas* forward) : forward_(forward) {}
  Canvas* Forward() const { return forward_; }
  // Another canvas behind (nullptr: none), given every setting made so far.
  void ForwardTo(Canvas* forward);

 private:
  Canvas* forward_;
  CanvasState state_;
};

}  // namespace vat7
