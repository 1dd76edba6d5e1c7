// vat7-cli print, run in the test process over a copy of the demo directory.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <sstream>

#include "cli/program_commands.h"
#include "demo_command.h"
#include "host_shell.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

class PrintCommand : public test::DemoCommandTest {
 protected:
  PrintCommand() : DemoCommandTest("print", cli::ProgramCommands()) {}

  // Splits a trace file of the test directory into lines. The newline at the end of the file adds
  // no empty last entry, so `back()` is the last record; an empty file gives an empty vector, so
  // check the size before indexing.
  std::vector<std::string> TraceLines(const std::string& name) const {
    std::istringstream in(test::ReadBytes(Path(name)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(PrintCommand, PrintsThePageIntoAPdfFileOnA4) {
  ASSERT_EQ(Run({"2016", "09", "00", "17", "1", Path("page.pdf"), "--trace", Path("t.txt")}), 0)
      << result.err;
  EXPECT_TRUE(test::ReadBytes(Path("page.pdf")).starts_with("%PDF"));
  // The PDF must not leave a temporary file beside it once the command has succeeded.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().find(".tmp") != std::string::npos) << entry.path();
  const auto trace = TraceLines("t.txt");
  ASSERT_GT(trace.size(), 100u);
  // A4 at 600 dots per inch, Qt's default margins: 4792 by 6851 pixels, the product 24.
  EXPECT_EQ(trace.front(), "begin\tVAT-7(17)-2016-09-00-1\tportrait");
  EXPECT_EQ(trace.back(), "end");
  // The message that the page is ready has to be the last one, after everything else has been
  // reported.
  EXPECT_TRUE(result.err.ends_with("I VAT-7(17)-2016-09-00-1 gotowy.\n")) << result.err;

  // The checks above need no outside tool and have already run; from here on the PDF is rendered
  // by `pdftoppm`, and the test is skipped where that is not installed.
  if (!test::HostHasProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  // `-singlefile` keeps the page number out of the output name, so the result is exactly
  // `page.png`. The quotes let the paths contain spaces.
  const std::string render = "pdftoppm -r 60 -png -singlefile '" + test::HostPath(Path("page.pdf")) + "' '" +
                             test::HostPath(Path("page")) + "'";
  ASSERT_EQ(test::RunHostShell(render), 0);
  const QImage image(QString::fromStdString(Path("page.png")));
  EXPECT_NEAR(image.width(), 496, 1);   // 210 mm at 60 dots per inch
  EXPECT_NEAR(image.height(), 702, 1);  // 297 mm
  // The form's grey background covers much of the page.
  int grey = 0;
  // Every fourth pixel in both directions is sampled. For 496 by 702 that is about 124 by 175
  // points, so more than 5425 of them must be grey.
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (image.pixel(x, y) == qRgb(0xDE, 0xDE, 0xDE)) ++grey;
  EXPECT_GT(grey, (image.width() / 4) * (image.height() / 4) / 4);
}

TEST_F(PrintCommand, AVirtualPrinterTakesTheScaleAndMarginsOfItsSize) {
  // 6814 pixels high: the scale 11.811256127089116, 100 pixels above the page. The page
  // box (370 by 558 units) is 4370 by 6591 pixels; its right end meets column 4760.
  const std::pair<std::string, std::string> cases[] = {
      {"1", "rect\t390\t100\t4760\t6691\t14606046\t2\t14606046"},
      {"2", "rect\t390\t100\t4760\t6691\t14606046\t2\t14606046"},
      {"3", "rect\t195\t100\t4565\t6691\t14606046\t2\t14606046"},
  };
  // The box is 4370 wide on a 4760 column page, which leaves 390 over. Margins 1 and 2 put all of
  // it on the left of page 1, while 3 halves it into 195 on each side.
  for (const auto& [margins, rect] : cases) {
    ASSERT_EQ(Run({"2016", "09", "00", "17", "1", "-", "--page-size", "4760", "6814", "--margins", margins,
                   "--trace", Path("t.txt"), "--metrics", "fixed"}),
              0)
        << result.err;
    const auto trace = TraceLines("t.txt");
    // The record after `begin` is read by index, so a shorter trace has to stop the test here.
    ASSERT_GT(trace.size(), 2u);
    EXPECT_EQ(trace[1], rect) << margins;
  }
  ASSERT_EQ(Run({"2016", "09", "00", "17", "2", "-", "--page-size", "4760", "6814", "--margins", "2",
                 "--trace", Path("t.txt"), "--metrics", "fixed"}),
            0);
  // Page 2 with margins 2 is the mirror of page 1: the box starts at column 0 and the 390 spare
  // pixels are on the right.
  EXPECT_EQ(TraceLines("t.txt")[1], "rect\t0\t100\t4370\t6691\t14606046\t2\t14606046");
  // `-` means that no file is wanted and must not be taken as a file name.
  EXPECT_FALSE(fs::exists(dir.path() / "-"));
}

TEST_F(PrintCommand, WrongUsage) {
  // `-` is refused without a page size, since there is then no page to lay out. The other cases
  // step just outside the margins 1 to 3, give one number where `--page-size` needs two, or give a
  // side of 0 or 30001.
  const std::vector<std::vector<std::string>> cases = {
      {"2016", "09", "00", "17", "1"},
      {"2016", "09", "00", "17", "1", "-"},
      {"2016", "09", "00", "17", "1", "p.pdf", "--margins", "4"},
      {"2016", "09", "00", "17", "1", "p.pdf", "--margins", "0"},
      {"2016", "09", "00", "17", "1", "p.pdf", "--resolution", "10"},
      {"2016", "09", "00", "17", "1", "p.pdf", "--page-size", "100"},
      {"2016", "09", "00", "17", "1", "p.pdf", "--page-size", "0", "100"},
      {"2016", "09", "00", "17", "1", "-", "--page-size", "4760", "30001"},
      {"2016", "09", "00", "17", "1", "p.pdf", "--metrics", "real"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), 2) << args.back();
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
}

TEST_F(PrintCommand, APdfThatCannotBeWrittenEndsWithAnErrorAndLeavesNothing) {
  EXPECT_EQ(Run({"2016", "09", "00", "17", "1", Path("missing/page.pdf")}), 1);
  EXPECT_NE(result.err.find("\nE "), std::string::npos) << result.err;
  // A failed print must not claim that the page is ready.
  EXPECT_EQ(result.err.find("gotowy"), std::string::npos);
  // The missing directory is not created on the way to the failure.
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace vat7
