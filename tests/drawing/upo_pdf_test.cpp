// The receipt's page as a PDF file, read back by pdftotext (poppler-utils): every field
// of the page is there as text, Polish letters included.

#include "drawing/qt/upo_pdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/cp1250.h"
#include "fixture.h"
#include "host_shell.h"
#include "upo_sample.h"

namespace vat7 {
namespace {

// Between them these words hold all nine Polish letters in both cases (capital Ł comes from Łódź),
// so one missing from the font or the conversion fails the search for the name.
UpoPageText Sample() { return test::SampleUpoPage("Zażółć Gęślą Jaźń Spółka Łódź ĄĘŚĆŃÓŹŻ"); }

TEST(UpoPdf, HoldsEveryFieldAsTextWithPolishLetters) {
  if (!test::HostHasProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  test::TempDir dir;
  const std::filesystem::path pdf = dir.path() / "upo.pdf";
  const UpoPageText page = Sample();
  WriteUpoPdf(pdf, {page}, "upo");
  std::string text;
  ASSERT_EQ(test::RunHostShell("pdftotext -enc UTF-8 '" + test::HostPath(pdf) + "' -", text), 0);
  // Long values wrap on the page and pdftotext breaks its lines there, so the searches below need
  // the breaks evened out.
  text = test::Collapsed(text);
  EXPECT_NE(text.find("Urzędowe Poświadczenie Odbioru dokumentu elektronicznego"), std::string::npos) << text;
  // Labels and values are CP1250, pdftotext was told to write UTF-8: each is converted before the
  // search.
  for (const UpoPageRow& row : UpoPageRows(page)) {
    SCOPED_TRACE(Cp1250ToUtf8(row.label));
    EXPECT_NE(text.find(Cp1250ToUtf8(row.label)), std::string::npos) << text;
    EXPECT_NE(text.find(Cp1250ToUtf8(row.value)), std::string::npos) << text;
  }
  // The loop sees only the rows UpoPageRows returns; this literal also fails if the source's row
  // is dropped there.
  EXPECT_NE(text.find("VAT-7(17)-2016-12-00-UPO.XML"), std::string::npos) << text;
}

// Several receipts: one file of as many pages.
TEST(UpoPdf, ManyReceiptsAreOneFileOfAsManyPages) {
  if (!test::HostHasProgram("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  test::TempDir dir;
  const std::filesystem::path pdf = dir.path() / "upo.pdf";
  WriteUpoPdf(pdf, {Sample(), Sample()}, "upo");
  std::string info;
  ASSERT_EQ(test::RunHostShell("pdfinfo '" + test::HostPath(pdf) + "'", info), 0);
  // The blank after the 2 keeps a count such as 20 from matching.
  EXPECT_NE(test::Collapsed(info).find("Pages: 2 "), std::string::npos) << info;
  EXPECT_NE(info.find("A4"), std::string::npos) << info;
}

}  // namespace
}  // namespace vat7
