#pragma once
// Form templates: one file of drawing commands per page ("VAT-7(vv)-p.7TF"), and the
// reading of one command line.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/canvas.h"

namespace vat7 {

class LineTable;
class Status;

// The loaded pages 1 and 2 of the chosen form version, each up to 500 lines.
struct TemplatePages {
  static constexpr int kMaxLines = 500;
  std::array<std::vector<std::string>, 2> page;  // page[0] is page 1

  const std::vector<std::string>& Lines(int pageNumber) const { return page.at(pageNumber == 2 ? 1 : 0); }
  std::uint16_t TemplateLineCount(int pageNumber) const {
    return static_cast<std::uint16_t>(Lines(pageNumber).size());
  }
};

// Loads page pageChar ('1' or '2') of formVersion from dir into pages, and reports the
// file loaded ("N wierszy") or missing. Throws IoError when the file is there but cannot
// be opened or read.
void LoadTemplatePage(const std::filesystem::path& dir, std::string_view formVersion, char pageChar,
                      TemplatePages& pages, Status& status);

// The state the drawings share while they read template lines: the line being read and
// the two faces that "F" lines set.
struct CommandState {
  std::string commandLine;
  std::string normalFont = "Arial CE";
  std::string fieldFont = "Arial Black CE";
};

std::string NextWord(CommandState& state);
char CommandLetter(CommandState& state);
std::int32_t NextNumber(CommandState& state);  // callers keep the low 16 bits
ColourValue HexColour(std::string_view word);
// The value the table holds for key; an empty text when it holds none.
std::string FieldValue(const LineTable& table, std::string_view key);
// Replaces state.commandLine (the rest of a text-cell line) by the text to draw; true
// when the cell is a field reference.
bool ResolveCellText(CommandState& state, const LineTable& table);

}  // namespace vat7
