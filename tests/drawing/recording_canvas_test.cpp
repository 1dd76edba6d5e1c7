/*
 * Checks the list of operations that RecordingCanvas keeps, the text trace written from it, and
 * its two ways of measuring text. Setters and MoveTo add no operation; the values they set show up
 * in the items drawn after them. Given a target, the canvas also passes its calls on, and the
 * target measures the text unless fixed metrics are asked for.
 */
#include "drawing/recording_canvas.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/cp1250.h"

namespace vat7 {
namespace {

TEST(RecordingCanvas, EachLineCarriesTheStateInForce) {
  RecordingCanvas canvas;
  canvas.Rectangle(1, 2, 3, 4);  // the state every canvas starts with
  canvas.SetPenColour(255);
  canvas.SetPenWidth(3);
  canvas.SetBrushColour(16769216);
  canvas.MoveTo(10, 20);
  canvas.LineTo(30, 40);
  canvas.LineTo(-5, 0);  // from the end of the last line
  canvas.SetFontFace(Cp("Arial Black CE"));
  canvas.SetFontHeight(39);
  canvas.SetFontStyle(FontStyle::Bold);
  canvas.SetFontColour(16711680);
  // The CP1250 text is written to the trace as UTF-8. Its tab is not escaped, so a reader must
  // take the text, the last field, as the whole rest of the line.
  canvas.TextOut(7, 8, Cp("Żółć\tx"));
  canvas.Record({DrawOp::Kind::Begin, 0, 0, 0, 0, {}, "VAT-7(17)-2016-09-00-1", true});
  canvas.Record({DrawOp::Kind::End, 0, 0, 0, 0, {}, {}, false});
  std::ostringstream out;
  canvas.WriteTrace(out);
  EXPECT_EQ(out.str(),
            "rect\t1\t2\t3\t4\t0\t1\t16777215\n"
            "line\t10\t20\t30\t40\t255\t3\n"
            "line\t30\t40\t-5\t0\t255\t3\n"
            "text\t7\t8\tArial Black CE\t39\tbold\t16711680\t16769216\t\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87\tx\n"
            "begin\tVAT-7(17)-2016-09-00-1\tlandscape\n"
            "end\n");
}

TEST(RecordingCanvas, FixedMetricsHalfTheHeightPerCharacter) {
  RecordingCanvas canvas;
  // The product is halved, not the height: 21 x 5 / 2 gives 52, where 21 / 2 x 5 would give 50.
  // Two Polish letters count as two characters, hence 7 x 2 / 2 = 7.
  const std::tuple<int, std::string, int> cases[] = {
      {20, "Razem", 50}, {21, "Razem", 52}, {1, "abc", 1}, {39, "", 0}, {7, Cp("ąę"), 7},
  };
  for (const auto& [height, text, width] : cases) {
    canvas.SetFontHeight(height);
    canvas.SetFontFace(height % 2 ? "Small Fonts" : "Arial CE");
    EXPECT_EQ(canvas.TextHeight(text), height);
    EXPECT_EQ(canvas.TextWidth(text), width) << text;
  }
}

// Measures every text as 3 by 11 and counts what reaches it.
class Measured : public RecordingCanvas {
 public:
  int TextWidth(const std::string&) override { return 3; }
  int TextHeight(const std::string&) override { return 11; }
};

TEST(RecordingCanvas, ForwardsEverythingAndMeasuresWithTheTargetUnlessFixed) {
  Measured target;
  RecordingCanvas forwarding(&target, false);
  forwarding.SetPenColour(5);
  forwarding.SetFontHeight(30);
  forwarding.Rectangle(0, 0, 2, 2);
  forwarding.MoveTo(1, 1);
  forwarding.LineTo(2, 2);
  forwarding.TextOut(0, 0, "abc");
  EXPECT_EQ(forwarding.TextWidth("abc"), 3);
  EXPECT_EQ(forwarding.TextHeight("abc"), 11);
  // One rectangle, one line and one text.
  ASSERT_EQ(target.Ops().size(), 3u);
  std::ostringstream a, b;
  forwarding.WriteTrace(a);
  target.WriteTrace(b);
  // Equal traces show that the settings were forwarded too, since pen colour 5 and height 30 are
  // part of the lines.
  EXPECT_EQ(a.str(), b.str());

  RecordingCanvas fixed(&target, true);
  fixed.SetFontHeight(30);
  // 30 x 3 / 2, not the target's 3.
  EXPECT_EQ(fixed.TextWidth("abc"), 45);
  EXPECT_EQ(fixed.TextHeight("abc"), 30);
}

}  // namespace
}  // namespace vat7
