// vat7-cli preview, run in the test process over a copy of the demo directory.

#include <gtest/gtest.h>

#include <QImage>
#include <sstream>

#include "cli/program_commands.h"
#include "demo_command.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// Binds the shared demo fixture to one command name and the program's command table; `Run`,
// `Path`, `dir` and `result` are inherited from it.
class PreviewCommand : public test::DemoCommandTest {
 protected:
  PreviewCommand() : DemoCommandTest("preview", cli::ProgramCommands()) {}
};

TEST_F(PreviewCommand, WritesTheVisiblePartOfThePreviewAndItsTrace) {
  ASSERT_EQ(Run({"2016", "09", "00", "17", "1", Path("p.png"), "--height", "600", "--trace", Path("t1.txt"),
                 "--metrics", "fixed"}),
            0)
      << result.err;
  const QImage image(QString::fromStdString(Path("p.png")));
  // The width follows from the height at two to three: 600 gives 400 here, and the default height
  // of 1000 used further down gives 666.
  EXPECT_EQ(image.width(), 400);
  EXPECT_EQ(image.height(), 600);
  // The page's background box begins at the top left corner.
  EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xDEDEDEu);
  // Making a preview also saves the declaration, which is why the wrong usage test can take a
  // missing XML file as proof that no work was begun.
  EXPECT_TRUE(fs::exists(dir.path() / "VAT-7(17)-2016-09-00.XML"));

  const std::string trace = test::ReadBytes(Path("t1.txt"));
  // The trace starts with the sheet itself, 1950 by 2800. Its colour 15792895 is 0xF0FAFF with red
  // in the lowest byte, so the same colour reads 0xFFFAF0 in the image.
  EXPECT_TRUE(trace.starts_with("rect\t0\t0\t1950\t2800\t15792895\t1\t15792895\n"));
  EXPECT_NE(trace.find("\tArial Black CE\t"), std::string::npos);
  EXPECT_NE(trace.find("\tKOWALSKA, ANNA, 12-05-1978\n"), std::string::npos);
  EXPECT_NE(trace.find("\t0 9\n"), std::string::npos);
  EXPECT_EQ(trace.find("\t1 4 - 1 0 - 2 0 1 6\n"), std::string::npos);  // the date is on page 2
  // Status messages only on standard error (September has no period data file).
  std::istringstream lines(result.err);
  // The stream is checked line by line, so a stray message of another kind fails the test and is
  // shown.
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.starts_with("I ") || line.starts_with("E ! Nie ma ")) << line;

  // The same request with the options moved in front and another image name must give the same
  // trace, byte for byte.
  ASSERT_EQ(Run({"--metrics", "fixed", "--trace", Path("t2.txt"), "2016", "09", "00", "17", "1",
                 Path("q.png"), "--height", "600"}),
            0);
  EXPECT_EQ(test::ReadBytes(Path("t2.txt")), trace);
}

TEST_F(PreviewCommand, WithoutTemplatesThePageIsEmptyAndTheFilesAreReportedMissing) {
  // Both templates go although page 2 alone is asked for, because the run reports each of them.
  for (const char* name : {"VAT-7(17)-1.7TF", "VAT-7(17)-2.7TF"}) fs::remove(dir.path() / name);
  ASSERT_EQ(Run({"2016", "09", "00", "17", "2", Path("p.png"), "--trace", Path("t.txt")}), 0);
  EXPECT_NE(result.err.find("E ! Nie ma \"VAT-7(17)-1.7TF\"\n"), std::string::npos);
  EXPECT_NE(result.err.find("E ! Nie ma \"VAT-7(17)-2.7TF\"\n"), std::string::npos);
  // The whole trace is compared: the sheet is drawn and nothing on top of it.
  EXPECT_EQ(test::ReadBytes(Path("t.txt")), "rect\t0\t0\t1950\t2800\t15792895\t1\t15792895\n");
  const QImage image(QString::fromStdString(Path("p.png")));
  EXPECT_EQ(image.size(), QSize(666, 1000));
  // The mask drops the alpha byte. With no form drawn, a point near the middle still has the
  // colour of the sheet.
  EXPECT_EQ(image.pixel(300, 500) & 0xFFFFFF, 0xFFFAF0u);
}

TEST_F(PreviewCommand, WrongUsage) {
  // The heights 0 and 2801 lie just outside the sheet's 1 to 2800, and `12x` starts with a number
  // but is not one. An option given twice is refused too, so neither value silently wins.
  const std::vector<std::vector<std::string>> cases = {
      {"2016", "09", "00", "17", "1"},
      {"2016", "09", "00", "17", "1", "p.png", "extra"},
      {"2016", "09", "00", "17", "1", "p.png", "--height", "0"},
      {"2016", "09", "00", "17", "1", "p.png", "--height", "2801"},
      {"2016", "09", "00", "17", "1", "p.png", "--height", "12x"},
      {"2016", "09", "00", "17", "1", "p.png", "--height"},
      {"2016", "09", "00", "17", "1", "p.png", "--metrics", "exact"},
      {"2016", "09", "00", "17", "1", "p.png", "--colour", "red"},
      {"2016", "09", "00", "17", "1", "p.png", "--height", "500", "--height", "600"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), 2) << args.size();
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "VAT-7(17)-2016-09-00.XML"));
  }
}

TEST_F(PreviewCommand, AnImageThatCannotBeWrittenEndsWithAnError) {
  // Status 1 marks a failure while working, as opposed to 2 for wrong usage. The leading newline
  // in the search below means that other status lines come before the error.
  EXPECT_EQ(Run({"2016", "09", "00", "17", "1", Path("no-such-dir/p.png")}), 1);
  EXPECT_NE(result.err.find("\nE "), std::string::npos) << result.err;
  // The image path is good here; a trace that cannot be written is enough to fail the command.
  EXPECT_EQ(Run({"2016", "09", "00", "17", "1", Path("p.png"), "--trace", Path("no-such-dir/t.txt")}), 1);
}

}  // namespace
}  // namespace vat7
