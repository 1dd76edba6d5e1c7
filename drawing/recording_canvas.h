#pragma once
// A canvas that records every drawing operation with the state in force when it ran, for
// the trace of vat7-cli and for tests. It may forward everything to another canvas (so
// that one drawing both paints and is recorded) and may measure text with fixed metrics:
// TextHeight is the font height and TextWidth is (characters × font height) / 2, for every
// face and style (FixedTextWidth), which makes a drawing exactly reproducible.

#include <iosfwd>
#include <string>
#include <vector>

#include "drawing/forwarding_canvas.h"

namespace vat7 {

struct DrawOp {
  enum class Kind { Rect, Line, Text, Begin, End, Page };
  Kind kind;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // a text's position is (x1, y1)
  CanvasState state;                   // as it was when the operation ran
  std::string text;                    // code page 1250; the title for Begin
  bool landscape = false;              // Begin only
};

// The trace line of an operation, without its line end; texts in UTF-8.
std::string TraceLine(const DrawOp& op);

class RecordingCanvas : public ForwardingCanvas {
 public:
  // With forward == nullptr nothing is painted and text is always measured with fixed
  // metrics.
  explicit RecordingCanvas(Canvas* forward = nullptr, bool fixedMetrics = true);

  void Rectangle(int x1, int y1, int x2, int y2) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void TextOut(int x, int y, const std::string& text) override;
  int TextWidth(const std::string& text) override;
  int TextHeight(const std::string& text) override;

  // Adds an operation that is not a canvas operation (the start and end of a document).
  void Record(DrawOp op) { ops_.push_back(std::move(op)); }

  const std::vector<DrawOp>& Ops() const { return ops_; }
  // Writes every trace line, each ended by a line feed.
  void WriteTrace(std::ostream& out) const;

 private:
  bool fixed_;
  int penX_ = 0, penY_ = 0;
  std::vector<DrawOp> ops_;
};

}  // namespace vat7
