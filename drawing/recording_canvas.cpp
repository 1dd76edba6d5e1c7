/*
 * Turns drawing calls into DrawOp entries before passing them on to ForwardingCanvas; TraceLine
 * later makes tab-separated text of an entry. An entry keeps its own copy of the state, so later
 * changes of font, pen or brush do not alter it. MoveTo adds no entry: it keeps the pen's place,
 * from which the next LineTo takes its start.
 */
#include "drawing/recording_canvas.h"

#include <ostream>

#include "common/cp1250.h"

namespace vat7 {

std::string TraceLine(const DrawOp& op) {
  const CanvasState& s = op.state;
  auto n = [](long long v) { return std::to_string(v); };
  switch (op.kind) {
    case DrawOp::Kind::Rect:
      return "rect\t" + n(op.x1) + '\t' + n(op.y1) + '\t' + n(op.x2) + '\t' + n(op.y2) + '\t' +
             n(s.penColour) + '\t' + n(s.penWidth) + '\t' + n(s.brushColour);
    case DrawOp::Kind::Line:
      return "line\t" + n(op.x1) + '\t' + n(op.y1) + '\t' + n(op.x2) + '\t' + n(op.y2) + '\t' +
             n(s.penColour) + '\t' + n(s.penWidth);
    case DrawOp::Kind::Text:
      return "text\t" + n(op.x1) + '\t' + n(op.y1) + '\t' + Cp1250ToUtf8(s.fontFace) + '\t' +
             n(s.fontHeight) + '\t' + (s.fontStyle == FontStyle::Bold ? "bold" : "plain") + '\t' +
             n(s.fontColour) + '\t' + n(s.brushColour) + '\t' + Cp1250ToUtf8(op.text);
    case DrawOp::Kind::Begin:
      return "begin\t" + Cp1250ToUtf8(op.text) + '\t' + (op.landscape ? "landscape" : "portrait");
    case DrawOp::Kind::End:
      return "end";
    case DrawOp::Kind::Page:
      return "page";
  }
  // Reached only when kind holds a value outside the enumeration.
  return {};
}

// Without a canvas behind it there is no font to measure, so fixedMetrics = false is overridden.
RecordingCanvas::RecordingCanvas(Canvas* forward, bool fixedMetrics)
    : ForwardingCanvas(forward), fixed_(fixedMetrics || forward == nullptr) {}

void RecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  ops_.push_back({DrawOp::Kind::Rect, x1, y1, x2, y2, State(), {}, false});
  ForwardingCanvas::Rectangle(x1, y1, x2, y2);
}

void RecordingCanvas::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
  ForwardingCanvas::MoveTo(x, y);
}

void RecordingCanvas::LineTo(int x, int y) {
  // MoveTo(10, 20), LineTo(30, 40), LineTo(50, 40) records 10,20 to 30,40 and then 30,40 to 50,40.
  ops_.push_back({DrawOp::Kind::Line, penX_, penY_, x, y, State(), {}, false});
  penX_ = x;
  penY_ = y;
  ForwardingCanvas::LineTo(x, y);
}

void RecordingCanvas::TextOut(int x, int y, const std::string& text) {
  ops_.push_back({DrawOp::Kind::Text, x, y, 0, 0, State(), text, false});
  ForwardingCanvas::TextOut(x, y, text);
}

int RecordingCanvas::TextWidth(const std::string& text) {
  // Six characters at font height 10 measure 6 * 10 / 2 = 30.
  if (fixed_) return FixedTextWidth(text, State().fontHeight);
  return ForwardingCanvas::TextWidth(text);
}

int RecordingCanvas::TextHeight(const std::string& text) {
  if (fixed_) return State().fontHeight;
  return ForwardingCanvas::TextHeight(text);
}

void RecordingCanvas::WriteTrace(std::ostream& out) const {
  for (const DrawOp& op : ops_) out << TraceLine(op) << '\n';
}

}  // namespace vat7
