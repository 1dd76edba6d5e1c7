#include "drawing/print.h"

#include <bit>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/status.h"
#include "drawing/box_list.h"
#include "drawing/colours.h"
#include "drawing/page_walk.h"

namespace vat7 {
namespace {

// The scale search's first trial value, fixed to the bit (0.0984271343924093): close to
// 1 / 10.16, so that 24 times it, the product that A4 at 600 dpi takes, prints two
// template units per millimetre (the scale is five times the product).
constexpr double kFirstTrial = std::bit_cast<double>(std::uint64_t{0x3FB932854B412004});

// The stages of the scale search: each stage's trial value is the previous one's times
// its factor, and its steps run from 1 up; the first product of step and trial value
// that fits wins.
struct Stage {
  double factor;
  int steps;
};
constexpr Stage kStages[] = {{1, 4}, {2, 6}, {2, 6}, {3, 8}, {2, 16}};

// A trial p fits when the printable height lies strictly between p × 2476 and p × 2984:
// the 560 units, 2800 p pixels, then take between 2800 / 2984 (0.938) and 2800 / 2476
// (1.131) of the printable height, so the page neither shrinks far nor runs far over.
constexpr int kFitsAbove = 2476;
constexpr int kFitsBelow = 2984;

// In the left / right margin mode a page whose value occurs in this text is an even page,
// printed against the left edge so that the binding margin alternates.
constexpr std::string_view kEvenPages = "2468";

// The pen is a tenth of a template unit wide, plus one pixel so that it never vanishes.
constexpr int kPensPerUnit = 10;
// A "G" line prints as a band of seven lines a pen width apart, beside its position.
constexpr int kBandLines = 7;
// Text cells smaller than three units either way print nothing.
constexpr int kSmallestCell = 3;
// Paper font heights grow from 51 up, without a limit: printer pixels are small, so a
// text on paper runs to hundreds of them; the shrinking after it reaches every height.
constexpr int kGrowFrom = 50;

bool ScaleFits(double p, int pageHeight) {
  return p * kFitsAbove < pageHeight && pageHeight < p * kFitsBelow;
}

// The first product of a step and its stage's trial value that fits pageHeight; none when
// no trial fits.
std::optional<double> FirstFittingTrial(int pageHeight) {
  double trial = kFirstTrial;
  for (const Stage& stage : kStages) {
    trial *= stage.factor;
    for (int step = 1; step <= stage.steps; ++step) {
      const double p = step * trial;
      if (ScaleFits(p, pageHeight)) return p;
    }
  }
  return std::nullopt;
}

// Keeps the current directory across a call into the printing service, which may change it.
template <typename Call>
void KeepingCurrentDirectory(Call&& call) {
  std::error_code error;
  const std::filesystem::path before = std::filesystem::current_path(error);
  call();
  if (error) return;
  if (std::filesystem::current_path(error) == before && !error) return;
  std::filesystem::current_path(before, error);
  if (error)
    throw IoError(
        "Nie mo\xBFna wr\xF3"
        "ci\xE6 do katalogu roboczego: " +
        error.message());
}

// One printed page. Differences from the screen, each with its reason:
// - the bounds are the largest coordinates (maxY_, maxX_, from 0), since the page is placed
//   against the paper's right edge; device coordinates and box edges are held in 32 bits,
//   so that printable areas above 32767 pixels print;
// - the faces are fixed ("F" lines do not reach the paper) and field values are blue;
// - the font fitting grows without a limit and shrinks until the text lies strictly
//   inside its cell, down to height 1: paper has pixels enough for any height.
class PrintPainter final : public PageDrawing {
 public:
  PrintPainter(Printer& printer, CommandState& commands, const LineTable& table, RandomDigits& digits,
               MarginMode marginMode, const PeriodChoice& selection)
      : printer_(printer),
        canvas_(printer.GetCanvas()),
        commands_(commands),
        table_(table),
        digits_(digits),
        marginMode_(marginMode),
        selection_(selection) {}

  void Run(const std::vector<std::string>& lines) {
    try {
      DrawPage(lines, commands_, *this);
      KeepingCurrentDirectory([&] {
        printer_.EndDoc();
        begun_ = false;
      });
    } catch (...) {
      if (begun_) printer_.AbortDoc();
      throw;
    }
  }

  // A text cell reaches a third of its height, rounded up, below itself.
  void Bound(Item item, const TemplateCommand& c) override {
    const int bottom = item == Item::Text ? c.bottom + (c.bottom - c.top + 2) / 3 : c.bottom;
    if (bottom > maxY_) maxY_ = static_cast<std::int16_t>(bottom);
    if (c.right > maxX_) maxX_ = static_cast<std::int16_t>(c.right);
  }

  // The job is set up once the bounds are known.
  void PassDone(Pass pass) override {
    if (pass == Pass::Bounds) SetUpJob();
  }

  void DrawBox(const TemplateCommand& c) override {
    const int top = Device(V(c.top)), bottom = Device(V(c.bottom)), left = Device(H(c.left)),
              right = Device(H(c.right));
    const ColourValue colour = HexColour(commands_.commandLine, digits_);
    canvas_.SetBrushColour(colour);
    canvas_.SetPenColour(colour);
    canvas_.Rectangle(left, top, right, bottom);
    boxes_.Add({left, right, top, bottom, colour});
  }

  void DrawLine(const TemplateCommand& c) override {
    int top = Device(V(c.top)), bottom = Device(V(c.bottom)), left = Device(H(c.left)),
        right = Device(H(c.right));
    canvas_.SetPenColour(kBlack);
    if (c.letter == 'L') {
      canvas_.MoveTo(left, top);
      canvas_.LineTo(right, bottom);
      return;
    }
    // A grey band beside the template's line, below a horizontal one and right of any
    // other, none on the line itself.
    canvas_.SetPenColour(kPrintBand);
    for (int k = 0; k < kBandLines; ++k) {
      if (top == bottom) {
        top += layout_.penWidth;
        bottom += layout_.penWidth;
      } else {
        left += layout_.penWidth;
        right += layout_.penWidth;
      }
      canvas_.MoveTo(left, top);
      canvas_.LineTo(right, bottom);
    }
  }

  void DrawText(const TemplateCommand& c) override {
    if (c.bottom < c.top + kSmallestCell || c.right < c.left + kSmallestCell) return;

    // The cell, widened by a third of its height above and below; the offsets come later.
    const long long top0 = Nearest(c.top * layout_.scale);
    Cell cell{};
    cell.height = ((Nearest(c.bottom * layout_.scale) - top0) * 5) / 3;
    cell.top = top0 - cell.height / 5;
    cell.left = Nearest(c.left * layout_.scale);
    cell.width = Nearest(c.right * layout_.scale) - cell.left;

    canvas_.SetFontFace(kNormalFace);
    canvas_.SetBrushColour(kWhite);
    if (commands_.commandLine.starts_with(".")) {
      canvas_.SetFontFace(kFieldFace);
      canvas_.SetFontColour(kPrintFieldValue);
    }
    ResolveCellText(commands_, table_);
    const std::string& text = commands_.commandLine;
    if (!text.empty()) {
      canvas_.SetFontStyle(CellStyle(c.letter));
      FitFontHeight(text, cell);
      WriteInCell(canvas_, boxes_, c.letter, text, cell, layout_.offsetX, layout_.offsetY);
    }
    canvas_.SetFontColour(kBlack);
  }

 private:
  void SetUpJob() {
    const int width = printer_.PageWidth();
    const int height = printer_.PageHeight();
    layout_ = LayOutPrint(width, height, maxX_, maxY_, marginMode_, selection_.Page());
    printer_.SetOrientation(layout_.orientation);
    canvas_.SetPenWidth(layout_.penWidth);
    KeepingCurrentDirectory([&] {
      printer_.BeginDoc();
      begun_ = true;
    });
  }

  long long V(int v) const { return Nearest(v * layout_.scale) + layout_.offsetY; }
  long long H(int h) const { return Nearest(h * layout_.scale) + layout_.offsetX; }
  static int Device(long long v) { return static_cast<int>(v); }

  bool StrictlyInside(const std::string& text, long long height, long long width) {
    return canvas_.TextHeight(text) < height && canvas_.TextWidth(text) < width;
  }

  // Grows from 51 until the text no longer fits (at most the cell's height and width),
  // then shrinks until it lies strictly inside; a text that fits at no positive height
  // is written at height 1.
  void FitFontHeight(const std::string& text, const Cell& cell) {
    int s = kGrowFrom;
    do {
      ++s;
      canvas_.SetFontHeight(s);
    } while (canvas_.TextHeight(text) <= cell.height && canvas_.TextWidth(text) <= cell.width);
    do {
      --s;
      canvas_.SetFontHeight(s);
    } while (s > 1 && !StrictlyInside(text, cell.height, cell.width));
  }

  Printer& printer_;
  Canvas& canvas_;
  CommandState& commands_;
  const LineTable& table_;
  RandomDigits& digits_;
  const MarginMode marginMode_;
  const PeriodChoice& selection_;
  bool begun_ = false;
  std::int16_t maxY_ = 0;
  std::int16_t maxX_ = 0;
  PrintLayout layout_{};
  BoxList<std::int32_t> boxes_;
};

}  // namespace

std::string JobTitle(const PeriodChoice& selection) {
  return "VAT-7(" + selection.FormVersion() + ")-" + selection.Year() + "-" + selection.Month() + "-" +
         selection.Correction() + "-" + selection.Page();
}

MarginMode MarginModeAt(int index) {
  switch (index) {
    case 0:
      return MarginMode::kBothLeft;
    case 1:
      return MarginMode::kLeftRight;
    case 2:
      return MarginMode::kSymmetric;
    default:
      return MarginMode::kNone;
  }
}

PrintLayout LayOutPrint(int pageWidth, int pageHeight, int maxX, int maxY, MarginMode marginMode,
                        const std::string& page) {
  PrintLayout layout{};
  layout.orientation = maxX > maxY ? Orientation::Landscape : Orientation::Portrait;
  // When no trial fits, the page's 560 units take exactly the printable height.
  const double p = FirstFittingTrial(pageHeight).value_or(pageHeight / static_cast<double>(kPageFifths));
  layout.scale = kFifthsPerUnit * p;
  // The 560 units centred on the page, or from its top edge when they are taller.
  const long long spare = Nearest(pageHeight - layout.scale * kPageUnits) / 2;
  layout.offsetY = static_cast<std::int32_t>(spare < 0 ? 0 : spare);
  // The content's right end meets the page's right edge.
  layout.offsetX = static_cast<std::int32_t>(Nearest(pageWidth - maxX * layout.scale));
  if (marginMode == MarginMode::kLeftRight) {
    if (!page.empty() && kEvenPages.find(page) != std::string_view::npos) layout.offsetX = 0;
  } else if (marginMode == MarginMode::kSymmetric) {
    layout.offsetX /= 2;
  }
  layout.penWidth = static_cast<int>(Nearest(layout.scale / kPensPerUnit) + 1);
  return layout;
}

void PrnKlik(Printer& printer, const DrawingContext& context, const PeriodChoice& selection,
             MarginMode marginMode, Status& status, RandomDigits& digits,
             const std::function<void()>& processPending) {
  const BusyGuard busy(context.printBusy);
  if (!busy.Held()) return;

  status.SetPanelText("Idzie wydruk ...");
  if (processPending) processPending();
  printer.SetTitle(JobTitle(selection));
  const int page = selection.Page() == "2" ? 2 : 1;
  PrintPainter(printer, context.commands, context.table, digits, marginMode, selection)
      .Run(context.pages.Lines(page));
  status.ShowStatus(printer.Title() + " gotowy.");
}

}  // namespace vat7
