/*
 * Stands between a caller and the canvas behind it: each setter records its value in state_ and
 * then passes it on, so the record is current with or without a canvas behind. ForwardTo brings a
 * new canvas up to that record. Drawing calls go straight through and leave no trace when there is
 * none.
 */
#include "drawing/forwarding_canvas.h"

namespace vat7 {

int FixedTextWidth(const std::string& text, int fontHeight) {
  // Multiplying before halving loses less on odd heights: 5 characters at height 21 give 105 / 2 =
  // 52, where halving the height first would give 50.
  return static_cast<int>(static_cast<long long>(text.size()) * fontHeight / 2);
}

// The settings are replayed only here; the constructor just stores its pointer, so a canvas given
// there keeps its own settings until each is set.
void ForwardingCanvas::ForwardTo(Canvas* forward) {
  forward_ = forward;
  if (!forward_) return;
  forward_->SetPenColour(state_.penColour);
  forward_->SetPenWidth(state_.penWidth);
  forward_->SetBrushColour(state_.brushColour);
  forward_->SetFontFace(state_.fontFace);
  forward_->SetFontHeight(state_.fontHeight);
  forward_->SetFontStyle(state_.fontStyle);
  forward_->SetFontColour(state_.fontColour);
}

void ForwardingCanvas::SetPenColour(ColourValue colour) {
  state_.penColour = colour;
  if (forward_) forward_->SetPenColour(colour);
}

void ForwardingCanvas::SetPenWidth(int width) {
  state_.penWidth = width;
  if (forward_) forward_->SetPenWidth(width);
}

void ForwardingCanvas::SetBrushColour(ColourValue colour) {
  state_.brushColour = colour;
  if (forward_) forward_->SetBrushColour(colour);
}

void ForwardingCanvas::SetFontFace(const std::string& face) {
  state_.fontFace = face;
  if (forward_) forward_->SetFontFace(face);
}

void ForwardingCanvas::SetFontHeight(int height) {
  state_.fontHeight = height;
  if (forward_) forward_->SetFontHeight(height);
}

void ForwardingCanvas::SetFontStyle(FontStyle style) {
  state_.fontStyle = style;
  if (forward_) forward_->SetFontStyle(style);
}

void ForwardingCanvas::SetFontColour(ColourValue colour) {
  state_.fontColour = colour;
  if (forward_) forward_->SetFontColour(colour);
}

void ForwardingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (forward_) forward_->Rectangle(x1, y1, x2, y2);
}

void ForwardingCanvas::MoveTo(int x, int y) {
  if (forward_) forward_->MoveTo(x, y);
}

void ForwardingCanvas::LineTo(int x, int y) {
  if (forward_) forward_->LineTo(x, y);
}

void ForwardingCanvas::TextOut(int x, int y, const std::string& text) {
  if (forward_) forward_->TextOut(x, y, text);
}

int ForwardingCanvas::TextWidth(const std::string& text) {
  if (forward_) return forward_->TextWidth(text);
  return FixedTextWidth(text, state_.fontHeight);
}

// With no canvas behind, this is 10 until the first SetFontHeight, the starting height in
// CanvasState.
int ForwardingCanvas::TextHeight(const std::string& text) {
  if (forward_) return forward_->TextHeight(text);
  return state_.fontHeight;
}

}  // namespace vat7
