/*
 * Loads the form templates from the source tree and prepares what a test needs to paint them.
 * References collects the keys found in a page's commands, FullValues gives each of those keys a
 * wide value, and PaintPage draws a page with the resulting table through PaintPreview.
 */
#include "forms_support.h"

#include "common/cp1250.h"
#include "common/status.h"
#include "drawing/command_walk.h"
#include "drawing/preview.h"
#include "test_paths.h"

namespace vat7 {

TemplatePages LoadForm(const std::string& version) {
  TemplatePages pages;
  MemoryStatus s;
  const std::filesystem::path forms = std::filesystem::path(test::kSourceDir) / "forms";
  LoadTemplatePage(forms, version, '1', pages, s.status);
  LoadTemplatePage(forms, version, '2', pages, s.status);
  return pages;
}

std::set<std::string> References(const std::vector<std::string>& lines) {
  std::set<std::string> keys;
  CommandState state;
  WalkPage(lines, state, [&](const TemplateCommand& c) {
    const std::string& rest = state.commandLine;
    if (IsTextLetter(c.letter) && rest.starts_with(".")) {
      // The key stands between the first two dots: ".K45.rest" gives K45. Without a second dot
      // there is no key.
      const std::size_t second = rest.find('.', 1);
      if (second != std::string::npos) keys.insert(rest.substr(1, second - 1));
    }
  });
  return keys;
}

FormValues FullValues(const TemplatePages& pages) {
  FormValues values;
  for (const int page : {1, 2}) {
    for (const std::string& key : References(pages.Lines(page))) {
      // K followed by digits alone is an amount: K45 is, KUS and a bare K are not.
      const bool amount =
          key.size() > 1 && key[0] == 'K' && key.find_first_not_of("0123456789", 1) == std::string::npos;
      // The widest values a declaration holds: eight-digit amounts, a long name line.
      std::string value = "X";
      if (amount) value = "-12.345.678";
      if (key == "NIU") value = Cp("KOWALSKA-WIŚNIEWSKA, ANNA, 12-05-1978");
      if (key == "oDa") value = "1 4 - 1 0 - 2 0 1 6";
      if (key == "NIP") value = "725-180-11-26";
      if (key == "Rok") value = "2 0 1 6";
      if (key == "Mie") value = "0 9";
      if (key == "KUS") value = "1228";
      if (key == "oTe") value = "+48 18 264 51 37";
      // Stored both ways, so that a test can look up by key what the table holds.
      values.byKey[key] = value;
      values.table.AddLine(key, value);
    }
  }
  return values;
}

void PaintPage(Canvas& canvas, const TemplatePages& pages, const LineTable& table, int page) {
  PreviewState state;
  // Rows count from 0, so 999 makes a height of 1000.
  state.lastRow = 999;
  CommandState commands;
  bool printBusy = false;
  PeriodChoice selection;
  selection.page = page == 2 ? " 2" : " 1";
  TimeOfDayDigits digits;
  PaintPreview(canvas, {pages, commands, table, state, printBusy}, selection, digits);
}

}  // namespace vat7
