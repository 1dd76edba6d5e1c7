/*
 * Draws a page by walking the same template lines four times, handing each drawable command on
 * twice: once for its bounds and once, in the pass of its item, to be drawn.
 */
#include "drawing/page_walk.h"

namespace vat7 {
namespace {

// The pass in which an item is drawn.
Pass DrawingPass(Item item) {
  switch (item) {
    case Item::Box:
      return Pass::Boxes;
    case Item::Text:
      return Pass::Texts;
    // Only Line gets here from DrawPage, which drops None beforehand.
    default:
      return Pass::Lines;
  }
}

// Bounds has to come first: the preview places its items relative to the smallest coordinates
// found there.
constexpr Pass kPasses[] = {Pass::Bounds, Pass::Boxes, Pass::Texts, Pass::Lines};

}  // namespace

Item ItemOf(char letter) {
  if (IsTextLetter(letter)) return Item::Text;
  if (letter == 'K') return Item::Box;
  if (letter == 'G' || letter == 'L') return Item::Line;
  return Item::None;
}

void DrawPage(const std::vector<std::string>& lines, CommandState& state, PageDrawing& drawing) {
  for (const Pass pass : kPasses) {
    WalkPage(lines, state, [&](const TemplateCommand& command) {
      const Item item = ItemOf(command.letter);
      if (item == Item::None) return;
      if (pass == Pass::Bounds) {
        drawing.Bound(item, command);
      } else if (pass == DrawingPass(item)) {
        if (item == Item::Box) drawing.DrawBox(command);
        if (item == Item::Text) drawing.DrawText(command);
        if (item == Item::Line) drawing.DrawLine(command);
      }
    });
    drawing.PassDone(pass);
  }
}

}  // namespace vat7
