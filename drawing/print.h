#pragma once
// Printing the page shown: one job holding one page of the form, drawn from the same
// template as the preview in the same four passes, scaled so that the page's 560 units
// come close to the printable height, and placed across the page by the margin mode.

#include <cstdint>
#include <functional>
#include <string>

#include "declaration/period_choice.h"
#include "drawing/drawing_context.h"
#include "drawing/printer.h"
#include "drawing/templates.h"

namespace vat7 {

class Status;

// How the page is placed across the paper: the margin list's entries ("  oba z lewej  ",
// " lewy / prawy", " symetryczne "), or none selected, which places it as kBothLeft does.
enum class MarginMode { kNone = -1, kBothLeft = 0, kLeftRight = 1, kSymmetric = 2 };

// The mode of the margin list's entry at index (from 0); kNone for any other index.
MarginMode MarginModeAt(int index);

// "VAT-7(vv)-yyyy-mm-cc-p" from the lists' values.
std::string JobTitle(const PeriodChoice& selection);

// Where a page goes on the paper. Device coordinates are held in 32 bits.
struct PrintLayout {
  double scale;  // device pixels per template unit
  std::int32_t offsetX, offsetY;
  int penWidth;
  Orientation orientation;
};

// The job set-up after the bounds pass: pageWidth and pageHeight are the printable area
// as read before the orientation is set; maxX and maxY the page's content bounds; page
// the value of the page list ("1", "2"). When no trial of the scale search fits, 560
// units are made exactly the printable height.
PrintLayout LayOutPrint(int pageWidth, int pageHeight, int maxX, int maxY, MarginMode marginMode,
                        const std::string& page);

// PrnKlik: prints the page that selection.page names (page 2 for "2", else page 1) as one
// job, the boxes' missing colour digits taken from digits. Does nothing while
// context.printBusy is set; clears it on every way out. Writes "Idzie wydruk ..." straight
// into the status panel, lets pending events run once (processPending), and ends with
// "<title> gotowy.". Throws PrintError when the printer fails, and IoError when the
// current directory cannot be made current again.
void PrnKlik(Printer& printer, const DrawingContext& context, const PeriodChoice& selection,
             MarginMode marginMode, Status& status, RandomDigits& digits,
             const std::function<void()>& processPending = {});

}  // namespace vat7
