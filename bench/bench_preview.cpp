// One painting of a whole preview page as the window draws it on every repaint: a
// QPainter on the window's preview image, the Qt canvas, PaintPreview. Qt runs on its
// offscreen platform with a 1920 by 1080 screen; preview.lastRow is the one the window TF
// itself records after its start-up on that screen. Pages: the shipped form's two
// pages of version 17 filled with the demo declaration, and a generated dense page
// (bench/make_dense_page.sh; its path in VAT7_DENSE_PAGE) filled with the same
// declaration. A frame of a 60 Hz screen lasts 16.7 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/window.h"
#include "common/status.h"
#include "declaration/build.h"
#include "declaration/line_table.h"
#include "demo.h"
#include "drawing/canvas.h"
#include "drawing/preview.h"
#include "drawing/qt/qt_canvas.h"
#include "drawing/templates.h"
#include "fixture.h"
#include "session/period_selection.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VAT7_SOURCE_DIR;
constexpr int kScreenHeight = 1080;

class NoPrinters : public vat7::PrinterList {
 public:
  QStringList Names() const override { return {}; }
  QString DefaultName() const override { return {}; }
};

// preview.lastRow as the window records it at the end of its start-up. 0 when the window
// does not finish its start-up within two minutes (time enough under valgrind).
int WindowLastRow(const fs::path& dir) {
  vat7::TF window(dir, vat7::Date{14, 12, 2016}, std::make_unique<NoPrinters>());
  window.Messages().AnswerEvery(QMessageBox::Ok);
  window.show();
  const auto* a2 = window.findChild<QWidget*>(QStringLiteral("A2"));
  const vat7::Session& session = window.GetSession();
  QElapsedTimer timer;
  timer.start();
  while (!(session.tickCount >= 1 && !session.preview.paintBusy && a2 && a2->isVisible())) {
    if (timer.elapsed() > 120000) return 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return session.preview.lastRow;
}

// Forwards to another canvas and counts what is drawn (rectangles, lines, texts) and how
// often text is measured.
class CountingCanvas : public vat7::Canvas {
 public:
  explicit CountingCanvas(vat7::Canvas& to) : to_(to) {}
  void SetPenColour(vat7::ColourValue colour) override { to_.SetPenColour(colour); }
  void SetPenWidth(int width) override { to_.SetPenWidth(width); }
  void SetBrushColour(vat7::ColourValue colour) override { to_.SetBrushColour(colour); }
  void SetFontFace(const std::string& face) override { to_.SetFontFace(face); }
  void SetFontHeight(int height) override { to_.SetFontHeight(height); }
  void SetFontStyle(vat7::FontStyle style) override { to_.SetFontStyle(style); }
  void SetFontColour(vat7::ColourValue colour) override { to_.SetFontColour(colour); }
  void Rectangle(int x1, int y1, int x2, int y2) override {
    ++drawn;
    to_.Rectangle(x1, y1, x2, y2);
  }
  void MoveTo(int x, int y) override { to_.MoveTo(x, y); }
  void LineTo(int x, int y) override {
    ++drawn;
    to_.LineTo(x, y);
  }
  void TextOut(int x, int y, const std::string& text) override {
    ++drawn;
    to_.TextOut(x, y, text);
  }
  int TextWidth(const std::string& text) override {
    ++measured;
    return to_.TextWidth(text);
  }
  int TextHeight(const std::string& text) override {
    ++measured;
    return to_.TextHeight(text);
  }

  double drawn = 0;
  double measured = 0;

 private:
  vat7::Canvas& to_;
};

// A page to paint, and what one painting of it does (counted once, before the timing).
struct PageCase {
  vat7::TemplatePages pages;
  std::string page;  // the page list's entry: " 1" or " 2"
  double drawn = 0;
  double measured = 0;
};

// What the paintings read: the declaration, the pages and the window's height.
struct PaintInput {
  vat7::LineTable table;
  PageCase shipped1, shipped2;  // version 17 of the shipped form
  PageCase dense;               // the generated page
  std::uint16_t lastRow = 0;    // the window's preview.lastRow
  std::string error;            // why the benchmarks cannot run
};

PaintInput& Input() {
  static PaintInput input;
  return input;
}

vat7::PeriodChoice Demo(const std::string& page) { return {" 2016", " 12", " 00", " 17", page}; }

void Count(PageCase& c, const PaintInput& input) {
  QImage image(vat7::kPreviewImageWidth, vat7::kPreviewImageHeight, QImage::Format_RGB32);
  QPainter painter(&image);
  vat7::QtCanvas canvas(painter);
  CountingCanvas counting(canvas);
  vat7::PreviewState preview;
  preview.lastRow = input.lastRow;
  vat7::CommandState commands;
  bool printBusy = false;
  vat7::TimeOfDayDigits digits;
  vat7::PaintPreview(counting, {c.pages, commands, input.table, preview, printBusy}, Demo(c.page), digits);
  c.drawn = counting.drawn;
  c.measured = counting.measured;
}

void Prepare(PaintInput& input, const fs::path& demoDir, const fs::path& denseDir) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || screen->geometry().height() != kScreenHeight) {
    input.error = "the offscreen platform did not take the 1920 by 1080 screen";
    return;
  }
  vat7::test::CopyDemo(demoDir);
  const int lastRow = WindowLastRow(demoDir);
  if (lastRow <= 0) {
    input.error = "the window did not finish its start-up";
    return;
  }
  input.lastRow = static_cast<std::uint16_t>(lastRow);

  vat7::MemoryStatus status;
  vat7::BuildDeclaration(demoDir, Demo(" 1"), vat7::Date{14, 12, 2016}, input.table, status.status);
  vat7::LoadTemplatePage(demoDir, "17", '1', input.shipped1.pages, status.status);
  vat7::LoadTemplatePage(demoDir, "17", '2', input.shipped2.pages, status.status);
  input.shipped1.page = " 1";
  input.shipped2.page = " 2";
  if (input.table.Count() == 0 || input.shipped1.pages.TemplateLineCount(1) == 0 ||
      input.shipped2.pages.TemplateLineCount(2) == 0) {
    input.error = "the demo declaration or the shipped pages did not load";
    return;
  }
  if (const char* dense = std::getenv("VAT7_DENSE_PAGE"); dense && fs::is_regular_file(dense)) {
    fs::copy_file(dense, denseDir / "VAT-7(17)-1.7TF");
    vat7::LoadTemplatePage(denseDir, "17", '1', input.dense.pages, status.status);
  }
  input.dense.page = " 1";
  for (PageCase* c : {&input.shipped1, &input.shipped2, &input.dense}) Count(*c, input);
}

// fresh: every painting measures its texts anew, as the first painting after the start
// does; otherwise the canvas has the widths of the painting before, as on every repaint.
void Paint(benchmark::State& state, const PageCase& c, bool fresh) {
  const PaintInput& input = Input();
  if (!input.error.empty()) {
    state.SkipWithError(input.error.c_str());
    return;
  }
  const int number = c.page == " 2" ? 2 : 1;
  if (c.pages.TemplateLineCount(number) == 0) {
    state.SkipWithError("no page: VAT7_DENSE_PAGE must name a page that bench/make_dense_page.sh wrote");
    return;
  }
  const vat7::PeriodChoice selection = Demo(c.page);
  QImage image(vat7::kPreviewImageWidth, vat7::kPreviewImageHeight, QImage::Format_RGB32);
  vat7::PreviewState preview;
  preview.lastRow = input.lastRow;
  vat7::CommandState commands;
  bool printBusy = false;
  const vat7::DrawingContext drawing{c.pages, commands, input.table, preview, printBusy};
  vat7::TimeOfDayDigits digits;
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      vat7::ForgetMeasuredText();
      state.ResumeTiming();
    }
    QPainter painter(&image);
    vat7::QtCanvas canvas(painter);
    vat7::PaintPreview(canvas, drawing, selection, digits);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["template_lines"] = c.pages.TemplateLineCount(number);
  state.counters["drawn"] = c.drawn;
  state.counters["measured"] = c.measured;
  state.counters["preview_last_row"] = input.lastRow;
}

void ShippedPage1(benchmark::State& state, bool fresh) { Paint(state, Input().shipped1, fresh); }
void ShippedPage2(benchmark::State& state, bool fresh) { Paint(state, Input().shipped2, fresh); }
void DensePage(benchmark::State& state, bool fresh) { Paint(state, Input().dense, fresh); }

// The clearing of the image alone, which every painting begins with.
void ClearOnly(benchmark::State& state) {
  QImage image(vat7::kPreviewImageWidth, vat7::kPreviewImageHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    vat7::QtCanvas canvas(painter);
    vat7::ClearPreview(canvas);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK_CAPTURE(ShippedPage1, repaint, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ShippedPage1, first, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ShippedPage2, repaint, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ShippedPage2, first, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DensePage, repaint, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DensePage, first, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClearOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Offscreen, on a screen of the size the figures are for, wherever it runs.
  const std::string platform =
      "offscreen:configfile=" + (kSource / "tests" / "app" / "offscreen-1920x1080.json").string();
  qputenv("QT_QPA_PLATFORM", QByteArray(platform.c_str()));
  benchmark::Initialize(&argc, argv);
  QApplication application(argc, argv);
  {
    vat7::test::TempDir demoDir;
    vat7::test::TempDir denseDir;
    Prepare(Input(), demoDir.path(), denseDir.path());
  }
  if (!Input().error.empty()) std::cerr << "bench_preview: " << Input().error << '\n';
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return Input().error.empty() ? 0 : 1;
}
