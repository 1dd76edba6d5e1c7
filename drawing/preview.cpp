#include "drawing/preview.h"

#include <algorithm>

#include "drawing/box_list.h"
#include "drawing/colours.h"
#include "drawing/page_walk.h"

namespace vat7 {
namespace {

// minY_ and minX_ start above every coordinate a page uses, so that its content lowers them.
constexpr std::int16_t kNoBound = 9999;
// A cell's vertical arithmetic runs in hundredths of a pixel, so the third of its height
// is not rounded to a whole pixel before it is taken five times.
constexpr int kHundredths = 100;
constexpr double kPixelsPerHundredth = 0.01;
// Screen font heights: growing starts above 20 and stops at 40, so that no text on the
// panel is drawn taller than 39 pixels; shrinking in "Small Fonts" restarts below 20.
constexpr int kGrowFrom = 20;
constexpr int kGrowLimit = 40;
// A text that fits no height in its own face is tried in this face, made for small sizes.
const char* const kSmallFonts = "Small Fonts";

// One painting of a page. Differences from the paper, each with its reason:
// - minY_, minX_ and the box edges are 16-bit values that keep the low 16 bits of what
//   is stored in them, while scaled coordinates are drawn with their full values;
// - the faces are normalFont and fieldFont, which "F" lines set, with black field values,
//   since the screen shows the form as its template styles it;
// - the font fitting is bounded (21 to 39, then "Small Fonts" from 19 down to 1): screen
//   pixels are coarse and a text must stay legible.
class PreviewPainter final : public PageDrawing {
 public:
  PreviewPainter(Canvas& canvas, CommandState& commands, const LineTable& table, RandomDigits& digits,
                 double scale)
      : canvas_(canvas), commands_(commands), table_(table), digits_(digits), scale_(scale) {}

  // A text cell reaches a third of its height above itself. The comparison sees the full
  // value; the bound keeps its low 16 bits.
  void Bound(Item item, const TemplateCommand& c) override {
    const int top = item == Item::Text ? c.top - (c.bottom - c.top) / 3 : c.top;
    if (top < minY_) minY_ = static_cast<std::int16_t>(top);
    if (c.left < minX_) minX_ = static_cast<std::int16_t>(c.left);
  }

  void DrawBox(const TemplateCommand& c) override {
    const int top = Y(c.top), bottom = Y(c.bottom), left = X(c.left), right = X(c.right);
    const ColourValue colour = HexColour(commands_.commandLine, digits_);
    canvas_.SetBrushColour(colour);
    canvas_.SetPenColour(colour);
    // The box covers its right column and its bottom row too.
    canvas_.Rectangle(left, top, right + 1, bottom + 1);
    boxes_.Add({static_cast<std::int16_t>(left), static_cast<std::int16_t>(right),
                static_cast<std::int16_t>(top), static_cast<std::int16_t>(bottom), colour});
  }

  // The pen width is 1, set by ClearPreview.
  void DrawLine(const TemplateCommand& c) override {
    canvas_.SetPenColour(c.letter == 'L' ? kPreviewLLine : kBlack);
    canvas_.MoveTo(X(c.left), Y(c.top));
    canvas_.LineTo(X(c.right), Y(c.bottom));
  }

  void DrawText(const TemplateCommand& c) override {
    // The cell, widened by a third of its height above and below.
    const long long t = Nearest(static_cast<double>((c.top - minY_) * kHundredths) * scale_);
    const long long b = Nearest(static_cast<double>((c.bottom - minY_) * kHundredths) * scale_);
    const long long third = (b - t) / 3;
    Cell cell{};
    cell.top = Nearest(static_cast<double>(t - third) * kPixelsPerHundredth);
    cell.height = Nearest(static_cast<double>(third * 5) * kPixelsPerHundredth);
    cell.left = X(c.left);
    cell.width = X(c.right) - cell.left;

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
    canvas_.SetFontStyle(CellStyle(c.letter));
    FitFontHeight(text, face, cell);
    WriteInCell(canvas_, boxes_, c.letter, text, cell);
  }

 private:
  int Y(int v) const { return static_cast<int>(Nearest((v - minY_) * scale_)); }
  int X(int h) const { return static_cast<int>(Nearest((h - minX_) * scale_)); }

  bool Fits(const std::string& text, int height, int width) {
    return canvas_.TextHeight(text) <= height && canvas_.TextWidth(text) <= width;
  }

  // Grows from 21 while the text fits, up to 39; else shrinks to the first height that
  // fits, from 20 down in the cell's face, then from 19 down in "Small Fonts"; height 1
  // in "Small Fonts" when nothing fits.
  void FitFontHeight(const std::string& text, std::string& face, const Cell& cell) {
    const int h = static_cast<int>(std::clamp<long long>(cell.height, -1, 1 << 30));
    const int w = static_cast<int>(std::clamp<long long>(cell.width, -1, 1 << 30));
    int s = kGrowFrom;
    do {
      ++s;
      canvas_.SetFontHeight(s);
    } while (s != kGrowLimit && Fits(text, h, w));
    for (;;) {
      --s;
      canvas_.SetFontHeight(s);
      if (s == 1) {
        if (face == kSmallFonts) break;
        face = kSmallFonts;
        canvas_.SetFontFace(face);
        s = kGrowFrom;
        continue;
      }
      if (Fits(text, h, w)) break;
    }
  }

  Canvas& canvas_;
  CommandState& commands_;
  const LineTable& table_;
  RandomDigits& digits_;
  const double scale_;
  std::int16_t minY_ = kNoBound;
  std::int16_t minX_ = kNoBound;
  BoxList<std::int16_t> boxes_;
};

}  // namespace

void ClearPreview(Canvas& canvas) {
  canvas.SetPenColour(kPreviewBackground);
  canvas.SetBrushColour(kPreviewBackground);
  canvas.SetPenWidth(1);
  canvas.Rectangle(0, 0, kPreviewImageWidth, kPreviewImageHeight);
}

void PaintPreview(Canvas& canvas, const DrawingContext& context, const PeriodChoice& selection,
                  RandomDigits& digits) {
  const BusyGuard busy(context.preview.paintBusy);
  if (!busy.Held()) return;

  CommandState& commands = context.commands;
  commands.normalFont = kNormalFace;
  commands.fieldFont = kFieldFace;
  // 560 units fill lastRow pixels.
  const double scale = context.preview.lastRow * static_cast<double>(kFifthsPerUnit) / kPageFifths;
  ClearPreview(canvas);
  const int page = selection.Page() == "2" ? 2 : 1;
  PreviewPainter painter(canvas, commands, context.table, digits, scale);
  DrawPage(context.pages.Lines(page), commands, painter);
}

}  // namespace vat7
