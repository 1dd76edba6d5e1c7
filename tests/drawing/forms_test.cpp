// The form templates that ship in forms/: what the drawing needs of them, checked on the
// files themselves.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/cp1250.h"
#include "drawing/command_walk.h"
#include "drawing/recording_canvas.h"
#include "fixture.h"
#include "forms_support.h"
#include "test_paths.h"

namespace vat7 {
namespace {

// Splits on CR LF alone, so a lone LF stays inside a line. Bytes after the last CR LF are not
// returned: they fail the expectation instead. An empty file gives no lines and no failure here,
// which is why the caller asserts that there are some.
std::vector<std::string> FileLines(const std::string& name) {
  const std::string bytes = test::ReadBytes(std::filesystem::path(test::kSourceDir) / "forms" / name);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  EXPECT_EQ(start, bytes.size()) << name << " does not end with CR LF";
  return lines;
}

// The parameter is the variant as it stands in the file names: "17" and page 2 give
// VAT-7(17)-2.7TF.
class Forms : public ::testing::TestWithParam<std::string> {};

TEST_P(Forms, EveryLineIsACommandAndNoneIsDropped) {
  const TemplatePages pages = LoadForm(GetParam());
  for (const int page : {1, 2}) {
    const auto lines = FileLines("VAT-7(" + GetParam() + ")-" + std::to_string(page) + ".7TF");
    ASSERT_FALSE(lines.empty());
    // Whole vectors are compared, so a line the loader skips, changes or moves fails, not just a
    // differing count.
    EXPECT_EQ(pages.Lines(page), lines);
  }
}

TEST_P(Forms, CellsLieOnThePageAndAreLargeEnoughToPrint) {
  const TemplatePages pages = LoadForm(GetParam());
  for (const int page : {1, 2}) {
    std::vector<TemplateCommand> boxes;
    std::vector<TemplateCommand> texts;
    CommandState state;
    WalkPage(pages.Lines(page), state, [&](const TemplateCommand& c) {
      EXPECT_TRUE(IsTextLetter(c.letter) || c.letter == 'K' || c.letter == 'L' || c.letter == 'G')
          << "letter " << c.letter;
      EXPECT_GE(c.left, 0);
      EXPECT_LE(c.right, 370);
      EXPECT_GE(c.top, 0);
      EXPECT_LE(c.bottom, 558);
      if (c.letter == 'K') {
        // The count runs over the whole of commandLine, so six is right only because the four
        // coordinates are gone from it when the callback runs; their digits would count too.
        // Lowercase digits are not accepted.
        boxes.push_back(c);
        // Six digits each: no colour is left to chance.
        EXPECT_EQ(std::count_if(state.commandLine.begin(), state.commandLine.end(),
                                [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }),
                  6)
            << state.commandLine;
      }
      if (IsTextLetter(c.letter)) {
        texts.push_back(c);
        EXPECT_GE(c.bottom - c.top, 3) << state.commandLine;
        EXPECT_GE(c.right - c.left, 3) << state.commandLine;
      }
    });
    // A text takes its background from the boxes the drawing keeps, the first fifty.
    for (std::size_t b = 50; b < boxes.size(); ++b) {
      for (const TemplateCommand& t : texts) {
        // Only the cell's top left corner decides, and the box is half open: with a box over
        // columns 0 to 100, a text starting at 100 is outside.
        const bool inside = boxes[b].left <= t.left && t.left < boxes[b].right && boxes[b].top <= t.top &&
                            t.top < boxes[b].bottom;
        EXPECT_FALSE(inside) << "a text starts in box " << b + 1 << " of page " << page;
      }
    }
  }
}

TEST_P(Forms, EveryFieldOfTheVariantHasItsCell) {
  const TemplatePages pages = LoadForm(GetParam());
  std::set<std::string> keys = References(pages.Lines(1));
  for (const std::string& k : References(pages.Lines(2))) {
    // Checked before the insertion, because the set would swallow a key that stands on both pages.
    EXPECT_EQ(keys.count(k), 0u) << k << " on both pages";
    keys.insert(k);
  }
  std::set<std::string> expected = {"NIP", "Mie", "Rok", "KUS", Cp("złd"), "kor", "pno", "osf", "NIU", "K8",
                                    "K9",  "oZT", "oZN", "oPT", "oPN",     "oST", "oSN", "oTe", "oDa"};
  // Variant 17 has K10 to K61, 52 keys, and the other K10 to K59, 50 keys, each beside the 19
  // fixed ones above.
  const int lastAmount = GetParam() == "17" ? 61 : 59;
  for (int n = 10; n <= lastAmount; ++n) expected.insert("K" + std::to_string(n));
  EXPECT_EQ(keys, expected);
}

TEST_P(Forms, EveryValueIsWrittenInItsCell) {
  const TemplatePages pages = LoadForm(GetParam());
  const FormValues values = FullValues(pages);
  for (const int page : {1, 2}) {
    RecordingCanvas canvas;
    PaintPage(canvas, pages, values.table, page);
    for (const std::string& key : References(pages.Lines(page))) {
      const auto& ops = canvas.Ops();
      // A value counts as written when a text in the field face equals it exactly. Position is not
      // compared, so two keys are told apart only where their values differ.
      const auto op = std::find_if(ops.begin(), ops.end(), [&](const DrawOp& o) {
        return o.kind == DrawOp::Kind::Text && o.state.fontFace == "Arial Black CE" &&
               o.text == values.byKey.at(key);
      });
      EXPECT_NE(op, ops.end()) << key;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, Forms, ::testing::Values("16", "17"));

}  // namespace
}  // namespace vat7
