// The parts of vat7-cli batch: the table and the CSV, the progress bar.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "cli/batch_report.h"
#include "cli/progress_bar.h"
#include "common/atomic_file.h"
#include "fixture.h"

namespace vat7::cli {
namespace {

// Checks batch output against exact strings (the table, the CSV and the progress line), and checks
// how a file is replaced on disk. Row builds a sample declaration with fixed columns and takes the
// four values that the tests vary. It sets no filing, so the last two columns stay empty unless
// SetRowFiling fills them. The progress bar is tested in two steps: its line as plain text from
// given numbers, then the redrawing, whose expected output is built from that same line function
// and a clock moved by hand.
BatchRow Row(std::string dir, std::string name, std::string toPay, std::string result) {
  BatchRow row;
  row.dir = std::move(dir);
  row.nip = "5260001246";
  row.name = std::move(name);
  row.period = "2016-12";
  row.correction = "00";
  row.version = "17";
  row.toPay = std::move(toPay);
  row.toRefund = "0";
  row.carryForward = "12,50";
  row.xml = "VAT-7(17)-2016-12-00.XML";
  row.result = std::move(result);
  return row;
}

// Widths count characters, not bytes: "żółw" is 4 characters but 7 bytes, so under the 7 wide
// "katalog" it needs 3 blanks before the 2 blank gap. Counted in bytes it would get none and the
// row would shift left.
TEST(BatchTable, ColumnsAlignedByCharactersAmountsToTheRight) {
  BatchRow filed = Row("żółw", "Łąka", "1.234.567", "gotowa");
  RowFiling filing;
  filing.state = RowFiling::State::kAccepted;
  filing.status = 200;
  filing.refId = "R1";
  filing.received = "2016-10-20T10:00:00";
  SetRowFiling(filed, filing);
  // The tab and the line feed in the folder name must come out as "?", or one row would break into
  // two lines. This row has no filing, so its line ends right after the result.
  const std::string table = FormatTable({filed, Row("a\tb\nc", "Nowak Józef", "5", "okres niedostępny")});
  EXPECT_EQ(
      table,
      "katalog  NIP         nazwa        okres    korekta  wersja  do zapłaty  do zwrotu  do przeniesienia"
      "  plik XML                  wynik              wysyłka         UPO\n"
      "żółw     5260001246  Łąka         2016-12  00       17       1.234.567          0             12,50"
      "  VAT-7(17)-2016-12-00.XML  gotowa             przyjęta (200)  R1, 2016-10-20T10:00:00\n"
      "a?b?c    5260001246  Nowak Józef  2016-12  00       17               5          0             12,50"
      "  VAT-7(17)-2016-12-00.XML  okres niedostępny\n");
}

TEST(BatchTable, NoRowsStillAHeaderAndNoBlanksAtLineEnds) {
  EXPECT_EQ(FormatTable({}),
            "katalog  NIP  nazwa  okres  korekta  wersja  do zapłaty  do zwrotu  do przeniesienia  plik XML  "
            "wynik  wysyłka  UPO\n");
  BatchRow empty;
  empty.dir = "x";
  const std::string table = FormatTable({empty});
  EXPECT_TRUE(table.ends_with("\nx\n")) << table;
}

TEST(BatchCsv, ByteOrderMarkSemicolonsHeaderAndQuotedFields) {
  const struct {
    const char* field;
    const char* written;
  } cases[] = {
      {"plain", "plain"},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"zażółć, 1.234,56", "zażółć, 1.234,56"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string csv = FormatCsv({Row(c.field, "n", "1", "gotowa")});
    // Only a semicolon, a quotation mark, CR or LF brings quotes; a comma or a Polish letter does
    // not. The unset filing still writes its two empty fields, so the row keeps as many fields as
    // the header.
    EXPECT_EQ(
        csv,
        "\xEF\xBB\xBFkatalog;NIP;nazwa;okres;korekta;wersja;do zapłaty;do zwrotu;do przeniesienia;plik XML;"
        "wynik;wysyłka;UPO\r\n" +
            std::string(c.written) +
            ";5260001246;n;2016-12;00;17;1;0;12,50;VAT-7(17)-2016-12-00.XML;gotowa;;\r\n");
  }
}

TEST(BatchCsv, ReplacedAsAWholeAndKeptOnFailure) {
  test::TempDir dir;
  const auto file = dir.path() / u8"miesiąc.csv";
  test::WriteBytes(file, "old");
  ReplaceFileContents(file, "new content");
  EXPECT_EQ(test::ReadBytes(file), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file left";
  // A directory where the file belongs: an error, nothing else changes.
  std::filesystem::create_directory(dir.path() / "d.csv");
  EXPECT_THROW(ReplaceFileContents(dir.path() / "d.csv", "x"), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "d.csv"));
  EXPECT_THROW(ReplaceFileContents(dir.path() / u8"emoji\U0001F600.csv", "x"), std::invalid_argument);
  // The two entries are the first file and the directory d.csv: neither failed call left anything
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ProgressBar, LineShowsCountBarRateAndTimeLeft) {
  const struct {
    std::size_t done, total;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 1000, 0.0, "   0/1000 [....................]"},
      {250, 1000, 10.0, " 250/1000 [#####...............]  25,0 kat./s  pozostało 0:30"},
      {1, 3, 0.5, "1/3 [######..............]  2,0 kat./s  pozostało 0:01"},
      {10, 100000, 1.0, "    10/100000 [....................]  10,0 kat./s  pozostało 2:46:39"},
      {7, 7, 2.0, "7/7 [####################]  3,5 kat./s"},
  };
  // For 250 of 1000 in 10 s: 5 of 20 cells, 25 per second, 750 left, so 0:30. Cells round down: 1
  // of 3 fills 6. With no time passed there is no rate, and when all are done no time left.
  for (const auto& c : cases) EXPECT_EQ(ProgressBar::Line(c.done, c.total, c.seconds), c.line);
}

TEST(ProgressBar, RedrawsInPlaceAtMostTenTimesASecondAndClearsItsLine) {
  std::ostringstream out;
  auto now = std::chrono::steady_clock::time_point{};
  // The clock is captured by reference, so adding to now moves the bar's time without any
  // sleeping.
  ProgressBar bar(out, 4, [&now] { return now; });
  now += std::chrono::milliseconds(500);
  bar.Update(1);
  now += std::chrono::milliseconds(50);
  bar.Update(2);  // too soon: not drawn
  now += std::chrono::milliseconds(60);
  bar.Update(3);
  bar.Update(4);  // the last one always
  // Seconds since the bar was made: 500 ms, then 500 + 50 + 60 = 610 ms.
  const std::string l1 = ProgressBar::Line(1, 4, 0.5);
  const std::string l3 = ProgressBar::Line(3, 4, 0.61);
  const std::string l4 = ProgressBar::Line(4, 4, 0.61);
  // Stops the test before the unsigned subtraction below could wrap around; the last line is
  // shorter because it shows no time left.
  ASSERT_GT(l3.size(), l4.size());
  std::string expected = "\r" + l1 + "\r" + l3 +
                         std::string(l1.size() > l3.size() ? l1.size() - l3.size() : 0, ' ') + "\r" + l4 +
                         std::string(l3.size() - 1 - l4.size(), ' ');  // "ł" is two bytes
  EXPECT_EQ(out.str(), expected);
  bar.Finish();
  EXPECT_EQ(out.str(), expected + "\r" + std::string(l4.size(), ' ') + "\r");
}

}  // namespace
}  // namespace vat7::cli
