#include "drawing/preview.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/cp1250.h"
#include "declaration/line_table.h"
#include "drawing/recording_canvas.h"

namespace vat7 {
namespace {

constexpr ColourValue kNoBox = 0xFFFFFF;  // white: a text's background outside every box

// Every random number is 1: a missing colour digit is "D".
class OnesDigits : public RandomDigits {
 public:
  std::uint32_t Next() override { return 1; }
};

// Paints page 1 (or the page named) of the given lines with fixed metrics and gives the
// operations after the clearing rectangle.
class Preview : public ::testing::Test {
 protected:
  std::vector<DrawOp> Paint(std::vector<std::string> page1, int lastRow, std::string pageShown = " 1",
                            std::vector<std::string> page2 = {}) {
    TemplatePages pages;
    pages.page[0] = std::move(page1);
    pages.page[1] = std::move(page2);
    PeriodChoice selection;
    selection.page = pageShown;
    state.lastRow = static_cast<std::uint16_t>(lastRow);
    RecordingCanvas canvas;
    PaintPreview(canvas, Context(pages), selection, digits);
    EXPECT_FALSE(state.paintBusy);
    std::vector<DrawOp> ops = canvas.Ops();
    if (!ops.empty()) {
      EXPECT_EQ(TraceLine(ops.front()), "rect\t0\t0\t1950\t2800\t15792895\t1\t15792895");
      ops.erase(ops.begin());
    }
    return ops;
  }

  static std::vector<std::string> Lines(const std::vector<DrawOp>& ops) {
    std::vector<std::string> lines;
    for (const DrawOp& op : ops) lines.push_back(TraceLine(op));
    return lines;
  }

  static const DrawOp& OnlyText(const std::vector<DrawOp>& ops) {
    const DrawOp* found = nullptr;
    for (const DrawOp& op : ops) {
      if (op.kind != DrawOp::Kind::Text) continue;
      EXPECT_EQ(found, nullptr) << "more than one text";
      found = &op;
    }
    EXPECT_NE(found, nullptr);
    static const DrawOp none{};
    return found ? *found : none;
  }

  // The drawing's context over this test's pieces and pages.
  DrawingContext Context(const TemplatePages& pages) { return {pages, commands, table, state, printBusy}; }

  PreviewState state;
  CommandState commands;
  LineTable table;
  bool printBusy = false;
  OnesDigits digits;
};

TEST_F(Preview, ScaleMapsFiveHundredSixtyUnitsOntoThePanelHeightWithHalvesToEven) {
  struct Case {
    int lastRow;
    int v;
    int row;
  };
  const Case cases[] = {
      {700, 200, 250}, {560, 200, 200}, {999, 560, 999}, {280, 1, 0},  // 0.5
      {280, 3, 2},                                                     // 1.5
      {280, 5, 2},                                                     // 2.5
      {280, 7, 4},                                                     // 3.5
      {0, 300, 0},
  };
  for (const Case& c : cases) {
    const auto ops = Paint({"L 0 0 0 0", "L 0 " + std::to_string(c.v) + " 0 0"}, c.lastRow);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[1].y2, c.row) << c.lastRow << " " << c.v;
    EXPECT_EQ(ops[1].x2, 0);
  }
}

TEST_F(Preview, TheTopmostAndLeftmostContentLandsOnTheImageEdges) {
  const auto ops = Paint({"K 150 160 60 70 FFFFFF", "K 100 120 200 300 C0C0C0", "L 400 400 30 90"}, 560);
  EXPECT_EQ(Lines(ops), (std::vector<std::string>{
                            "rect\t30\t50\t41\t61\t16777215\t1\t16777215",
                            "rect\t170\t0\t271\t21\t12632256\t1\t12632256",
                            "line\t0\t300\t60\t300\t16755285\t1",
                        }));
}

TEST_F(Preview, ATextCellReachesAThirdOfItsHeightAboveItself) {
  // The cell 100 to 130 lowers the top bound to 90, so the line at 190 lands on row 100.
  const auto ops = Paint({"T 100 130 0 200 Razem", "G 190 190 0 10"}, 560);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(TraceLine(ops[1]), "line\t0\t100\t10\t100\t0\t1");
}

TEST_F(Preview, BoxesCoverBothEdgesAndLinesHaveTheirColours) {
  const auto ops = Paint(
      {"L 0 0 0 0", "K 20 50 10 40 FFE0C0", "L 60 60 5 25", "G 70 80 5 5", "k 1 2 3 4 FF", "K 0 0 0 0 80"},
      560);
  EXPECT_EQ(Lines(ops), (std::vector<std::string>{
                            "rect\t10\t20\t41\t51\t16769216\t1\t16769216",
                            "rect\t0\t0\t1\t1\t8445405\t1\t8445405",  // 0x80DDDD: the digits given
                            "line\t0\t0\t0\t0\t16755285\t1",
                            "line\t5\t60\t25\t60\t16755285\t1",
                            "line\t5\t70\t5\t80\t0\t1",
                        }));
}

TEST_F(Preview, CellArithmeticAlignmentAndTheLargestHeight) {
  // Scale 1, bounds 0: the cell 100..130 becomes rows 90..140 (50 high), columns 10..110.
  // "Razem" fits at every height up to 39, five characters of 39 are 97 wide.
  struct Case {
    char letter;
    std::string trace;
  };
  const Case cases[] = {
      {'C', "text\t11\t95\tArial CE\t39\tplain\t0\t16777215\tRazem"},
      {'P', "text\t13\t95\tArial CE\t39\tplain\t0\t16777215\tRazem"},
      {'T', "text\t10\t95\tArial CE\t39\tplain\t0\t16777215\tRazem"},
      {'c', "text\t11\t95\tArial CE\t39\tbold\t0\t16777215\tRazem"},
      {'p', "text\t13\t95\tArial CE\t39\tbold\t0\t16777215\tRazem"},
      {'t', "text\t10\t95\tArial CE\t39\tbold\t0\t16777215\tRazem"},
  };
  for (const Case& c : cases) {
    const auto ops = Paint({"L 0 0 0 0", std::string(1, c.letter) + " 100 130 10 110 Razem"}, 560);
    EXPECT_EQ(TraceLine(OnlyText(ops)), c.trace) << c.letter;
  }
}

TEST_F(Preview, FontHeightFitting) {
  struct Case {
    std::string cell;
    int x, y;
    std::string face;
    int height;
  };
  const Case cases[] = {
      // 17 rows high, 30 wide: ten characters fit at 6 (30 wide) but not at 7.
      {"T 100 110 0 30 Abcdefghij", 0, 102, "Arial CE", 6},
      // Fits at 21 and grows until the height no longer fits: 25 rows at scale 1.
      {"T 100 115 0 300 Ab", 0, 95, "Arial CE", 25},
      // Too long even at height 2: "Small Fonts", and height 1 when nothing fits.
      {"T 100 110 0 1 Abcdefghij", 0, 105, "Small Fonts", 1},
      // A cell of no height.
      {"T 100 100 0 100 Abc", 0, 100, "Small Fonts", 1},
      // Height 1 is never taken in the cell's own face, even where the text would fit.
      {"T 100 110 0 5 Abcdefghij", 0, 105, "Small Fonts", 1},
  };
  for (const Case& c : cases) {
    const auto ops = Paint({"L 0 0 0 0", c.cell}, 560);
    const DrawOp& text = OnlyText(ops);
    EXPECT_EQ(text.x1, c.x) << c.cell;
    EXPECT_EQ(text.y1, c.y) << c.cell;
    EXPECT_EQ(text.state.fontFace, c.face) << c.cell;
    EXPECT_EQ(text.state.fontHeight, c.height) << c.cell;
  }
}

// Text in "Small Fonts" measures a quarter as wide as in any other face.
class NarrowSmallFonts : public RecordingCanvas {
 public:
  int TextWidth(const std::string& text) override {
    const int w = static_cast<int>(text.size()) * State().fontHeight;
    return State().fontFace == "Small Fonts" ? w / 4 : w;
  }
};

TEST_F(Preview, ATextThatFitsOnlyInSmallFontsTakesItsFirstFittingHeightFromNineteenDown) {
  TemplatePages pages;
  pages.page[0] = {"L 0 0 0 0", "T 100 130 0 15 Abcdefghij"};
  state.lastRow = 560;
  NarrowSmallFonts canvas;
  PaintPreview(canvas, Context(pages), PeriodChoice{}, digits);
  const DrawOp& text = OnlyText(canvas.Ops());
  // The cell is 15 wide. Arial: 10 * s <= 15 only at s = 1, which switches faces; Small
  // Fonts: 10 * s / 4 <= 15 first at s = 6 counting down from 19.
  EXPECT_EQ(text.state.fontFace, "Small Fonts");
  EXPECT_EQ(text.state.fontHeight, 6);
}

TEST_F(Preview, TextBackgroundComesFromTheLastBoxHoldingItsStart) {
  // Boxes in pixels (scale 1, bounds 0): A covers columns 0..100 and rows 0..100 (its
  // right and bottom edges 100), B columns 50..100, rows 50..100.
  const std::vector<std::string> boxes = {"L 0 0 0 0", "K 0 100 0 100 0000AA", "K 50 100 50 100 0000BB"};
  struct Case {
    std::string cell;  // T cells 30 units high start 10 rows above their top
    ColourValue brush;
  };
  const Case cases[] = {
      {"T 20 50 10 40 x", 0xAA},      // inside A only
      {"T 70 100 60 90 x", 0xBB},     // inside both: B was drawn later
      {"T 20 50 100 130 x", kNoBox},  // on A's right edge
      {"T 110 140 10 40 x", kNoBox},  // on A's bottom edge (row 100)
      {"T 20 50 49 99 x", 0xAA},      // left of B
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = boxes;
    lines.push_back(c.cell);
    const auto ops = Paint(lines, 560);
    EXPECT_EQ(OnlyText(ops).state.brushColour, c.brush) << c.cell;
  }
}

TEST_F(Preview, BoxesBeyondTheFiftiethAreDrawnButGiveNoBackground) {
  std::vector<std::string> lines = {"L 0 0 0 0"};
  for (int i = 0; i < 51; ++i) {
    const std::string x = std::to_string(i * 10);
    lines.push_back("K 0 100 " + x + " " + std::to_string(i * 10 + 9) + " 0000" + (i < 50 ? "AA" : "BB"));
  }
  lines.push_back("T 20 50 500 505 x");  // starts in the 51st box
  lines.push_back("T 20 50 490 495 y");  // starts in the 50th box
  const auto ops = Paint(lines, 560);
  int rects = 0;
  std::vector<ColourValue> backgrounds;
  for (const DrawOp& op : ops) {
    if (op.kind == DrawOp::Kind::Rect) ++rects;
    if (op.kind == DrawOp::Kind::Text) backgrounds.push_back(op.state.brushColour);
  }
  EXPECT_EQ(rects, 51);
  EXPECT_EQ(backgrounds, (std::vector<ColourValue>{kNoBox, 0xAA}));
}

TEST_F(Preview, FieldReferencesUseTheFieldFaceAndFontLinesApplyWhereTheyAre) {
  table.Append("  K10 = 1.234");
  const auto ops = Paint(
      {
          "T 10 20 0 100 above",  // before the page's first "F" line: the faces of its last one
          "F Tahoma Verdana",
          "T 30 40 0 100 .K10.",
          "F Courier Georgia",
          "T 50 60 0 100 .K11. empty",
          "T 70 80 0 100 plain",
      },
      560);
  std::vector<std::pair<std::string, std::string>> texts;
  for (const DrawOp& op : ops) texts.emplace_back(op.state.fontFace, op.text);
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{
                       {"Courier", "above"}, {"Verdana", "1.234"}, {"Courier", "plain"}}));
  EXPECT_EQ(commands.normalFont, "Courier");
  // The next painting starts from the defaults again.
  const auto again = Paint({"T 10 20 0 100 text", "T 30 40 0 100 .K10."}, 560);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].state.fontFace, "Arial CE");
  EXPECT_EQ(again[1].state.fontFace, "Arial Black CE");
}

TEST_F(Preview, EmptyTableShowsTheTextBehindTheReference) {
  const auto ops = Paint({"T 10 20 0 100 .K10. 0,00", "T 30 40 0 100 .K11."}, 560);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].text, "0,00");
  EXPECT_EQ(ops[0].state.fontFace, "Arial Black CE");
}

TEST_F(Preview, TheShownPageIsDrawn) {
  const std::vector<std::string> one = {"L 0 0 0 1 one"};
  const std::vector<std::string> two = {"L 0 0 0 2 two"};
  const std::pair<std::string, int> cases[] = {{" 2", 2}, {" 1", 1}, {"", 1}, {" 3", 1}, {" 22", 1}};
  for (const auto& [shown, x] : cases) {
    const auto ops = Paint(one, 560, shown, two);
    ASSERT_EQ(ops.size(), 1u) << shown;
    EXPECT_EQ(ops[0].x2, x) << shown;
  }
}

TEST_F(Preview, NothingIsDrawnWhileAPaintingRuns) {
  TemplatePages pages;
  pages.page[0] = {"L 0 0 0 100 line"};
  state.paintBusy = true;
  state.lastRow = 560;
  RecordingCanvas canvas;
  PaintPreview(canvas, Context(pages), PeriodChoice{}, digits);
  EXPECT_TRUE(canvas.Ops().empty());
  EXPECT_TRUE(state.paintBusy);
}

// A canvas whose text output fails.
class FailingTextCanvas : public RecordingCanvas {
 public:
  void TextOut(int, int, const std::string&) override { throw std::runtime_error("no text"); }
};

TEST_F(Preview, AFailedPaintingLeavesThePreviewFreeForTheNext) {
  TemplatePages pages;
  pages.page[0] = {"T 10 20 0 100 text"};
  state.lastRow = 560;
  FailingTextCanvas failing;
  EXPECT_THROW(PaintPreview(failing, Context(pages), PeriodChoice{}, digits), std::runtime_error);
  EXPECT_FALSE(state.paintBusy);
  EXPECT_EQ(Paint({"T 10 20 0 100 text"}, 560).size(), 1u);
}

TEST_F(Preview, AnEmptyPageShowsOnlyTheBackground) { EXPECT_TRUE(Paint({}, 560).empty()); }

TEST_F(Preview, BoundsKeepTheirLowSixteenBits) {
  // The cell's reach above itself, -32768 - 256, is below the line's 0; kept in 16 bits it
  // becomes 32512, and everything is drawn relative to that.
  const auto ops = Paint({"L 0 0 0 0", "T -32768 -32000 0 10 x"}, 560);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().kind, DrawOp::Kind::Line);
  EXPECT_EQ(ops.back().y1, -32512);
}

TEST(ClearPreview, FillsTheImageWithTheBackground) {
  RecordingCanvas canvas;
  canvas.SetPenWidth(5);
  ClearPreview(canvas);
  ASSERT_EQ(canvas.Ops().size(), 1u);
  EXPECT_EQ(TraceLine(canvas.Ops()[0]), "rect\t0\t0\t1950\t2800\t15792895\t1\t15792895");
  EXPECT_EQ(canvas.State().penWidth, 1);
}

}  // namespace
}  // namespace vat7
