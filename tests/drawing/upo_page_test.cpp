#include "drawing/upo_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "common/cp1250.h"
#include "drawing/recording_canvas.h"
#include "drawing/virtual_printer.h"
#include "upo_sample.h"

namespace vat7 {
namespace {

UpoPageText Sample() {
  return test::SampleUpoPage("Żółć & Syn Spółka z ograniczoną odpowiedzialnością, Łódź");
}

std::vector<DrawOp> Draw(int width, int height, const UpoPageText& text) {
  RecordingCanvas canvas;  // fixed metrics
  DrawUpoPage(canvas, width, height, text);
  return canvas.Ops();
}

// The page at 100 % and 150 % of a 600 dpi A4 printable area: the same operations in the
// same order, every coordinate, pen width and font height at the same place relative to
// the page (within 0.2 % of its width, under half a millimetre), so that the page keeps
// its proportions at any scale.
TEST(UpoPage, KeepsItsProportionsAtEveryScale) {
  const UpoPageText text = Sample();
  const std::vector<DrawOp> small = Draw(4792, 6851, text);
  const std::vector<DrawOp> large = Draw(4792 * 3 / 2, 6851 * 3 / 2, text);
  ASSERT_EQ(small.size(), large.size());
  const auto near = [](int a, int b) { return std::abs(a / 4792.0 - b / (4792 * 1.5)) <= 0.002; };
  for (std::size_t i = 0; i < small.size(); ++i) {
    SCOPED_TRACE(TraceLine(small[i]) + " / " + TraceLine(large[i]));
    ASSERT_EQ(small[i].kind, large[i].kind);
    EXPECT_EQ(small[i].text, large[i].text);
    EXPECT_TRUE(near(small[i].x1, large[i].x1));
    EXPECT_TRUE(near(small[i].y1, large[i].y1));
    EXPECT_TRUE(near(small[i].x2, large[i].x2));
    EXPECT_TRUE(near(small[i].y2, large[i].y2));
    EXPECT_TRUE(near(small[i].state.fontHeight, large[i].state.fontHeight));
    EXPECT_TRUE(near(small[i].state.penWidth, large[i].state.penWidth));
  }
}

// Every text stays inside the page and inside its column (fixed metrics: characters ×
// height / 2), the long values wrapped rather than cut off, whatever the area's shape.
TEST(UpoPage, EveryTextStaysInsideTheAreaAndItsColumn) {
  const struct { int width, height; } areas[] = {{4792, 6851}, {600, 858}, {6851, 4792}, {300, 3000}};
  const UpoPageText text = Sample();
  for (const auto& area : areas) {
    SCOPED_TRACE(std::to_string(area.width) + "x" + std::to_string(area.height));
    std::string shown;
    int tableRight = 0;
    for (const DrawOp& op : Draw(area.width, area.height, text))
      if (op.kind == DrawOp::Kind::Rect) tableRight = std::max(tableRight, op.x2);
    for (const DrawOp& op : Draw(area.width, area.height, text)) {
      if (op.kind != DrawOp::Kind::Text) continue;
      const int right = op.x1 + FixedTextWidth(op.text, op.state.fontHeight);
      EXPECT_GE(op.x1, 0) << op.text;
      EXPECT_LE(right, std::min(area.width, tableRight)) << op.text;
      EXPECT_LE(op.y1 + op.state.fontHeight, area.height) << op.text;
      shown += op.text + " ";
    }
    // Nothing lost by the wrapping: every word of the long values is drawn.
    for (const std::string& word :
         {std::string("3412/schemat.xsd"), std::string("[E84A8167250133E1B262D9EAC1FC8101]"),
          Cp("odpowiedzialnością,"), Cp("Łódź")})
      EXPECT_NE(shown.find(word), std::string::npos) << word;
  }
}

// A word wider than its column (a reference number without blanks) is cut between
// characters over several lines, and the pieces put together are the word.
TEST(UpoPage, AWordWiderThanItsColumnIsCutNotLost) {
  UpoPageText text = Sample();
  text.refId = std::string(150, 'A') + "Z";
  std::string joined;
  int lines = 0;
  for (const DrawOp& op : Draw(1000, 1430, text))
    if (op.kind == DrawOp::Kind::Text && op.text.find_first_not_of("AZ") == std::string::npos) {
      joined += op.text;
      ++lines;
    }
  EXPECT_EQ(joined, text.refId);
  EXPECT_GT(lines, 1);
}

// Several receipts are one job of as many pages, portrait, under the title given.
TEST(UpoPage, ManyReceiptsPrintAsOneJobOfAsManyPages) {
  RecordingCanvas canvas;
  VirtualPrinter printer(4792, 6851, canvas);
  printer.SetOrientation(Orientation::Landscape);
  RecordingCanvas recording(&canvas);
  RecordingPrinter recorded(printer, recording);
  PrintUpoPages(recorded, {Sample(), Sample(), Sample()}, "UPO-2016-12");
  EXPECT_EQ(printer.Documents(), 1);
  EXPECT_EQ(printer.Pages(), 3);
  EXPECT_EQ(printer.GetOrientation(), Orientation::Portrait);
  std::vector<std::string> frame;
  int titles = 0;
  for (const DrawOp& op : recording.Ops()) {
    if (op.kind == DrawOp::Kind::Begin || op.kind == DrawOp::Kind::Page || op.kind == DrawOp::Kind::End)
      frame.push_back(TraceLine(op));
    titles += op.kind == DrawOp::Kind::Text && op.text == UpoPageTitle();
  }
  EXPECT_EQ(frame, (std::vector<std::string>{"begin\tUPO-2016-12\tportrait", "page", "page", "end"}));
  EXPECT_EQ(titles, 3);
}

}  // namespace
}  // namespace vat7
