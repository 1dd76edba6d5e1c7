#pragma once
// The screen preview: the chosen page of the form drawn from its template, filled in
// with the declaration's values, scaled so that 560 template units fill the panel height.

#include <cstdint>

#include "declaration/period_choice.h"
#include "drawing/canvas.h"
#include "drawing/templates.h"

namespace vat7 {

class LineTable;

struct PreviewState {
  bool paintBusy = false;
  std::uint16_t previewLastRow = 0;  // height of the visible preview area less one
};

// Fills the image's top left 1950 by 2800 pixels with the background colour.
void ClearPreview(Canvas& canvas);

// Draws the page that selection.page names (page 2 for "2", else page 1), the boxes'
// missing colour digits taken from digits. Does nothing while state.paintBusy is set;
// clears it on every way out.
void PaintPreview(Canvas& canvas, PreviewState& state, CommandState& commands, const TemplatePages& pages,
                  const LineTable& table, const PeriodChoice& selection, RandomDigits& digits);

}  // namespace vat7
