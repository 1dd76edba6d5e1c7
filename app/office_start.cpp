/*
 * Turns the office window's command line into a folder, a period and a flag to run at once, and
 * works out the month to offer first. The folder is checked before the year and the year before
 * the month; the first wrong one ends the parsing with its message and the usage line.
 */
#include "app/office_start.h"

#include <algorithm>

#include "app/start_directory.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] = "Użycie: vat7 --biuro [FOLDER [ROK MIESIĄC]]";

bool IsDigits(const QString& text, int length) {
  if (text.size() != length) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

OfficeStart OfficeStartFromArguments(const QStringList& arguments, const fs::path& current) {
  OfficeStart start;
  // A wrong year or month leaves folder already filled in, so a caller has to look at error first.
  const auto wrong = [&](const QString& why) {
    start.error = why + QStringLiteral("\n\n") + QString::fromUtf8(kUsage);
    return start;
  };
  if (arguments.size() == 2 || arguments.size() > 3)
    return wrong(QStringLiteral("Podaj sam folder albo folder, rok i miesiąc."));
  if (arguments.isEmpty()) return start;
  const StartDirectory dir = StartDirectoryFromArguments({arguments.front()}, current);
  if (!dir.error.isEmpty()) return wrong(dir.error);
  start.folder = dir.dir;
  if (arguments.size() == 3) {
    if (!IsDigits(arguments[1], 4)) return wrong(QStringLiteral("Rok to cztery cyfry (2016)."));
    // toInt alone would take "+9" as 9; IsDigits refuses it, and also "9" for its length.
    const int month = arguments[2].toInt();
    if (!IsDigits(arguments[2], 2) || month < 1 || month > 12)
      return wrong(QStringLiteral("Miesiąc to dwie cyfry od 01 do 12."));
    start.year = arguments[1];
    start.month = arguments[2];
    start.runAtOnce = true;
  }
  return start;
}

void DeclaredMonth(const Date& today, QString& year, QString& month) {
  const YearMonth declared = DeclaredMonth(today);
  year = QString::number(declared.year);
  month = QStringLiteral("%1").arg(declared.month, 2, 10, QLatin1Char('0'));
}

}  // namespace vat7
