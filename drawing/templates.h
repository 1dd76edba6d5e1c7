#pragma once
// Form templates: one file of drawing commands per page ("VAT-7(vv)-p.7TF"), and the
// reading of one command line.

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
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

// The faces of plain cell texts and of field values: the preview's defaults, which "F"
// lines change, and the paper's fixed faces.
inline constexpr const char* kNormalFace = "Arial CE";
inline constexpr const char* kFieldFace = "Arial Black CE";

// The state the drawings share while they read template lines: the line being read and
// the two faces that "F" lines set.
struct CommandState {
  std::string commandLine;
  std::string normalFont = kNormalFace;
  std::string fieldFont = kFieldFace;
};

// Where HexColour takes the digits that a colour word lacks.
class RandomDigits {
 public:
  virtual ~RandomDigits() = default;
  // Called once for every colour word, before any of its digits is drawn.
  virtual void StartWord() {}
  // A random whole number; a missing digit is 12 plus its remainder by 4.
  virtual std::uint32_t Next() = 0;
};

// The program's source: seeded afresh from the time of day in milliseconds at every
// colour word, so that words read within one millisecond get the same digits.
class TimeOfDayDigits final : public RandomDigits {
 public:
  void StartWord() override;
  std::uint32_t Next() override { return random_(); }

 private:
  std::minstd_rand random_;
};

std::string NextWord(CommandState& state);
char CommandLetter(CommandState& state);
std::int32_t NextNumber(CommandState& state);  // callers keep the low 16 bits
// The colour a word gives: up to six digits "0" to "9" and "A" to "F", most significant
// first (blue, green, red); every missing digit is a random one from "C" to "F".
ColourValue HexColour(std::string_view word, RandomDigits& digits);
// The value the table holds for key; an empty text when it holds none.
std::string FieldValue(const LineTable& table, std::string_view key);
// Replaces state.commandLine (the rest of a text-cell line) by the text to draw; true
// when the cell is a field reference.
bool ResolveCellText(CommandState& state, const LineTable& table);

}  // namespace vat7
