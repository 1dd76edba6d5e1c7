#pragma once
// What the screen preview and printing share: the four passes over a page's template
// lines, the page's layout height, the placing of a fitted text in its cell, and the busy
// flag that keeps a drawing from starting while another runs.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/box_list.h"
#include "drawing/canvas.h"
#include "drawing/colours.h"
#include "drawing/command_walk.h"
#include "drawing/templates.h"

namespace vat7 {

// A page is laid out for a height of 560 template units; both drawings scale that height.
constexpr int kPageUnits = 560;
// Scales are worked out per fifth of a unit (a scale is five times the pixels per fifth).
constexpr int kFifthsPerUnit = 5;
// The page's height in fifths of a unit.
constexpr int kPageFifths = kPageUnits * kFifthsPerUnit;

// The passes over a page, in their order, so that boxes lie under texts and lines over both.
enum class Pass { Bounds, Boxes, Texts, Lines };

// What a command line draws; letters that draw nothing give None.
enum class Item { None, Box, Text, Line };
Item ItemOf(char letter);

// One drawing of a page. DrawPage calls Bound for every item in the bounds pass, and
// DrawBox, DrawText or DrawLine for the item in its own pass; PassDone after each pass.
class PageDrawing {
 public:
  virtual void Bound(Item item, const TemplateCommand& command) = 0;
  virtual void DrawBox(const TemplateCommand& command) = 0;
  virtual void DrawText(const TemplateCommand& command) = 0;
  virtual void DrawLine(const TemplateCommand& command) = 0;
  virtual void PassDone(Pass) {}

 protected:
  ~PageDrawing() = default;
};

// Walks the page's lines once for each pass. "F" lines set the faces in every pass, so a
// cell above the page's first "F" line gets the faces of its last one, read a pass before.
void DrawPage(const std::vector<std::string>& lines, CommandState& state, PageDrawing& drawing);

// The whole number nearest to x, a half going to the even neighbour.
inline long long Nearest(double x) { return static_cast<long long>(std::nearbyint(x)); }

// A text cell in pixels, already widened by a third of its height above and below.
struct Cell {
  long long left, top, width, height;
};

// Bold for the lower-case text letters "c", "p" and "t".
inline FontStyle CellStyle(char letter) {
  return letter == 'c' || letter == 'p' || letter == 't' ? FontStyle::Bold : FontStyle::Plain;
}

// Where a text textWidth wide starts in its cell: centred for "C" and "c", against the
// right edge for "P" and "p", at the left edge for "T" and "t".
inline long long AlignedLeft(char letter, long long cellLeft, long long cellWidth, long long textWidth) {
  if (letter == 'C' || letter == 'c') return cellLeft + (cellWidth - textWidth) / 2;
  if (letter == 'P' || letter == 'p') return cellLeft + cellWidth - textWidth;
  return cellLeft;
}

// Writes text at its fitted font height in the cell: aligned by the letter, moved by the
// offsets, centred vertically, on the colour of the last box that holds its start point
// (white outside every box).
template <typename Coord>
void WriteInCell(Canvas& canvas, const BoxList<Coord>& boxes, char letter, const std::string& text,
                 const Cell& cell, long long offsetX = 0, long long offsetY = 0) {
  const long long left = AlignedLeft(letter, cell.left, cell.width, canvas.TextWidth(text)) + offsetX;
  const long long top = cell.top + offsetY;
  canvas.SetBrushColour(boxes.ColourAt(left, top, kWhite));
  const long long y = top + (cell.height - canvas.TextHeight(text)) / 2;
  canvas.TextOut(static_cast<int>(left), static_cast<int>(y), text);
}

// Holds a drawing's busy flag for its lifetime: sets it when it was clear and clears it
// again on every way out. When the flag was set already, Held() is false and the flag
// is left alone.
class BusyGuard {
 public:
  explicit BusyGuard(bool& flag) : flag_(flag), held_(!flag) { flag_ = true; }
  ~BusyGuard() {
    if (held_) flag_ = false;
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  bool Held() const { return held_; }

 private:
  bool& flag_;
  const bool held_;
};

}  // namespace vat7
