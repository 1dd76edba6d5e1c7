// The main of every test binary that opens the window: Qt's offscreen platform on a
// screen of known size (1920 by 1080), wherever the tests run.

#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "test_paths.h"

int main(int argc, char** argv) {
  const std::string platform =
      std::string("offscreen:configfile=") + vat7::test::kSourceDir + "/tests/app/offscreen-1920x1080.json";
  qputenv("QT_QPA_PLATFORM", QByteArray(platform.c_str()));
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
