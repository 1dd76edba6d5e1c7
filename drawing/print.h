#pragma once
// Printing the page shown: one job holding one page of the form, drawn from the same
// template as the preview in the same four passes, scaled so that the page's 560 units
// come close to the printable height, and placed across the page by the margin mode.

#include <cstdint>
#include <functional>
#include <string>

#include "declaration/period_choice.h"
#include "drawing/printer.h"
#include "drawing/templates.h"

namespace vat7 {

class LineTable;
class Status;

// The entries of the margin list, in this order; -1 when nothing is selected.
enum MarginMode : int { kMarginsBothLeft = 0, kMarginsLeftRight = 1, kMarginsSymmetric = 2 };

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
PrintLayout LayOutPrint(int pageWidth, int pageHeight, int maxX, int maxY, int marginMode,
                        const std::string& page);

// PrnKlik: prints the page that selection.page names (page 2 for "2", else page 1) as one
// job, the boxes' missing colour digits taken from digits. Does nothing while printBusy
// is set; clears it on every way out. Writes "Idzie wydruk ..." straight into the status
// panel, lets pending events run once (processPending), and ends with "<title> gotowy.". Throws PrintError
// when the printer fails, and IoError when the current directory cannot be made current again.
void PrnKlik(Printer& printer, bool& printBusy, CommandState& commands, const TemplatePages& pages,
             const LineTable& table, const PeriodChoice& selection, int marginMode, Status& status,
             RandomDigits& digits, const std::function<void()>& processPending = {});

}  // namespace vat7
