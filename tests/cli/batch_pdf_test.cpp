// vat7-cli batch --pdf: both pages of every built declaration, drawn as vat7-cli print
// draws the page into a PDF file (the window's " Plik PDF" printing), rendered and
// compared pixel for pixel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "cli/cli.h"
#include "cli/program_commands.h"
#include "demo.h"
#include "fixture.h"
#include "host_shell.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// The page rendered at a low resolution as a portable pixmap; empty when it cannot be.
std::string Rendered(const fs::path& pdf) {
  const fs::path out = pdf.parent_path() / (pdf.stem().string() + "-render");
  const std::string command =
      "pdftoppm -r 30 -singlefile '" + test::HostPath(pdf) + "' '" + test::HostPath(out) + "'";
  if (test::RunHostShell(command) != 0) return {};
  const fs::path ppm = out.string() + ".ppm";
  std::string bytes = test::ReadBytes(ppm);
  fs::remove(ppm);
  return bytes;
}

TEST(BatchPdf, BothPagesOfEveryBuiltDeclarationAsPrintDrawsThem) {
  if (!test::HostHasProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  test::TempDir root;
  const fs::path demo = root.path() / "demo";
  fs::create_directory(demo);
  for (const auto& e : fs::directory_iterator(fs::path(test::kSourceDir) / "examples" / "demo"))
    fs::copy_file(e.path(), demo / e.path().filename());
  for (const char* version : {"16", "17"}) test::LayShippedTemplates(demo, version);
  fs::create_directory(root.path() / "empty");

  std::ostringstream out, err;
  const int status = cli::Run({"--dir", root.path().string(), "--date", "14-01-2017", "batch", "2016", "12",
                               "--pdf", "--jobs", "2", "demo", "empty", "missing"},
                              out, err, cli::ProgramCommands());
  EXPECT_EQ(status, 1) << out.str();  // the empty and the missing directory are not ready
  EXPECT_NE(out.str().find("\ndemo "), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "empty"), {}), 0) << "nothing written there";

  const fs::path reference = root.path() / "reference";
  fs::create_directory(reference);
  for (const char page : {'1', '2'}) {
    const std::string name = std::string("VAT-7(17)-2016-12-00-") + page + ".pdf";
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(demo / name));
    std::ostringstream printOut, printErr;
    ASSERT_EQ(cli::Run({"--dir", demo.string(), "--date", "14-01-2017", "print", "2016", "12", "00", "17",
                        std::string(1, page), (reference / name).string()},
                       printOut, printErr, cli::ProgramCommands()),
              0)
        << printErr.str();
    const std::string batch = Rendered(demo / name);
    EXPECT_FALSE(batch.empty());
    EXPECT_EQ(batch, Rendered(reference / name));
  }
  // Only the declaration's files are new: the XML file and the two pages.
  std::size_t made = 0;
  for (const auto& e : fs::directory_iterator(demo)) {
    const std::string name = e.path().filename().string();
    made += name.starts_with("VAT-7(17)-2016-12-00");
  }
  EXPECT_EQ(made, 3u);
}

}  // namespace
}  // namespace vat7
