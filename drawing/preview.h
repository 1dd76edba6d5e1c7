#pragma once
// The screen preview: the chosen page of the form drawn from its template, filled in
// with the declaration's values, scaled so that 560 template units fill the panel height.

#include "declaration/period_choice.h"
#include "drawing/canvas.h"
#include "drawing/drawing_context.h"
#include "drawing/templates.h"

namespace vat7 {

// The image the preview is drawn on; the panel shows its top left part.
inline constexpr int kPreviewImageWidth = 1950;
inline constexpr int kPreviewImageHeight = 2800;

// Fills the whole preview image (kPreviewImageWidth by kPreviewImageHeight from the top
// left corner) with the background colour.
void ClearPreview(Canvas& canvas);

// Draws the page that selection.page names (page 2 for "2", else page 1) so that 560
// units fill context.preview.lastRow pixels, the boxes' missing colour digits taken from
// digits. Does nothing while context.preview.paintBusy is set; clears it on every way out.
void PaintPreview(Canvas& canvas, const DrawingContext& context, const PeriodChoice& selection,
                  RandomDigits& digits);

}  // namespace vat7
