#pragma once
// Every colour of the form drawing, as the toolkit's colour values: red in the lowest
// byte, then green, then blue, so that 0xBBGGRR reads blue, green, red.

#include "drawing/canvas.h"

namespace vat7 {

// Texts and "G" lines on screen; plain texts and "L" lines on paper.
constexpr ColourValue kBlack = 0x000000;
// A text's background outside every box; the brush every canvas starts with.
constexpr ColourValue kWhite = 0xFFFFFF;

// The screen: the image behind the page (red 255, green 250, blue 240), a warm white
// that sets the white boxes of the form apart.
constexpr ColourValue kPreviewBackground = 0xF0FAFF;
// The screen: "L" lines in light blue (85, 170, 255), apart from the black "G" lines.
constexpr ColourValue kPreviewLLine = 0xFFAA55;

// The paper: the declaration's values in blue (0, 0, 255), apart from the form's texts.
constexpr ColourValue kPrintFieldValue = 0xFF0000;
// The paper: "G" bands in grey (128, 128, 128), lighter than the black "L" lines.
constexpr ColourValue kPrintBand = 0x808080;

}  // namespace vat7
