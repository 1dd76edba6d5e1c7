// The receipt's page as a PDF file, read back by pdftotext (poppler-utils): every field
// of the page is there as text, Polish letters included.

#include "drawing/qt/upo_pdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/cp1250.h"
#include "fixture.h"
#include "host_shell.h"

namespace vat7 {
namespace {

// Every run of blanks and line ends as one blank.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

UpoPageText Sample() {
  UpoPageText t;
  t.receiver = Cp("Ministerstwo Finansów");
  t.refId = "1f2e3d4c5b6a79880123456789abcdef";
  t.received = "2017-01-14 10:21:07 (+01:00)";
  t.taxOffice = "1435";
  t.formCode = "VAT-7";
  t.structure = "http://crd.gov.pl/wzor/2016/08/05/3412/schemat.xsd dla VAT-7 wariant 17 schemat 1-0E";
  t.taxpayerId = "5260001246";
  t.taxpayerName = Cp("Zażółć Gęślą Jaźń Spółka Łódź ĄĘŚĆŃÓŹŻ");
  t.period = "12.2016";
  t.correction = Cp("00 (złożenie deklaracji)");
  t.digest = "3q2+7wAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA= [E84A8167250133E1B262D9EAC1FC8101]";
  t.accepted = Cp("tak - dokument przyjęty");
  t.signer = Cp("Józef Kowalski-Żółć (podpis UPO sprawdzony)");
  t.source = "VAT-7(17)-2016-12-00-UPO.XML";
  return t;
}

TEST(UpoPdf, HoldsEveryFieldAsTextWithPolishLetters) {
  if (!test::HostHasProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  test::TempDir dir;
  const std::filesystem::path pdf = dir.path() / "upo.pdf";
  const UpoPageText page = Sample();
  WriteUpoPdf(pdf, {page}, "upo");
  std::string text;
  ASSERT_EQ(test::RunHostShell("pdftotext -enc UTF-8 '" + test::HostPath(pdf) + "' -", text), 0);
  text = Collapsed(text);
  EXPECT_NE(text.find("Urzędowe Poświadczenie Odbioru dokumentu elektronicznego"), std::string::npos) << text;
  for (const UpoPageRow& row : UpoPageRows(page)) {
    SCOPED_TRACE(Cp1250ToUtf8(row.label));
    EXPECT_NE(text.find(Cp1250ToUtf8(row.label)), std::string::npos) << text;
    EXPECT_NE(text.find(Cp1250ToUtf8(row.value)), std::string::npos) << text;
  }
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
  EXPECT_NE(Collapsed(info).find("Pages: 2 "), std::string::npos) << info;
  EXPECT_NE(info.find("A4"), std::string::npos) << info;
}

}  // namespace
}  // namespace vat7
