/*
 * Lays a receipt out in millimetres and paints it, one receipt to a page. PrintUpoPages runs a
 * UpoPrintJob, whose Add opens the document or a new page and then calls DrawUpoPage with the
 * printer's canvas and page size. DrawUpoPage turns millimetres into pixels through Scale, takes
 * its rows from UpoPageRows and breaks their texts with Wrap. Text is measured in the canvas's
 * current font, so SetFont has to come before Wrap or TextWidth.
 */
#include "drawing/upo_page.h"

#include <algorithm>
#include <cmath>

#include "common/cp1250.h"
#include "drawing/colours.h"
#include "drawing/templates.h"

namespace vat7 {
namespace {

// The layout in millimetres of a page of 190 by 277.
constexpr double kPageWidthMm = 190;
constexpr double kPageHeightMm = 277;
constexpr double kTitleTopMm = 8;
constexpr double kTitleHeightMm = 5.2;
constexpr double kRuleMm = 18;
constexpr double kTableTopMm = 24;
constexpr double kLabelWidthMm = 62;
constexpr double kTextHeightMm = 3.4;
constexpr double kPadMm = 1.6;
constexpr double kLineGapMm = 0.8;  // between the lines of a cell
constexpr double kPenMm = 0.25;
constexpr double kNoteHeightMm = 2.8;

// The label column's background: the light grey of a form's printed fields.
constexpr ColourValue kLabelBackground = 0xEEEEEE;

// Turns layout millimetres into device pixels. For an area of 2100 by 2770 the unit is the smaller
// of 11.05 and 10, so 10; left is (2100 - 1900) / 2 = 100, and X(62) gives 720.
struct Scale {
  double unit;  // device pixels per millimetre
  int left, top;
  int X(double mm) const { return left + static_cast<int>(std::lround(mm * unit)); }
  int Y(double mm) const { return top + static_cast<int>(std::lround(mm * unit)); }
  // At least one pixel: at 1 pixel per millimetre the 0.25 mm pen would otherwise round to 0.
  int Size(double mm) const { return std::max(1, static_cast<int>(std::lround(mm * unit))); }
};

// text broken into lines no wider than width: at blanks, and a word wider than a line
// cut between characters.
std::vector<std::string> Wrap(Canvas& canvas, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  const auto fits = [&](const std::string& candidate) { return canvas.TextWidth(candidate) <= width; };
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) break;
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end;
    if (!line.empty() && fits(line + " " + word)) {
      line += " " + word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line.clear();
    // A word wider than the line: as many characters as fit on each line (one at least).
    while (!fits(word)) {
      // Taking one character even when it is too wide shortens the word on each pass, so that the
      // loop can end.
      std::size_t n = 1;
      while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
      lines.push_back(word.substr(0, n));
      word.erase(0, n);
    }
    line = word;
  }
  // An empty or blank text still gives one empty line, so its row keeps the height of one line; a
  // last word cut up completely adds no empty line.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

void SetFont(Canvas& canvas, int height, FontStyle style) {
  canvas.SetFontFace(kNormalFace);
  canvas.SetFontHeight(height);
  canvas.SetFontStyle(style);
  canvas.SetFontColour(kBlack);
}

}  // namespace

std::string UpoPageTitle() { return Cp("Urzędowe Poświadczenie Odbioru dokumentu elektronicznego"); }

std::vector<UpoPageRow> UpoPageRows(const UpoPageText& t) {
  return {
      {Cp("Podmiot przyjmujący"), t.receiver},
      {Cp("Numer referencyjny"), t.refId},
      {Cp("Data i czas wpłynięcia"), t.received},
      {Cp("Kod urzędu skarbowego"), t.taxOffice},
      {Cp("Formularz"), t.formCode},
      {Cp("Wariant i struktura logiczna"), t.structure},
      {Cp("NIP podatnika"), t.taxpayerId},
      {Cp("Podatnik"), t.taxpayerName},
      {Cp("Okres"), t.period},
      {Cp("Korekta"), t.correction},
      {Cp("Skrót dokumentu"), t.digest},
      {Cp("Dokument przyjęto"), t.accepted},
      {Cp("UPO podpisał"), t.signer},
  };
}

void DrawUpoPage(Canvas& canvas, int width, int height, const UpoPageText& text) {
  Scale s;
  s.unit = std::min(width / kPageWidthMm, height / kPageHeightMm);
  s.left = static_cast<int>(std::lround((width - kPageWidthMm * s.unit) / 2));
  s.top = 0;
  canvas.SetPenColour(kBlack);
  canvas.SetPenWidth(s.Size(kPenMm));
  canvas.SetBrushColour(kWhite);

  // The title, centred, made smaller when a font is wider than the page.
  const std::string title = UpoPageTitle();
  int titleHeight = s.Size(kTitleHeightMm);
  SetFont(canvas, titleHeight, FontStyle::Bold);
  const int pageWidth = s.X(kPageWidthMm) - s.X(0);
  // The width is measured again after each step down; at height 1 the loop gives up and the title
  // is drawn as it is.
  while (titleHeight > 1 && canvas.TextWidth(title) > pageWidth)
    SetFont(canvas, --titleHeight, FontStyle::Bold);
  canvas.TextOut(s.X(0) + (pageWidth - canvas.TextWidth(title)) / 2, s.Y(kTitleTopMm), title);
  canvas.MoveTo(s.X(0), s.Y(kRuleMm));
  canvas.LineTo(s.X(kPageWidthMm), s.Y(kRuleMm));

  // The table: each row as high as its longer cell. Places are reckoned in millimetres
  // and turned into pixels one by one, so that no rounding adds up down the page.
  const int textHeight = s.Size(kTextHeightMm);
  const int pad = s.Size(kPadMm);
  const double lineMm = kTextHeightMm + kLineGapMm;
  const int x0 = s.X(0), xSplit = s.X(kLabelWidthMm), x1 = s.X(kPageWidthMm);
  double y = kTableTopMm;
  for (const UpoPageRow& row : UpoPageRows(text)) {
    // Labels are drawn plain and values bold, so each is wrapped in its own style; widths taken in
    // the other style would break the lines in the wrong places.
    SetFont(canvas, textHeight, FontStyle::Plain);
    const std::vector<std::string> labels = Wrap(canvas, row.label, xSplit - x0 - 2 * pad);
    SetFont(canvas, textHeight, FontStyle::Bold);
    const std::vector<std::string> values = Wrap(canvas, row.value, x1 - xSplit - 2 * pad);
    const int lines = static_cast<int>(std::max(labels.size(), values.size()));
    const double rowMm = lines * lineMm - kLineGapMm + 2 * kPadMm;
    const auto lineY = [&](std::size_t i) { return s.Y(y + kPadMm + static_cast<double>(i) * lineMm); };

    canvas.SetBrushColour(kLabelBackground);
    // The extra pixel makes neighbouring cells overlap by one, at xSplit and at the top of the
    // next row, so that they share a border.
    canvas.Rectangle(x0, s.Y(y), xSplit + 1, s.Y(y + rowMm) + 1);
    SetFont(canvas, textHeight, FontStyle::Plain);
    for (std::size_t i = 0; i < labels.size(); ++i) canvas.TextOut(x0 + pad, lineY(i), labels[i]);

    canvas.SetBrushColour(kWhite);
    canvas.Rectangle(xSplit, s.Y(y), x1 + 1, s.Y(y + rowMm) + 1);
    SetFont(canvas, textHeight, FontStyle::Bold);
    for (std::size_t i = 0; i < values.size(); ++i) canvas.TextOut(xSplit + pad, lineY(i), values[i]);
    y += rowMm;
  }

  if (!text.source.empty()) {
    SetFont(canvas, s.Size(kNoteHeightMm), FontStyle::Plain);
    canvas.SetBrushColour(kWhite);
    y += kLineGapMm;
    // y moves before a line is drawn, so the first line stands 0.8 + 3.6 = 4.4 mm below the table.
    for (const std::string& line : Wrap(canvas, Cp("Wydruk z pliku ") + text.source, x1 - x0)) {
      y += kNoteHeightMm + kLineGapMm;
      canvas.TextOut(x0, s.Y(y), line);
    }
  }
}

UpoPrintJob::UpoPrintJob(Printer& printer, const std::string& title) : printer_(printer) {
  printer_.SetTitle(title);
  printer_.SetOrientation(Orientation::Portrait);
}

UpoPrintJob::~UpoPrintJob() {
  // open_ is still set here when Add threw after the document began or when Finish was not called.
  if (open_) printer_.AbortDoc();
}

void UpoPrintJob::Add(const UpoPageText& page) {
  if (!open_) {
    printer_.BeginDoc();
    // Set after BeginDoc, so that a BeginDoc that throws leaves nothing for the destructor to
    // abort.
    open_ = true;
  } else {
    printer_.NewPage();
  }
  DrawUpoPage(printer_.GetCanvas(), printer_.PageWidth(), printer_.PageHeight(), page);
  ++pages_;
}

void UpoPrintJob::Finish() {
  if (!open_) return;
  // Cleared before EndDoc, so that the destructor does not call AbortDoc when EndDoc throws.
  open_ = false;
  printer_.EndDoc();
}

void PrintUpoPages(Printer& printer, const std::vector<UpoPageText>& pages, const std::string& title) {
  UpoPrintJob job(printer, title);
  for (const UpoPageText& page : pages) job.Add(page);
  job.Finish();
}

}  // namespace vat7
