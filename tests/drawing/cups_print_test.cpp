// Printing to a real print queue: a local CUPS server whose default printer writes PDF
// files (scripts/test sets it up and names it in VAT7_CUPS_QUEUE, its output directory in
// VAT7_CUPS_PDF_DIR). Without them the test is skipped.

#include <gtest/gtest.h>

#include <QPrinter>
#include <QPrinterInfo>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "common/status.h"
#include "declaration/build.h"
#include "declaration/line_table.h"
#include "drawing/print.h"
#include "drawing/qt/qt_printer.h"
#include "fixture.h"
#include "forms_support.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

std::set<fs::path> Files(const fs::path& dir) {
  std::set<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) files.insert(entry.path());
  return files;
}

TEST(CupsPrinting, APageSentToThePdfQueueComesOutAsAPdfFile) {
  const char* queue = std::getenv("VAT7_CUPS_QUEUE");
  const char* outDir = std::getenv("VAT7_CUPS_PDF_DIR");
  if (!queue || !outDir) GTEST_SKIP() << "no local CUPS queue (VAT7_CUPS_QUEUE, VAT7_CUPS_PDF_DIR)";
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromLocal8Bit(queue));
  ASSERT_FALSE(info.isNull()) << "the printing service does not list " << queue;
  EXPECT_EQ(QPrinterInfo::defaultPrinterName(), QString::fromLocal8Bit(queue));

  // The demo's declaration, as the window builds it.
  test::TempDir dir;
  const fs::path demo = fs::path(test::kSourceDir) / "examples" / "demo";
  for (const auto& entry : fs::directory_iterator(demo)) fs::copy_file(entry.path(), dir.path() / entry.path().filename());
  Selection selection{" 2016", " 09", " 00", " 17", " 1"};
  LineTable table;
  MemoryStatus s;
  BuildDeclaration(dir.path(), selection, Date{14, 10, 2016}, table, s.status);
  const TemplatePages pages = LoadForm("17");

  const std::set<fs::path> before = Files(outDir);
  QPrinter device(info, QPrinter::HighResolution);
  QtPrinter printer(device);
  PrintState state;
  CommandState commands;
  PrnKlik(printer, state, commands, pages, table, selection, kMarginsBothLeft, s.status);
  EXPECT_EQ(s.history.Entries().back(), "VAT-7(17)-2016-09-00-1 gotowy.");

  // The queue names its file after the job's title.
  fs::path written;
  for (int wait = 0; wait < 300 && written.empty(); ++wait) {
    for (const fs::path& file : Files(outDir))
      if (!before.count(file) && file.filename().string().find("2016-09-00-1") != std::string::npos) written = file;
    if (written.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(written.empty()) << "no PDF from the queue in " << outDir;
  // The file may still be growing when it appears.
  std::string bytes;
  for (int wait = 0; wait < 50 && bytes.find("%%EOF") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bytes = test::ReadBytes(written);
  }
  EXPECT_TRUE(bytes.starts_with("%PDF"));
  EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
  std::error_code ignored;
  fs::remove(written, ignored);
}

}  // namespace
}  // namespace vat7
