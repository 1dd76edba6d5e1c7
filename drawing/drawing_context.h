#pragma once
// What drawing a page of the form works with, handed over whole by every caller (the
// window, each vat7-cli command, the batch's PDF files): the loaded template pages, the
// template reading state, the finished line table, and the flags that keep a preview or a
// print job from starting while one runs. The Session holds the pieces
// (Session::Drawing()); a test binds pieces of its own.

#include <cstdint>

#include "drawing/templates.h"

namespace vat7 {

class LineTable;

struct PreviewState {
  bool paintBusy = false;
  std::uint16_t lastRow = 0;  // height of the visible preview area less one
};

struct DrawingContext {
  const TemplatePages& pages;
  CommandState& commands;
  const LineTable& table;
  PreviewState& preview;
  bool& printBusy;
};

}  // namespace vat7
