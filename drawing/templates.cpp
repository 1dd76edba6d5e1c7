/*
 * Loads the drawing commands of a form page and takes single command lines apart. The readers
 * share CommandState: NextWord cuts the first word off commandLine, CommandLetter and NextNumber
 * are built on it, and ResolveCellText takes what is left as the cell's text. The order of calls
 * therefore decides which part of the line each one sees.
 */
#include "drawing/templates.h"

#include <chrono>

#include "common/line_reader.h"
#include "common/status.h"
#include "common/text.h"
#include "declaration/line_table.h"

namespace vat7 {

void LoadTemplatePage(const std::filesystem::path& dir, std::string_view formVersion, char pageChar,
                      TemplatePages& pages, Status& status) {
  // Any character but '2' fills page 1. The page is emptied before the file is opened, so a
  // missing file leaves it empty and not with the lines of an earlier load.
  std::vector<std::string>& lines = pages.page.at(pageChar == '2' ? 1 : 0);
  lines.clear();
  const std::string name = Cut("VAT-7(" + std::string(formVersion) + ")-" + pageChar + ".7TF");
  LineReader reader;
  if (!reader.Open(dir, name)) {
    status.ReportMissing(name);
    return;
  }
  // A read error leaves the lines stored so far in place.
  std::string_view line;
  while (reader.Next(line)) {
    // Lines of 16 characters or fewer are dropped and do not count towards the limit.
    if (lines.size() < static_cast<std::size_t>(TemplatePages::kMaxLines) && line.size() > 16)
      lines.emplace_back(line);
  }
  reader.Close();
  status.ReportLoaded(name, IntText(static_cast<std::int16_t>(lines.size())) + " wierszy");
}

// Blanks after the word go with it: "R 10  20" loses "R" and keeps "10  20". A leading blank gives
// an empty word and removes only the blanks.
std::string NextWord(CommandState& state) {
  std::string& line = state.commandLine;
  const std::size_t blank = line.find(' ');
  std::string word;
  if (blank == std::string::npos) {
    word = std::move(line);
    line.clear();
  } else {
    word = line.substr(0, blank);
    const std::size_t rest = line.find_first_not_of(' ', blank + 1);
    line.erase(0, rest == std::string::npos ? line.size() : rest);
  }
  return Cut(word);
}

char CommandLetter(CommandState& state) {
  const std::string word = NextWord(state);
  return word.empty() ? ' ' : word.front();
}

std::int32_t NextNumber(CommandState& state) { return TextInt(NextWord(state)); }

void TimeOfDayDigits::StartWord() {
  // The millisecond of the day plus one: a seed of 0 would act as 1 and give two
  // milliseconds the same digits.
  constexpr long long kMillisecondsPerDay = 24LL * 60 * 60 * 1000;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto millisecondOfDay =
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % kMillisecondsPerDay;
  random_.seed(static_cast<std::minstd_rand::result_type>(millisecondOfDay + 1));
}

ColourValue HexColour(std::string_view word, RandomDigits& digits) {
  // A colour is six hexadecimal digits; a missing one is light: "C" to "F".
  constexpr int kDigits = 6;
  constexpr ColourValue kLowestLightDigit = 0xC;
  word = word.substr(0, kMaxText);
  digits.StartWord();

  ColourValue value = 0;
  int taken = 0;
  // Other characters, small letters too, are skipped and not counted: "FgF" gives two digits, and
  // four are left to draw. With remainders 0, 1, 2 and 3 the colour is then FFCDEF.
  for (const char c : word) {
    if (taken == kDigits) break;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) continue;
    value = value * 16 + static_cast<ColourValue>(digit);
    ++taken;
  }
  for (; taken < kDigits; ++taken) value = value * 16 + kLowestLightDigit + digits.Next() % 4;
  return value;
}

std::string FieldValue(const LineTable& table, std::string_view key) {
  return table.Lookup(key).value_or("");
}

// A cell ".12.abc" looks up "12"; with an empty table it becomes "abc", the part after the second
// dot. Without a second dot the text is not looked up, yet the cell still counts as a field.
bool ResolveCellText(CommandState& state, const LineTable& table) {
  std::string& text = state.commandLine;
  const bool field = !text.empty() && text.front() == '.';
  if (field) {
    const std::size_t second = text.find('.', 1);  // 0-based index of the second dot
    if (second != std::string::npos) {
      if (table.Empty()) {
        text.erase(0, second + 1);
      } else {
        text = FieldValue(table, std::string_view(text).substr(1, second - 1));
      }
    }
  }
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return field;
}

}  // namespace vat7
