/*
 * Keeps the latest value of each pen, brush and font setting and passes settings, drawing and
 * measuring on to the attached surface. Attaching replays the kept settings, so they reach the
 * surface whether made before or after it. Drawing calls are not kept: what is drawn with no
 * surface attached is lost.
 */
#include "drawing/deferred_canvas.h"

namespace vat7 {

// A null surface detaches and leaves state_ as it was, so the settings carry over to the next
// surface attached.
void DeferredCanvas::Attach(Canvas* surface) {
  surface_ = surface;
  if (!surface_) return;
  surface_->SetPenColour(state_.penColour);
  surface_->SetPenWidth(state_.penWidth);
  surface_->SetBrushColour(state_.brushColour);
  surface_->SetFontFace(state_.fontFace);
  surface_->SetFontHeight(state_.fontHeight);
  surface_->SetFontStyle(state_.fontStyle);
  surface_->SetFontColour(state_.fontColour);
}

void DeferredCanvas::SetPenColour(ColourValue colour) {
  state_.penColour = colour;
  if (surface_) surface_->SetPenColour(colour);
}

void DeferredCanvas::SetPenWidth(int width) {
  state_.penWidth = width;
  if (surface_) surface_->SetPenWidth(width);
}

void DeferredCanvas::SetBrushColour(ColourValue colour) {
  state_.brushColour = colour;
  if (surface_) surface_->SetBrushColour(colour);
}

void DeferredCanvas::SetFontFace(const std::string& face) {
  state_.fontFace = face;
  if (surface_) surface_->SetFontFace(face);
}

void DeferredCanvas::SetFontHeight(int height) {
  state_.fontHeight = height;
  if (surface_) surface_->SetFontHeight(height);
}

void DeferredCanvas::SetFontStyle(FontStyle style) {
  state_.fontStyle = style;
  if (surface_) surface_->SetFontStyle(style);
}

void DeferredCanvas::SetFontColour(ColourValue colour) {
  state_.fontColour = colour;
  if (surface_) surface_->SetFontColour(colour);
}

void DeferredCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (surface_) surface_->Rectangle(x1, y1, x2, y2);
}

// The position is not part of state_: a MoveTo made before Attach is not replayed and must be
// repeated before the first LineTo.
void DeferredCanvas::MoveTo(int x, int y) {
  if (surface_) surface_->MoveTo(x, y);
}

void DeferredCanvas::LineTo(int x, int y) {
  if (surface_) surface_->LineTo(x, y);
}

void DeferredCanvas::TextOut(int x, int y, const std::string& text) {
  if (surface_) surface_->TextOut(x, y, text);
}

int DeferredCanvas::TextWidth(const std::string& text) {
  if (surface_) return surface_->TextWidth(text);
  // Multiplied in 64 bits and halved last: 3 characters at height 15 give 45 / 2 = 22.
  return static_cast<int>(static_cast<long long>(text.size()) * state_.fontHeight / 2);
}

int DeferredCanvas::TextHeight(const std::string& text) {
  if (surface_) return surface_->TextHeight(text);
  return state_.fontHeight;
}

}  // namespace vat7
