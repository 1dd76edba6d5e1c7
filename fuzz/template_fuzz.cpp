// Template pages and command lines: the input is loaded as a template page and painted
// onto a recording canvas, and each of its lines is read word by word as a command. No
// input may crash, hang, or store more than 500 lines of more than 250 bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/status.h"
#include "declaration/line_table.h"
#include "drawing/preview.h"
#include "drawing/recording_canvas.h"
#include "drawing/templates.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vat7::fuzz::WriteFile("VAT-7(17)-1.7TF", data, size);
  vat7::MemoryStatus status;
  vat7::TemplatePages pages;
  vat7::LoadTemplatePage(vat7::fuzz::WorkDir(), "17", '1', pages, status.status);
  if (pages.TemplateLineCount(1) > vat7::TemplatePages::kMaxLines) std::abort();

  vat7::LineTable table;
  table.AddLine("K10", "1.234");
  table.AddLine("Naz", "ABC");
  vat7::CommandState commands;
  vat7::TimeOfDayDigits digits;
  for (const std::string& line : pages.Lines(1)) {
    if (line.size() > 250) std::abort();
    commands.commandLine = line;
    vat7::CommandLetter(commands);
    for (int i = 0; i < 4; ++i) vat7::NextNumber(commands);
    const std::string rest = commands.commandLine;
    vat7::HexColour(rest, digits);
    vat7::ResolveCellText(commands, table);
    if (commands.commandLine.size() > 250) std::abort();
  }

  for (const bool emptyTable : {false, true}) {
    vat7::LineTable drawn;
    if (!emptyTable) drawn = table;
    vat7::RecordingCanvas canvas;
    vat7::PreviewState state;
    state.lastRow = 999;
    bool printBusy = false;
    vat7::PeriodChoice selection{" 2016", " 09", " 00", " 17", " 1"};
    vat7::PaintPreview(canvas, {pages, commands, drawn, state, printBusy}, selection, digits);
    if (state.paintBusy) std::abort();
  }
  return 0;
}
