/*
 * Checks how a page of template commands becomes a print job: first the layout arithmetic alone,
 * then whole jobs sent through PrnKlik to a virtual printer, and last the job title and the canvas
 * that waits for its surface. In the job tests the printer and the drawing write to one recording
 * canvas, so a single trace shows the start of the document, the drawing and its end in order. The
 * status, the busy flag and the canvas belong to the fixture and carry over from one job to the
 * next within a test. A test that counts texts over several jobs therefore starts each with a new
 * canvas.
 */
#include "drawing/print.h"

#include <gtest/gtest.h>

#include "common/status.h"
#include "declaration/line_table.h"
#include "drawing/deferred_canvas.h"
#include "drawing/recording_canvas.h"
#include "drawing/virtual_printer.h"

namespace vat7 {
namespace {

// Colour values hold blue in the highest of their three bytes, so 0xFF0000 is blue, not red. White
// stands for a text that starts in no box.
constexpr ColourValue kFieldBlue = 0xFF0000, kNoBox = 0xFFFFFF;

// Every random number is 2: a missing colour digit is "E".
class TwosDigits : public RandomDigits {
 public:
  std::uint32_t Next() override { return 2; }
};

TEST(LayOutPrint, ScaleOffsetsAndPenWidthOnPrintableAreas) {
  // Two template units per millimetre on A4 at 300, 600 and 1200 dpi.
  constexpr double k300 = 5.905628063544558, k600 = 11.811256127089116, k1200 = 23.622512254178233;
  struct Case {
    const char* printer;
    int width, height, maxX;
    MarginMode mode;
    std::string page;
    double scale;
    int offsetX, offsetY, penWidth;
  };
  // Worked for A4 at 600 dpi: 370 units take 4370 pixels, so the offset across is 4792 - 4370 =
  // 422, halved to 211 when symmetric and 0 on an even page with kLeftRight. The 560 units take
  // 6614 pixels, and half of the 237 left over is 118; where they take more than the height, the
  // offset down is 0, not negative. The pen is a tenth of the scale, rounded, plus 1: 1.18 gives 2
  // and 71.4 gives 72.
  const Case cases[] = {
      {"A4 at 300 dpi", 2396, 3425, 370, MarginMode::kBothLeft, "1", k300, 211, 59, 2},
      {"A4 at 300 dpi, even page", 2396, 3425, 370, MarginMode::kLeftRight, "4", k300, 0, 59, 2},
      {"A4 at 300 dpi, symmetric", 2396, 3425, 370, MarginMode::kSymmetric, "2", k300, 105, 59, 2},
      {"3407 high", 2380, 3407, 390, MarginMode::kBothLeft, "1", k300, 77, 50, 2},
      {"A4 at 600 dpi", 4792, 6851, 370, MarginMode::kBothLeft, "1", k600, 422, 118, 2},
      {"A4 at 600 dpi, even page", 4792, 6851, 370, MarginMode::kLeftRight, "2", k600, 0, 118, 2},
      {"A4 at 600 dpi, symmetric", 4792, 6851, 370, MarginMode::kSymmetric, "1", k600, 211, 118, 2},
      {"6814 high", 4760, 6814, 390, MarginMode::kBothLeft, "1", k600, 154, 100, 2},
      {"6600 high: 560 units need 6614 pixels", 4760, 6600, 390, MarginMode::kBothLeft, "1", k600, 154, 0, 2},
      {"7048 high: the tallest that 24 fits", 4760, 7048, 390, MarginMode::kBothLeft, "1", k600, 154, 217, 2},
      {"8774 high: the lowest that 36 fits", 4760, 8774, 390, MarginMode::kBothLeft, "1", 17.71688419063367,
       -2150, 0, 3},
      {"A4 at 1200 dpi", 9584, 13702, 370, MarginMode::kBothLeft, "1", k1200, 844, 236, 3},
      {"13628 high, symmetric", 9528, 13628, 390, MarginMode::kSymmetric, "1", k1200, 157, 199, 3},
      {"2000 square", 2000, 2000, 370, MarginMode::kBothLeft, "1", 3.937085375696372, 543, 0, 1},
      // No trial fits: the 560 units take exactly the printable height.
      {"A4 at 720 dpi", 5750, 8220, 370, MarginMode::kBothLeft, "1", 14.678571428571427, 319, 0, 2},
      {"A4 at 720 dpi, even page", 5750, 8220, 370, MarginMode::kLeftRight, "2", 14.678571428571427, 0, 0, 2},
      {"A4 at 720 dpi, symmetric", 5750, 8220, 370, MarginMode::kSymmetric, "1", 14.678571428571427, 159, 0,
       2},
      {"7049 high", 4760, 7049, 390, MarginMode::kBothLeft, "1", 12.5875, -149, 0, 2},
      {"8400 high", 4760, 8400, 390, MarginMode::kBothLeft, "1", 15.0, -1090, 0, 3},
      {"8773 high", 4760, 8773, 390, MarginMode::kBothLeft, "1", 15.666071428571428, -1350, 0, 3},
      {"100 square", 100, 100, 390, MarginMode::kBothLeft, "1", 0.17857142857142855, 30, 0, 1},
      {"400000 high", 300000, 400000, 390, MarginMode::kBothLeft, "1", 714.2857142857143, 21429, 0, 72},
  };
  for (const Case& c : cases) {
    const PrintLayout layout = LayOutPrint(c.width, c.height, c.maxX, 560, c.mode, c.page);
    // The doubles are compared exactly, hence the constants with all their digits: a reordered
    // calculation that changes only the last bit fails here.
    EXPECT_EQ(layout.scale, c.scale) << c.printer;
    EXPECT_EQ(layout.offsetX, c.offsetX) << c.printer;
    EXPECT_EQ(layout.offsetY, c.offsetY) << c.printer;
    EXPECT_EQ(layout.penWidth, c.penWidth) << c.printer;
  }
}

TEST(LayOutPrint, MarginModesPlaceThePageAcross) {
  struct Case {
    MarginMode mode;
    std::string page;
    int offsetX;
  };
  // The 154 is 4760 less the 4606 pixels of 390 units. Only kLeftRight looks at the page number,
  // and an empty one counts as not even; kNone places the page as kBothLeft does.
  const Case cases[] = {
      {MarginMode::kBothLeft, "1", 154}, {MarginMode::kBothLeft, "2", 154},
      {MarginMode::kNone, "2", 154},     {MarginMode::kLeftRight, "1", 154},
      {MarginMode::kLeftRight, "2", 0},  {MarginMode::kLeftRight, "4", 0},
      {MarginMode::kLeftRight, "", 154}, {MarginMode::kLeftRight, "3", 154},
      {MarginMode::kSymmetric, "1", 77}, {MarginMode::kSymmetric, "2", 77},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayOutPrint(4760, 6814, 390, 560, c.mode, c.page).offsetX, c.offsetX)
        << static_cast<int>(c.mode) << " " << c.page;
  }
  // The content's right end meets the page's right edge, even when that puts it off the left.
  EXPECT_EQ(LayOutPrint(4000, 6814, 390, 560, MarginMode::kBothLeft, "1").offsetX, -606);
  EXPECT_EQ(LayOutPrint(4000, 6814, 390, 560, MarginMode::kSymmetric, "1").offsetX, -303);
}

TEST(LayOutPrint, AWidePageTurnsTheOrientation) {
  // Landscape needs a width strictly greater than the height; equal sides stay portrait.
  EXPECT_EQ(LayOutPrint(4760, 6814, 561, 560, MarginMode::kNone, "1").orientation, Orientation::Landscape);
  EXPECT_EQ(LayOutPrint(4760, 6814, 560, 560, MarginMode::kNone, "1").orientation, Orientation::Portrait);
}

class Print : public ::testing::Test {
 protected:
  // Prints page 1 (or the page shown) of lines on a virtual printer of the given size.
  std::vector<std::string> Run(std::vector<std::string> lines, int width = 4760, int height = 6814,
                               MarginMode margins = MarginMode::kBothLeft, const std::string& page = " 1") {
    TemplatePages pages;
    // Page values carry the leading blank of the lists, so " 2" fills the second page and any
    // other value the first.
    pages.page[page == " 2" ? 1 : 0] = std::move(lines);
    selection.page = page;
    VirtualPrinter target(width, height, canvas);
    // The wrapper records the begin and end of the document on the canvas the target draws on,
    // which puts them in the same trace as the drawing.
    RecordingPrinter printer(target, canvas);
    PrnKlik(printer, Context(pages), selection, margins, s.status, digits,
            [&] { panelWhilePending = s.panel.Text(); });
    EXPECT_FALSE(printBusy);
    EXPECT_EQ(target.Documents(), 1);
    EXPECT_FALSE(target.InDocument());
    // Kept in the fixture because the target ends with this call.
    orientation = target.GetOrientation();
    std::vector<std::string> trace;
    for (const DrawOp& op : canvas.Ops()) trace.push_back(TraceLine(op));
    return trace;
  }

  std::vector<DrawOp> Texts() const {
    std::vector<DrawOp> texts;
    for (const DrawOp& op : canvas.Ops())
      if (op.kind == DrawOp::Kind::Text) texts.push_back(op);
    return texts;
  }

  Print() {
    selection.year = " 2016";
    selection.month = " 09";
    selection.correction = " 00";
    selection.version = " 17";
  }

  // The drawing's context over this test's pieces and pages.
  DrawingContext Context(const TemplatePages& pages) { return {pages, commands, table, preview, printBusy}; }

  RecordingCanvas canvas;
  // PrnKlik returns at once when this is set. It clears the flag after its own job, also when the
  // printer throws.
  bool printBusy = false;
  PreviewState preview;
  CommandState commands;
  LineTable table;
  PeriodChoice selection;
  MemoryStatus s;
  TwosDigits digits;
  std::string panelWhilePending;
  Orientation orientation = Orientation::Portrait;
};

TEST_F(Print, OneJobTitledByThePeriodAndPageEndsWithItsReadyMessage) {
  s.status.ShowStatus("before");
  const auto trace = Run({"K 000 560 000 390 FFFFFF"});
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "begin\tVAT-7(17)-2016-09-00-1\tportrait",
                       "rect\t154\t100\t4760\t6714\t16777215\t2\t16777215",
                       "end",
                   }));
  EXPECT_EQ(panelWhilePending, "Idzie wydruk ...");
  // The pending text reaches only the panel; the history takes the ready message alone.
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"before", "VAT-7(17)-2016-09-00-1 gotowy."}));
  EXPECT_EQ(s.panel.Text(), "VAT-7(17)-2016-09-00-1 gotowy.");
}

TEST_F(Print, TheShownPageIsPrinted) {
  const auto trace = Run({"K 000 560 000 390 FFFFFF"}, 4760, 6814, MarginMode::kLeftRight, " 2");
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0], "begin\tVAT-7(17)-2016-09-00-2\tportrait");
  // On an even page kLeftRight puts the content at column 0, so its right edge is 4606 instead of
  // 4760.
  EXPECT_EQ(trace[1], "rect\t0\t100\t4606\t6714\t16777215\t2\t16777215");
}

TEST_F(Print, AnEmptyPagePrintsAnEmptyDocument) {
  EXPECT_EQ(Run({}), (std::vector<std::string>{"begin\tVAT-7(17)-2016-09-00-1\tportrait", "end"}));
  EXPECT_EQ(s.history.Entries().back(), "VAT-7(17)-2016-09-00-1 gotowy.");
}

TEST_F(Print, APageThatFitsNoTrialStillPrints) {
  const auto trace = Run({"K 000 560 000 390 FFFFFF"}, 4760, 8400);
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[1], "rect\t-1090\t0\t4760\t8400\t16777215\t3\t16777215");  // pen: nearest(1.5) + 1
}

TEST_F(Print, AWidePagePrintsInLandscapeWithTheHeightReadBefore) {
  // The content is 390 units wide but 200 high, so the page turns. The room above is still
  // reckoned for 560 units, (6814 - 6614) / 2 = 100, and the bottom is 100 + 2362 = 2462.
  const auto trace = Run({"K 000 200 000 390 FFFFFF"});
  EXPECT_EQ(trace.front(), "begin\tVAT-7(17)-2016-09-00-1\tlandscape");
  EXPECT_EQ(orientation, Orientation::Landscape);
  // The scale comes from the portrait height 6814, the offset from the portrait width.
  EXPECT_EQ(trace[1], "rect\t154\t100\t4760\t2462\t16777215\t2\t16777215");
}

TEST_F(Print, GreyBandsOfSevenLinesBesideTheLine) {
  // 6600 pixels high: the scale 11.811256127089116 with no room above, pen width 2. The
  // content ends at 20 units (236 pixels) on the page's right edge: 0 units is column 4524,
  // 10 units 4642; 100 units is row 1181, 110 units 1299, 120 units 1417.
  const auto trace = Run({"G 100 100 000 010", "G 100 110 020 020", "L 120 120 000 010"}, 4760, 6600);
  std::vector<std::string> expected = {"begin\tVAT-7(17)-2016-09-00-1\tportrait"};
  // Seven lines one pen width apart, the first a pen width below the line's own row 1181. With a
  // pen of 2 they join into a band without gaps.
  for (int y = 1183; y <= 1195; y += 2)
    expected.push_back("line\t4524\t" + std::to_string(y) + "\t4642\t" + std::to_string(y) + "\t8421504\t2");
  // An upright line gets its band to the right. This one stands on column 4760, the page's edge,
  // so the whole band falls beyond the width and is recorded all the same.
  for (int x = 4762; x <= 4774; x += 2)
    expected.push_back("line\t" + std::to_string(x) + "\t1181\t" + std::to_string(x) + "\t1299\t8421504\t2");
  // An L line is drawn once, in black and on its own row, with no band.
  expected.push_back("line\t4524\t1417\t4642\t1417\t0\t2");
  expected.push_back("end");
  EXPECT_EQ(trace, expected);
}

TEST_F(Print, TextCellsSmallerThanThreeUnitsPrintNothing) {
  // The limit is in template units, not pixels, and holds for both directions: 2 high or 2 wide is
  // dropped, 3 by 3 prints. The page-wide box only fixes the scale and the offsets.
  Run({"K 000 560 000 390 FFFFFF", "T 100 102 000 100 low", "T 100 103 000 002 narrow",
       "T 100 103 000 003 x"});
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "x");
}

TEST_F(Print, FieldValuesInBlueArialBlackAndPlainTextsInBlackArial) {
  // One line is enough to make the table filled: the reference to K11, which has no value, then
  // prints nothing, not even the text behind it. The F line further down has no effect on paper,
  // while in the preview it changes the faces.
  table.AddLine("K10", "1.234");
  Run({"K 000 560 000 390 FFFFFF", "T 100 110 000 100 .K10.", "T 120 130 000 100 .K11. empty",
       "T 140 150 000 100 plain", "t 160 170 000 100 bold", "F Tahoma Verdana", "T 180 190 000 100 after"});
  std::vector<std::tuple<std::string, std::string, ColourValue, FontStyle>> seen;
  for (const DrawOp& op : Texts())
    seen.emplace_back(op.text, op.state.fontFace, op.state.fontColour, op.state.fontStyle);
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, std::string, ColourValue, FontStyle>>{
                      {"1.234", "Arial Black CE", kFieldBlue, FontStyle::Plain},
                      {"plain", "Arial CE", 0, FontStyle::Plain},
                      {"bold", "Arial CE", 0, FontStyle::Bold},
                      {"after", "Arial CE", 0, FontStyle::Plain},
                  }));
  // The blue of a field value must not stay on the canvas for whatever is drawn next.
  EXPECT_EQ(canvas.State().fontColour, 0u);
}

TEST_F(Print, TextsGrowFromFiftyOneAndShrinkUntilStrictlyInside) {
  // Scale 11.811256127089116, offsets 154 and 100: the cell 100..110 by 0..100 is 196
  // pixels high from row 1142 and 1181 wide.
  struct Case {
    std::string cell;
    int x, y, height;
  };
  // The cell reaches a third of its height, 39 pixels, beyond both its edges: 118 + 2 * 39 = 196
  // high, from 1181 - 39 = 1142, and the offset 100 makes that row 1242. A character measures half
  // the font height, so "Ab" at 195 is 195 wide. Ten characters at 24 would be 120, over the 118
  // available, hence 23. A hundred characters at height 1 still take 50 of 35 pixels, and the
  // height stops at 1.
  const Case cases[] = {
      {"T 100 110 000 100 Ab", 154, 1242, 195},  // grows beyond 51
      {"P 100 110 000 100 Ab", 154 + 1181 - 195, 1242, 195},
      {"C 100 110 000 100 Ab", 154 + (1181 - 195) / 2, 1242, 195},
      {"T 100 110 000 010 Abcdefghij", 154, 1242 + (196 - 23) / 2, 23},  // 118 wide: 10 * 23 / 2 < 118
      {"T 100 110 000 003 " + std::string(100, 'w'), 154, 1242 + (196 - 1) / 2, 1},  // fits nowhere
  };
  for (const Case& c : cases) {
    // Operations pile up on the canvas, so without a new one the second case would find two texts.
    canvas = RecordingCanvas();
    Run({"K 000 560 000 390 FFFFFF", c.cell});
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u) << c.cell;
    EXPECT_EQ(texts[0].x1, c.x) << c.cell;
    EXPECT_EQ(texts[0].y1, c.y) << c.cell;
    EXPECT_EQ(texts[0].state.fontHeight, c.height) << c.cell;
  }
}

TEST_F(Print, TextBackgroundsComeFromTheBoxesInDeviceCoordinates) {
  Run({"K 000 560 000 390 FFFFFF", "K 100 200 000 100 0000AA", "K 150 200 050 100 0000BB",
       "T 110 120 010 040 a", "T 160 170 060 090 b", "T 110 120 100 130 c", "K 300 400 000 100 AB",
       "T 310 320 010 040 d"});
  std::vector<ColourValue> backgrounds;
  for (const DrawOp& op : Texts()) backgrounds.push_back(op.state.brushColour);
  // The later of two boxes holding the start wins, so b takes BB. The text c starts on the right
  // edge of the first box, which is outside it; the page-wide box is white too, so its colour
  // equals kNoBox. The short colour AB is filled up with "E" by the fixed digits.
  EXPECT_EQ(backgrounds, (std::vector<ColourValue>{0xAA, 0xBB, kNoBox, 0xABEEEE}));
}

TEST_F(Print, NothingHappensWhileAJobRuns) {
  printBusy = true;
  TemplatePages pages;
  pages.page[0] = {"K 000 560 000 390 FFFFFF"};
  VirtualPrinter target(4760, 6814, canvas);
  PrnKlik(target, Context(pages), selection, MarginMode::kBothLeft, s.status, digits);
  // The flag belongs to the running job, so a call that is turned away must leave it set.
  EXPECT_TRUE(printBusy);
  EXPECT_EQ(target.Documents(), 0);
  EXPECT_TRUE(canvas.Ops().empty());
  EXPECT_TRUE(s.history.Entries().empty());
  EXPECT_EQ(s.panel.Text(), "");
}

// A printer that fails where it is told to.
class FailingPrinter : public VirtualPrinter {
 public:
  FailingPrinter(Canvas& canvas, bool failBegin)
      : VirtualPrinter(4760, 6814, canvas), failBegin_(failBegin) {}
  void BeginDoc() override {
    // Thrown before the base class opens the document, so there is nothing to abort.
    if (failBegin_) throw PrintError("no printer");
    VirtualPrinter::BeginDoc();
  }
  // The base class is not called, so the document stays open until AbortDoc closes it.
  void EndDoc() override { throw PrintError("not sent"); }
  void AbortDoc() override {
    ++aborted;
    VirtualPrinter::AbortDoc();
  }
  int aborted = 0;

 private:
  bool failBegin_;
};

TEST_F(Print, AFailingPrinterEndsTheJobAndAllowsTheNext) {
  TemplatePages pages;
  pages.page[0] = {"K 000 560 000 390 FFFFFF"};
  // Both rounds share the fixture's busy flag: the second reaches the printer only if the first
  // cleared it.
  for (const bool failBegin : {true, false}) {
    FailingPrinter printer(canvas, failBegin);
    EXPECT_THROW(PrnKlik(printer, Context(pages), selection, MarginMode::kBothLeft, s.status, digits),
                 PrintError);
    EXPECT_FALSE(printBusy);
    EXPECT_FALSE(printer.InDocument());
    // Only a document that was begun is aborted, and only once. The pending text stays on the
    // panel because no ready message follows a failure.
    EXPECT_EQ(printer.aborted, failBegin ? 0 : 1);
    EXPECT_EQ(s.panel.Text(), "Idzie wydruk ...");
    EXPECT_TRUE(s.history.Entries().empty());
  }
}

TEST(JobTitle, FromTheListsValues) {
  PeriodChoice selection{" 2016", " 09", " 00", " 17", " 2"};
  // The leading blanks of the list values are dropped. Empty values keep their dashes, so the
  // title of an empty choice still has all four.
  EXPECT_EQ(JobTitle(selection), "VAT-7(17)-2016-09-00-2");
  EXPECT_EQ(JobTitle(PeriodChoice{}), "VAT-7()----");
}

TEST(DeferredCanvas, SettingsMadeBeforeTheSurfaceHoldOnIt) {
  DeferredCanvas deferred;
  deferred.SetPenWidth(3);
  deferred.SetFontFace("Small Fonts");
  deferred.SetFontColour(255);
  deferred.Rectangle(0, 0, 1, 1);  // no surface: nothing
  RecordingCanvas surface;
  // Attaching carries the stored settings over to the surface, but not the rectangle drawn
  // earlier: drawing without a surface is dropped, not queued. The height 10 and the white
  // background in the trace are defaults.
  deferred.Attach(&surface);
  deferred.TextOut(1, 2, "x");
  ASSERT_EQ(surface.Ops().size(), 1u);
  EXPECT_EQ(TraceLine(surface.Ops()[0]), "text\t1\t2\tSmall Fonts\t10\tplain\t255\t16777215\tx");
  EXPECT_EQ(surface.State().penWidth, 3);
  // A null surface detaches the canvas; the line that follows goes nowhere and the old surface
  // keeps its one operation.
  deferred.Attach(nullptr);
  deferred.LineTo(5, 5);
  EXPECT_EQ(surface.Ops().size(), 1u);
}

}  // namespace
}  // namespace vat7
