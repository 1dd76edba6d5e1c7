// The preview on screens of 100 %, 150 % and 200 %: the same page made larger, its texts
// in proportion to their boxes and drawn at the screen's own pixel density.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>

#include "app/window.h"
#include "demo.h"
#include "fixture.h"
#include "session/session.h"
#include "test_paths.h"

namespace vat7 {
namespace {

// Page 2's first heading: black text in a grey box, the second grey box right below it.
constexpr QRgb kHeadingGrey = 0xFFC4C4C4;

QScreen* ScreenNamed(const char* name) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == QLatin1String(name)) return screen;
  return nullptr;
}

bool Ink(QRgb pixel) { return qGray(pixel) < 98; }

struct Preview {
  qreal ratio = 0;
  QImage picture;                     // what A4 shows, in the screen's pixels
  int greyTop = -1, greyBottom = -1;  // the heading boxes' rows at the left edge
  int inkTop = -1, inkBottom = -1;    // the heading's drawn rows
};

// The demo's start-up in a window on the screen of that name, A4 as the screen shows it.
Preview PreviewOn(const char* screenName) {
  Preview p;
  test::TempDir dir;
  test::CopyDemo(dir.path());
  QScreen* screen = ScreenNamed(screenName);
  EXPECT_NE(screen, nullptr) << screenName;
  if (!screen) return p;
  TF window(dir.path(), Date{14, 1, 2017});
  window.Messages().AnswerEvery(QMessageBox::Ok);
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  QWidget* a2 = window.findChild<QWidget*>(QStringLiteral("A2"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return window.GetSession().tickCount >= 1 && !window.GetSession().preview.paintBusy &&
               a2->isVisible();
      },
      10000));
  // The start-up sequence places the window on the primary screen (100 %); then it is
  // moved to the screen asked for, as a user drags it to another monitor. Every screen
  // is 1920 by 1080 of the window's pixels, so the page is laid out the same on each.
  // The window keeps its size in its own pixels, as Windows keeps it for a program aware
  // of each monitor's scale (Qt's offscreen screens keep the size in the screen's pixels).
  const QPoint offset = window.pos() - QGuiApplication::primaryScreen()->geometry().topLeft();
  const QSize size = window.size();
  window.setScreen(screen);
  window.move(screen->geometry().topLeft() + offset);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.screen() == screen; }, 5000));
  QTest::qWait(50);
  window.resize(size);
  QTest::qWait(50);
  QCoreApplication::processEvents();
  p.ratio = window.devicePixelRatioF();
  // The visible part: what the frame A2 shows of A4.
  QWidget* a4 = window.findChild<QWidget*>(QStringLiteral("A4"));
  p.picture = a4->grab(QRect(QPoint(0, 0), a2->size())).toImage();

  // Down the left edge of the page (x 5 of the window's pixels) to the first grey box.
  const int x = static_cast<int>(std::lround(5 * p.ratio));
  for (int y = 0; y < p.picture.height(); ++y) {
    const bool grey = p.picture.pixel(x, y) == kHeadingGrey;
    if (grey && p.greyTop < 0) p.greyTop = y;
    if (!grey && p.greyTop >= 0) {
      p.greyBottom = y;
      break;
    }
  }
  // The heading's rows: the first rows with ink inside the grey, across its first 400
  // pixels.
  for (int y = std::max(p.greyTop, 0); y < p.greyBottom; ++y) {
    bool ink = false;
    for (int xx = x; xx < static_cast<int>(400 * p.ratio) && !ink; ++xx) ink = Ink(p.picture.pixel(xx, y));
    if (ink && p.inkTop < 0) p.inkTop = y;
    if (!ink && p.inkTop >= 0) {
      p.inkBottom = y;
      break;
    }
  }
  return p;
}

TEST(PreviewDensity, TextsKeepTheirProportionAndAreDrawnAtTheScreensDensity) {
  const Preview base = PreviewOn("S100");
  ASSERT_EQ(base.ratio, 1.0);
  ASSERT_GT(base.greyTop, 0);
  ASSERT_GT(base.inkTop, base.greyTop);
  ASSERT_GT(base.inkBottom, base.inkTop);
  const int baseInk = base.inkBottom - base.inkTop;
  for (const auto& [name, ratio] : {std::pair{"S150", 1.5}, std::pair{"S200", 2.0}}) {
    SCOPED_TRACE(name);
    const Preview p = PreviewOn(name);
    ASSERT_EQ(p.ratio, ratio);
    // The same page, larger: the boxes where the 100 % boxes are, scaled.
    EXPECT_NEAR(p.picture.width(), base.picture.width() * ratio, 1);
    EXPECT_NEAR(p.greyTop, base.greyTop * ratio, 1);
    EXPECT_NEAR(p.greyBottom, base.greyBottom * ratio, 1);
    // The heading in proportion to its box: its height in the screen's pixels is the
    // 100 % height scaled, within a pixel.
    ASSERT_GT(p.inkBottom, p.inkTop);
    const int ink = p.inkBottom - p.inkTop;
    EXPECT_NEAR(ink, baseInk * ratio, 1) << "100 %: " << baseInk;
    EXPECT_NEAR(p.inkTop, base.inkTop * ratio, 1.5);

    // Drawn at the screen's density, not the 100 % picture enlarged: the heading's
    // pixels differ from those of the enlargement in a good part of its ink (a quarter
    // and more here; none when the 100 % picture is shown enlarged).
    const QImage enlarged =
        base.picture.scaled(p.picture.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    int inkPixels = 0;
    int different = 0;
    for (int y = p.inkTop; y < p.inkBottom; ++y)
      for (int x = 0; x < static_cast<int>(400 * ratio); ++x) {
        if (!Ink(p.picture.pixel(x, y)) && !Ink(enlarged.pixel(x, y))) continue;
        ++inkPixels;
        if (std::abs(qGray(p.picture.pixel(x, y)) - qGray(enlarged.pixel(x, y))) > 48) ++different;
      }
    ASSERT_GT(inkPixels, 0);
    EXPECT_GT(different, inkPixels / 10) << different << " of " << inkPixels;
  }
}

}  // namespace
}  // namespace vat7

int main(int argc, char** argv) {
  const std::string platform =
      std::string("offscreen:configfile=") + vat7::test::kSourceDir + "/tests/app/offscreen-densities.json";
  qputenv("QT_QPA_PLATFORM", QByteArray(platform.c_str()));
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
