// The shipped forms drawn with the faces of the screen: at a preview height of 1000
// pixels every caption and every value must stay legible.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "drawing/preview.h"
#include "drawing/qt/qt_canvas.h"
#include "drawing/recording_canvas.h"
#include "forms_support.h"

namespace vat7 {
namespace {

class FormsLegible : public ::testing::TestWithParam<std::string> {};

TEST_P(FormsLegible, AtAThousandPixelsNoTextIsSmallerThanElevenPixels) {
  const TemplatePages pages = LoadForm(GetParam());
  const FormValues values = FullValues(pages);
  for (const int page : {1, 2}) {
    QImage image(kPreviewImageWidth, kPreviewImageHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QtCanvas screen(painter);
    RecordingCanvas canvas(&screen, false);
    PaintPage(canvas, pages, values.table, page);
    int texts = 0;
    for (const DrawOp& op : canvas.Ops()) {
      if (op.kind != DrawOp::Kind::Text) continue;
      ++texts;
      const bool mark = op.text == "X";  // a mark in its small square
      EXPECT_GE(op.state.fontHeight, mark ? 9 : 11) << "page " << page << ": " << op.text;
      EXPECT_NE(op.state.fontFace, "Small Fonts") << op.text;
    }
    EXPECT_GT(texts, 50);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, FormsLegible, ::testing::Values("16", "17"));

}  // namespace
}  // namespace vat7
