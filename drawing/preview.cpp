#include "drawing/preview.h"

#include <algorithm>
#include <cmath>

#include "drawing/box_list.h"
#include "drawing/command_walk.h"

namespace vat7 {
namespace {

constexpr ColourValue kBackground = 15792895;
constexpr ColourValue kWhite = 16777215;
constexpr ColourValue kBlack = 0;
constexpr ColourValue kLightBlue = 16755285;  // "L" lines
constexpr std::int16_t kNoBound = 9999;
const char* const kSmallFonts = "Small Fonts";

// The whole number nearest to x, a half going to the even neighbour.
long long Nearest(double x) { return static_cast<long long>(std::nearbyint(x)); }

class PreviewPainter {
 public:
  PreviewPainter(Canvas& canvas, CommandState& commands, const LineTable& table, double scale)
      : canvas_(canvas), commands_(commands), table_(table), scale_(scale) {}

  void Run(const std::vector<std::string>& lines) {
    for (pass_ = 0; pass_ < 4; ++pass_) {
      WalkPage(lines, commands_, [this](const TemplateCommand& c) {
        if (IsTextLetter(c.letter)) {
          Text(c);
        } else if (c.letter == 'G' || c.letter == 'L') {
          Line(c);
        } else if (c.letter == 'K') {
          Box(c);
        }
      });
    }
  }

 private:
  // The bounds keep their low 16 bits, as a 16-bit variable would; the comparison sees
  // the full value.
  void LowerBounds(int top, int left) {
    if (top < minY_) minY_ = static_cast<std::int16_t>(top);
    if (left < minX_) minX_ = static_cast<std::int16_t>(left);
  }

  int Y(int v) const { return static_cast<int>(Nearest((v - minY_) * scale_)); }
  int X(int h) const { return static_cast<int>(Nearest((h - minX_) * scale_)); }

  void Box(const TemplateCommand& c) {
    if (pass_ == 0) {
      LowerBounds(c.top, c.left);
      return;
    }
    if (pass_ != 1) return;
    const int top = Y(c.top), bottom = Y(c.bottom), left = X(c.left), right = X(c.right);
    const ColourValue colour = HexColour(commands_.commandLine);
    canvas_.SetBrushColour(colour);
    canvas_.SetPenColour(colour);
    canvas_.Rectangle(left, top, right + 1, bottom + 1);
    boxes_.Add({static_cast<std::int16_t>(left), static_cast<std::int16_t>(right),
                static_cast<std::int16_t>(top), static_cast<std::int16_t>(bottom), colour});
  }

  void Line(const TemplateCommand& c) {
    if (pass_ == 0) {
      LowerBounds(c.top, c.left);
      return;
    }
    if (pass_ != 3) return;
    canvas_.SetPenColour(c.letter == 'L' ? kLightBlue : kBlack);
    canvas_.MoveTo(X(c.left), Y(c.top));
    canvas_.LineTo(X(c.right), Y(c.bottom));
  }

  bool Fits(const std::string& text, int height, int width) {
    return canvas_.TextHeight(text) <= height && canvas_.TextWidth(text) <= width;
  }

  void Text(const TemplateCommand& c) {
    if (pass_ == 0) {
      LowerBounds(c.top - (c.bottom - c.top) / 3, c.left);
      return;
    }
    if (pass_ != 2) return;

    // The cell, widened by a third of its height above and below; vertical arithmetic in
    // hundredths of a pixel.
    const long long t = Nearest(static_cast<double>((c.top - minY_) * 100) * scale_);
    const long long b = Nearest(static_cast<double>((c.bottom - minY_) * 100) * scale_);
    const long long third = (b - t) / 3;
    long long cellTop = Nearest(static_cast<double>(t - third) * 0.01);
    const long long cellHeight = Nearest(static_cast<double>(third * 5) * 0.01);
    long long cellLeft = X(c.left);
    const long long cellWidth = X(c.right) - cellLeft;

    std::string face = commands_.normalFont;
    canvas_.SetFontFace(face);
    canvas_.SetBrushColour(kWhite);
    if (ResolveCellText(commands_, table_)) {
      face = commands_.fieldFont;
      canvas_.SetFontFace(face);
    }
    const std::string& text = commands_.commandLine;
    if (text.empty()) return;
    canvas_.SetFontColour(kBlack);
    canvas_.SetFontStyle(c.letter == 'c' || c.letter == 'p' || c.letter == 't' ? FontStyle::Bold
                                                                               : FontStyle::Plain);

    const int h = static_cast<int>(std::clamp<long long>(cellHeight, -1, 1 << 30));
    const int w = static_cast<int>(std::clamp<long long>(cellWidth, -1, 1 << 30));
    int s = 20;
    do {
      ++s;
      canvas_.SetFontHeight(s);
    } while (s != 40 && Fits(text, h, w));
    for (;;) {
      --s;
      canvas_.SetFontHeight(s);
      if (s == 1) {
        if (face == kSmallFonts) break;
        face = kSmallFonts;
        canvas_.SetFontFace(face);
        s = 20;
        continue;
      }
      if (Fits(text, h, w)) break;
    }

    const int width = canvas_.TextWidth(text);
    if (c.letter == 'C' || c.letter == 'c') {
      cellLeft += (cellWidth - width) / 2;
    } else if (c.letter == 'P' || c.letter == 'p') {
      cellLeft += cellWidth - width;
    }
    canvas_.SetBrushColour(boxes_.ColourAt(cellLeft, cellTop, kWhite));
    const long long y = cellTop + (cellHeight - canvas_.TextHeight(text)) / 2;
    canvas_.TextOut(static_cast<int>(cellLeft), static_cast<int>(y), text);
  }

  Canvas& canvas_;
  CommandState& commands_;
  const LineTable& table_;
  const double scale_;
  int pass_ = 0;
  std::int16_t minY_ = kNoBound;
  std::int16_t minX_ = kNoBound;
  BoxList<std::int16_t> boxes_;
};

}  // namespace

void ClearPreview(Canvas& canvas) {
  canvas.SetPenColour(kBackground);
  canvas.SetBrushColour(kBackground);
  canvas.SetPenWidth(1);
  canvas.Rectangle(0, 0, 1950, 2800);
}

void PaintPreview(Canvas& canvas, PreviewState& state, CommandState& commands, const TemplatePages& pages,
                  const LineTable& table, const Selection& selection) {
  if (state.paintBusy) return;
  state.paintBusy = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{state.paintBusy};

  commands.normalFont = "Arial CE";
  commands.fieldFont = "Arial Black CE";
  const double scale = state.previewLastRow * 5.0 / 2800.0;
  ClearPreview(canvas);
  const int page = selection.Page() == "2" ? 2 : 1;
  PreviewPainter(canvas, commands, table, scale).Run(pages.Lines(page));
}

}  // namespace vat7
