#include "drawing/print.h"

#include <bit>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/status.h"
#include "drawing/box_list.h"
#include "drawing/command_walk.h"

namespace vat7 {
namespace {

constexpr ColourValue kWhite = 16777215;
constexpr ColourValue kBlack = 0;
constexpr ColourValue kBlue = 16711680;  // field values
constexpr ColourValue kGrey = 8421504;   // "G" bands

long long Nearest(double x) { return static_cast<long long>(std::nearbyint(x)); }

// The scale search: stages of trials, each stage's trial value the previous one's times
// its factor, within a stage the steps from 1 up.
struct Stage {
  double factor;
  int steps;
};
constexpr Stage kStages[] = {{1, 4}, {2, 6}, {2, 6}, {3, 8}, {2, 16}};

bool ScaleFits(double p, int pageHeight) { return p * 2476 < pageHeight && pageHeight < p * 2984; }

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

class PrintPainter {
 public:
  PrintPainter(Printer& printer, CommandState& commands, const LineTable& table, int marginMode,
               const Selection& selection)
      : printer_(printer),
        canvas_(printer.GetCanvas()),
        commands_(commands),
        table_(table),
        marginMode_(marginMode),
        selection_(selection) {}

  void Run(const std::vector<std::string>& lines) {
    try {
      Passes(lines);
    } catch (...) {
      if (begun_) printer_.AbortDoc();
      throw;
    }
  }

 private:
  void Passes(const std::vector<std::string>& lines) {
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
      if (pass_ == 0) SetUpJob();
    }
    KeepingCurrentDirectory([&] {
      printer_.EndDoc();
      begun_ = false;
    });
  }

  void RaiseBounds(int bottom, int right) {
    if (bottom > maxY_) maxY_ = static_cast<std::int16_t>(bottom);
    if (right > maxX_) maxX_ = static_cast<std::int16_t>(right);
  }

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

  void Box(const TemplateCommand& c) {
    if (pass_ == 0) {
      RaiseBounds(c.bottom, c.right);
      return;
    }
    if (pass_ != 1) return;
    const int top = Device(V(c.top)), bottom = Device(V(c.bottom)), left = Device(H(c.left)),
              right = Device(H(c.right));
    const ColourValue colour = HexColour(commands_.commandLine);
    canvas_.SetBrushColour(colour);
    canvas_.SetPenColour(colour);
    canvas_.Rectangle(left, top, right, bottom);
    boxes_.Add({left, right, top, bottom, colour});
  }

  void Line(const TemplateCommand& c) {
    if (pass_ == 0) {
      RaiseBounds(c.bottom, c.right);
      return;
    }
    if (pass_ != 3) return;
    int top = Device(V(c.top)), bottom = Device(V(c.bottom)), left = Device(H(c.left)),
        right = Device(H(c.right));
    canvas_.SetPenColour(kBlack);
    if (c.letter == 'L') {
      canvas_.MoveTo(left, top);
      canvas_.LineTo(right, bottom);
      return;
    }
    // A grey band of seven lines beside the template's line, none on it.
    canvas_.SetPenColour(kGrey);
    for (int k = 0; k < 7; ++k) {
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

  bool StrictlyInside(const std::string& text, long long height, long long width) {
    return canvas_.TextHeight(text) < height && canvas_.TextWidth(text) < width;
  }

  void Text(const TemplateCommand& c) {
    if (pass_ == 0) {
      RaiseBounds(c.bottom + (c.bottom - c.top + 2) / 3, c.right);
      return;
    }
    if (pass_ != 2 || c.bottom < c.top + 3 || c.right < c.left + 3) return;

    const long long top0 = Nearest(c.top * layout_.scale);
    const long long cellHeight = ((Nearest(c.bottom * layout_.scale) - top0) * 5) / 3;
    long long cellTop = top0 - cellHeight / 5;
    long long cellLeft = Nearest(c.left * layout_.scale);
    const long long cellWidth = Nearest(c.right * layout_.scale) - cellLeft;

    canvas_.SetFontFace("Arial CE");
    canvas_.SetBrushColour(kWhite);
    if (commands_.commandLine.starts_with(".")) {
      canvas_.SetFontFace("Arial Black CE");
      canvas_.SetFontColour(kBlue);
    }
    ResolveCellText(commands_, table_);
    const std::string& text = commands_.commandLine;
    if (!text.empty()) {
      canvas_.SetFontStyle(c.letter == 'c' || c.letter == 'p' || c.letter == 't' ? FontStyle::Bold
                                                                                 : FontStyle::Plain);
      int s = 50;
      do {
        ++s;
        canvas_.SetFontHeight(s);
      } while (canvas_.TextHeight(text) <= cellHeight && canvas_.TextWidth(text) <= cellWidth);
      // A text that fits at no positive height is written at height 1.
      do {
        --s;
        canvas_.SetFontHeight(s);
      } while (s > 1 && !StrictlyInside(text, cellHeight, cellWidth));

      const int width = canvas_.TextWidth(text);
      if (c.letter == 'P' || c.letter == 'p') {
        cellLeft += cellWidth - width;
      } else if (c.letter == 'C' || c.letter == 'c') {
        cellLeft += (cellWidth - width) / 2;
      }
      cellLeft += layout_.offsetX;
      cellTop += layout_.offsetY;
      canvas_.SetBrushColour(boxes_.ColourAt(cellLeft, cellTop, kWhite));
      const long long y = cellTop + (cellHeight - canvas_.TextHeight(text)) / 2;
      canvas_.TextOut(Device(cellLeft), Device(y), text);
    }
    canvas_.SetFontColour(kBlack);
  }

  Printer& printer_;
  Canvas& canvas_;
  CommandState& commands_;
  const LineTable& table_;
  const int marginMode_;
  const Selection& selection_;
  int pass_ = 0;
  bool begun_ = false;
  std::int16_t maxY_ = 0;
  std::int16_t maxX_ = 0;
  PrintLayout layout_{};
  BoxList<std::int32_t> boxes_;
};

}  // namespace

std::string JobTitle(const Selection& selection) {
  return "VAT-7(" + selection.FormVersion() + ")-" + selection.Year() + "-" + selection.Month() + "-" +
         selection.Correction() + "-" + selection.Page();
}

PrintLayout LayOutPrint(int pageWidth, int pageHeight, int maxX, int maxY, int marginMode,
                        const std::string& page) {
  PrintLayout layout{};
  layout.orientation = maxX > maxY ? Orientation::Landscape : Orientation::Portrait;
  double trial = std::bit_cast<double>(std::uint64_t{0x3FB932854B412004});
  bool first = true;
  for (const Stage& stage : kStages) {
    if (!first) trial *= stage.factor;
    first = false;
    for (int step = 1; step <= stage.steps && !layout.fitted; ++step) {
      if (ScaleFits(step * trial, pageHeight)) {
        layout.fitted = true;
        layout.trialStep = step;
        layout.trialValue = trial;
      }
    }
    if (layout.fitted) break;
  }
  if (layout.fitted) {
    layout.scale = layout.trialStep * layout.trialValue * 5;
  } else {
    // No trial fits: the layout's 560 units take exactly the printable height.
    const double p = pageHeight / 2800.0;
    layout.scale = 5 * p;
  }
  const long long spare = Nearest(pageHeight - layout.scale * 560) / 2;
  layout.offsetY = static_cast<std::int32_t>(spare < 0 ? 0 : spare);
  layout.offsetX = static_cast<std::int32_t>(Nearest(pageWidth - maxX * layout.scale));
  if (marginMode == kMarginsLeftRight) {
    if (!page.empty() && std::string("2468").find(page) != std::string::npos) layout.offsetX = 0;
  } else if (marginMode == kMarginsSymmetric) {
    layout.offsetX /= 2;
  }
  layout.penWidth = static_cast<int>(Nearest(layout.scale / 10) + 1);
  return layout;
}

void PrnKlik(Printer& printer, bool& printBusy, CommandState& commands, const TemplatePages& pages,
             const LineTable& table, const Selection& selection, int marginMode, Status& status,
             const std::function<void()>& processPending) {
  if (printBusy) return;
  printBusy = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{printBusy};

  status.SetPanelText("Idzie wydruk ...");
  if (processPending) processPending();
  printer.SetTitle(JobTitle(selection));
  const int page = selection.Page() == "2" ? 2 : 1;
  PrintPainter(printer, commands, table, marginMode, selection).Run(pages.Lines(page));
  status.ShowStatus(printer.Title() + " gotowy.");
}

}  // namespace vat7
