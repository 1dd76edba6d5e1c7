#pragma once
// One pass over a page's template lines, as both drawings read them: "F" lines set the
// two faces, every other line gives its letter and its four numbers (low 16 bits kept,
// each pair ordered so that the smaller comes first); the rest stays in the command line.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drawing/templates.h"

namespace vat7 {

struct TemplateCommand {
  char letter;
  std::int16_t top, bottom, left, right;
};

inline std::int16_t Low16(std::int32_t n) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(n)); }

inline bool IsTextLetter(char c) {
  return c == 'C' || c == 'P' || c == 'T' || c == 'c' || c == 'p' || c == 't';
}

template <typename Act>
void WalkPage(const std::vector<std::string>& lines, CommandState& state, Act&& act) {
  for (const std::string& line : lines) {
    state.commandLine = line;
    const char letter = CommandLetter(state);
    if (letter == 'F') {
      state.normalFont = NextWord(state);
      state.fieldFont = NextWord(state);
      continue;
    }
    TemplateCommand c{letter, 0, 0, 0, 0};
    c.top = Low16(NextNumber(state));
    c.bottom = Low16(NextNumber(state));
    c.left = Low16(NextNumber(state));
    c.right = Low16(NextNumber(state));
    if (c.top > c.bottom) std::swap(c.top, c.bottom);
    if (c.left > c.right) std::swap(c.left, c.right);
    act(c);
  }
}

}  // namespace vat7
