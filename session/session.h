#pragma once
// The state of one run of the window or of one vat7-cli command.

#include <filesystem>
#include <memory>

#include "common/date.h"
#include "declaration/line_table.h"
#include "drawing/drawing_context.h"
#include "drawing/templates.h"

namespace vat7 {

class DeclarationSchema;
class Status;

// The single instances of one run: the working directory, the date a build takes as
// today's, the line table, the loaded template pages, the template reading state, the
// preview state (preview.paintBusy, preview.lastRow), printBusy and tickCount. The window
// owns one, vat7-cli another; each test builds a fresh one.
struct Session {
  Session(std::filesystem::path workingDir, Date todaysDate, Status& statusLine)
      : dir(std::move(workingDir)), today(todaysDate), status(statusLine) {}

  std::filesystem::path dir;
  Date today;
  Status& status;
  LineTable table;
  TemplatePages pages;
  CommandState commands;
  PreviewState preview;
  bool printBusy = false;
  int tickCount = 0;
  // The tax authority's schema that every written variant-17 declaration is checked
  // against, read once for the run; none: no check.
  std::shared_ptr<DeclarationSchema> schema;

  // What the preview and printing of this run work with, bound to the members above.
  DrawingContext Drawing() { return {pages, commands, table, preview, printBusy}; }
};

}  // namespace vat7
