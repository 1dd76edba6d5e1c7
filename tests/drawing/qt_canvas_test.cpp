/*
 * Paints through a QtCanvas onto a small in-memory image and reads pixels back to pin down its
 * edges, colours and text boxes. The fixture holds image, painter and canvas together; a test sets
 * the pen, brush and font, draws, and only then asks At for pixels, because At replaces the
 * canvas. The measurement tests read no pixels: they compare widths and heights between canvases
 * and across a clearing of the kept measurements. main creates the QGuiApplication before the
 * tests run, since Qt's fonts need one.
 */
#include "drawing/qt/qt_canvas.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/cp1250.h"

namespace vat7 {
namespace {

// The bytes run blue, green, red from the high end, the reverse of QRgb: 0x0000FF is full red and
// 0xFF0000 full blue.
constexpr ColourValue kRed = 0x0000FF, kGreen = 0x00FF00, kPureBlue = 0xFF0000, kPureWhite = 0xFFFFFF;

class QtCanvasTest : public ::testing::Test {
 protected:
  QtCanvasTest() : image(200, 120, QImage::Format_RGB32) {
    // A new QImage holds uninitialised pixels, so each check for an untouched white pixel depends
    // on this fill.
    image.fill(Qt::white);
    painter.begin(&image);
    canvas = std::make_unique<QtCanvas>(painter);
  }
  // Ends painting, reads the pixel without its alpha byte, then begins again with a new canvas.
  // What was drawn stays in the image, but settings made on the old canvas go with it, so a test
  // that draws after a probe must set them again.
  QRgb At(int x, int y) {
    painter.end();
    const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
    painter.begin(&image);
    canvas = std::make_unique<QtCanvas>(painter);
    return pixel;
  }
  // Masks the alpha byte as At does, so that both sides compare as 0xRRGGBB; kRed comes out as
  // 0xFF0000.
  static QRgb Rgb(ColourValue c) { return ToQColor(c).rgb() & 0xFFFFFF; }

  // Members are destroyed in reverse order: the canvas goes before its painter, and the painter,
  // still active, before the image it paints on. Keep this order.
  QImage image;
  QPainter painter;
  std::unique_ptr<QtCanvas> canvas;
};

TEST_F(QtCanvasTest, ColourValuesHoldRedInTheLowestByte) {
  // 16769216 is 0xFFE0C0: low byte C0 is red 192, E0 is green 224 and FF is blue 255.
  EXPECT_EQ(ToQColor(16769216), QColor(192, 224, 255));
  EXPECT_EQ(ToQColor(kRed), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(kPureBlue), QColor(0, 0, 255));
}

TEST_F(QtCanvasTest, RectangleCoversItsCornerButNotTheFarColumnAndRow) {
  canvas->SetPenColour(kGreen);
  canvas->SetBrushColour(kGreen);
  // Covers columns 10 to 40 and rows 20 to 50; 41 and 51 are the first ones outside.
  canvas->Rectangle(10, 20, 41, 51);
  EXPECT_EQ(At(10, 20), Rgb(kGreen));
  EXPECT_EQ(At(40, 50), Rgb(kGreen));
  EXPECT_EQ(At(41, 30), Rgb(kPureWhite));
  EXPECT_EQ(At(30, 51), Rgb(kPureWhite));
  EXPECT_EQ(At(9, 30), Rgb(kPureWhite));
}

TEST_F(QtCanvasTest, RectangleIsFilledWithTheBrushAndOutlinedWithThePen) {
  canvas->SetPenColour(kRed);
  canvas->SetBrushColour(kPureBlue);
  canvas->Rectangle(10, 10, 30, 30);
  EXPECT_EQ(At(10, 15), Rgb(kRed));
  EXPECT_EQ(At(29, 15), Rgb(kRed));
  EXPECT_EQ(At(20, 20), Rgb(kPureBlue));
}

TEST_F(QtCanvasTest, LinesRunFromThePositionWithoutTheirEndPoint) {
  canvas->SetPenColour(kRed);
  canvas->MoveTo(10, 5);
  canvas->LineTo(20, 5);
  // Starts at (20, 5), the end point that the line before left unpainted, and covers rows 5 to 14.
  canvas->LineTo(20, 15);
  EXPECT_EQ(At(10, 5), Rgb(kRed));
  EXPECT_EQ(At(19, 5), Rgb(kRed));
  EXPECT_EQ(At(20, 14), Rgb(kRed));
  EXPECT_EQ(At(20, 15), Rgb(kPureWhite));
  EXPECT_EQ(At(10, 6), Rgb(kPureWhite));
}

TEST_F(QtCanvasTest, FontHeightIsTheCharacterCellHeight) {
  for (const char* face : {"Arial CE", "Arial Black CE", "Small Fonts"}) {
    canvas->SetFontFace(face);
    for (const int height : {6, 9, 13, 20, 39, 120}) {
      canvas->SetFontHeight(height);
      EXPECT_NEAR(canvas->TextHeight("Ag"), height, 1) << face << " " << height;
    }
  }
}

TEST_F(QtCanvasTest, WidthsGrowWithTheTextAndBoldIsWider) {
  canvas->SetFontFace("Arial CE");
  canvas->SetFontHeight(20);
  const int one = canvas->TextWidth("Razem");
  EXPECT_GT(one, 20);
  // More than double, because the blank between the words has a width too.
  EXPECT_GT(canvas->TextWidth("Razem Razem"), 2 * one);
  EXPECT_EQ(canvas->TextWidth(""), 0);
  canvas->SetFontStyle(FontStyle::Bold);
  EXPECT_GT(canvas->TextWidth("Razem"), one);
  // Back to plain, so that the two faces are compared in the same style and height.
  canvas->SetFontStyle(FontStyle::Plain);
  canvas->SetFontFace("Small Fonts");
  EXPECT_LT(canvas->TextWidth("Razem"), one);
}

TEST_F(QtCanvasTest, TextIsWrittenOnTheBrushColourWithItsTopLeftAtThePoint) {
  canvas->SetBrushColour(kGreen);
  canvas->SetFontColour(kPureBlue);
  canvas->SetFontFace("Arial CE");
  canvas->SetFontHeight(30);
  const std::string text = Cp("ŻÓŁĆ");
  // Measured before the first At, which discards the canvas that holds this font.
  const int w = canvas->TextWidth(text), h = canvas->TextHeight(text);
  canvas->TextOut(50, 40, text);
  EXPECT_EQ(At(50, 40), Rgb(kGreen));
  EXPECT_EQ(At(50 + w - 1, 40 + h - 1), Rgb(kGreen));
  EXPECT_EQ(At(49, 40), Rgb(kPureWhite));
  EXPECT_EQ(At(50, 39), Rgb(kPureWhite));
  // Counts the pixels in the text's box that differ from the background. This shows that letters
  // were drawn, not that they have the right shape.
  int ink = 0;
  for (int x = 50; x < 50 + w; ++x)
    for (int y = 40; y < 40 + h; ++y)
      if (At(x, y) != Rgb(kGreen)) ++ink;
  EXPECT_GT(ink, 30);
}

// The canvases keep the fonts and the widths they measured. A measurement must give what
// a font made afresh gives, whatever was measured before it and however full the store.
struct Measurement {
  const char* face;
  FontStyle style;
  int height;
  const char* text;
};

void SetFont(QtCanvas& canvas, const Measurement& m) {
  canvas.SetFontFace(m.face);
  canvas.SetFontStyle(m.style);
  canvas.SetFontHeight(m.height);
}

TEST_F(QtCanvasTest, KeptMeasurementsAreThoseOfAFontMadeAfresh) {
  // "Arial" and "Arial CE" are one family; neighbouring heights may share a pixel size.
  std::vector<Measurement> cases;
  // Gives 4 faces x 2 styles x 8 heights x 4 texts = 256 cases, height 0 and the empty text among
  // them. The literal is split after \xB3 because the "a" that follows would be read as another
  // hexadecimal digit.
  for (const char* face : {"Arial CE", "Arial", "Arial Black CE", "Small Fonts"})
    for (const FontStyle style : {FontStyle::Plain, FontStyle::Bold})
      for (const int height : {0, 1, 2, 9, 17, 18, 39, 120})
        for (const char* text : {"", "Razem",
                                 "Razem do zap\xB3"
                                 "aty",
                                 "WAVE To 7"})
          cases.push_back({face, style, height, text});
  std::vector<std::pair<int, int>> fresh;  // width, height
  for (const Measurement& m : cases) {
    // Emptied before each case, so no earlier case can lend its font or width to the reference
    // values.
    ForgetMeasuredText();
    SetFont(*canvas, m);
    fresh.emplace_back(canvas->TextWidth(m.text), canvas->TextHeight(m.text));
  }
  // Again on another canvas, in the reverse order, each font now one of many kept.
  QtCanvas second(painter);
  // The index is unsigned: it is compared with 0 before it is decremented, so the body sees 255
  // down to 0 and never a wrapped value.
  for (std::size_t i = cases.size(); i-- > 0;) {
    const Measurement& m = cases[i];
    SetFont(second, m);
    EXPECT_EQ(second.TextWidth(m.text), fresh[i].first) << m.face << " " << m.height << " " << m.text;
    EXPECT_EQ(second.TextHeight(m.text), fresh[i].second) << m.face << " " << m.height;
  }
}

TEST_F(QtCanvasTest, MeasurementsStayRightWhenTheStoreOverflows) {
  canvas->SetFontFace("Arial CE");
  canvas->SetFontHeight(20);
  const int width = canvas->TextWidth("Razem"), height = canvas->TextHeight("Razem");
  // Another canvas measures more fonts and more texts than are kept: what was kept is
  // forgotten, the first canvas's current font with it.
  QtCanvas other(painter);
  other.SetFontFace("Small Fonts");
  std::vector<int> widths;
  for (int h = 1; h <= 1100; ++h) {
    other.SetFontHeight(h);
    widths.push_back(other.TextWidth("7"));
  }
  other.SetFontHeight(12);
  const int first = other.TextWidth("0");
  // The results are dropped; the calls only fill the store with 40000 different texts.
  for (int i = 0; i < 40000; ++i) other.TextWidth(std::to_string(i));
  EXPECT_EQ(canvas->TextWidth("Razem"), width);
  EXPECT_EQ(canvas->TextHeight("Razem"), height);
  // Has to come before the loop below: it relies on this canvas still being at height 12, where
  // the first width was taken.
  EXPECT_EQ(other.TextWidth("0"), first);
  for (const int h : {1, 40, 1100}) {
    other.SetFontHeight(h);
    EXPECT_EQ(other.TextWidth("7"), widths[static_cast<std::size_t>(h - 1)]) << h;
  }
}

TEST(FontSubstitutions, FacesMapToInstalledFacesWithPolishLetters) {
  InstallFontSubstitutions();
  const std::pair<const char*, const char*> cases[] = {
      {"Arial CE", "Liberation Sans"}, {"Arial Black CE", "DejaVu Sans"}, {"Small Fonts", "DejaVu Sans"}};
  for (const auto& [face, family] : cases) {
    // QFontInfo reports the font that Qt really matched, whereas QFont would only repeat the
    // requested name.
    const QFontInfo info{QFont(QString::fromLatin1(face))};
    EXPECT_TRUE(info.family().startsWith(QString::fromLatin1(family)))
        << face << " " << info.family().toStdString();
  }
}

}  // namespace
}  // namespace vat7

int main(int argc, char** argv) {
  // Has to precede the QGuiApplication, which loads its platform plugin when constructed. The
  // offscreen platform needs no display; a platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
