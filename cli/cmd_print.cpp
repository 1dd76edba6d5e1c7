// vat7-cli print YEAR MONTH CORRECTION VERSION PAGE OUT.pdf [--margins 1|2|3]
//   [--resolution DPI] [--page-size W H] [--trace FILE] [--metrics fixed]: the rebuild as
// the window runs it, then the page printed by the window's printing code into a PDF
// file on A4, or onto a virtual printer of W by H device pixels (nothing is written then).

#include <QImage>
#include <QPainter>

#include "cli/draw_args.h"
#include "cli/drawing_commands.h"
#include "common/files.h"
#include "drawing/print.h"
#include "drawing/qt/gui_session.h"
#include "drawing/qt/qt_canvas.h"
#include "drawing/qt/qt_printer.h"
#include "drawing/recording_canvas.h"
#include "drawing/virtual_printer.h"

namespace vat7::cli {
namespace {
// The printable area of a virtual printer: up to a 1200 dpi A3 page and more. A text is
// fitted by trying its heights one by one, so a much larger page takes very long.
constexpr int kMaxPageSide = 30000;
}  // namespace

const ArgsTable& PrintArgs() {
  static const ArgsTable table{.positional = "YEAR MONTH CORRECTION VERSION PAGE OUT.pdf",
                               .options = {{"--margins", "1|2|3"},
                                           {"--resolution", "DPI"},
                                           {"--page-size", "W H"},
                                           {"--trace", "FILE"},
                                           {"--metrics", "fixed"}},
                               .exact = true};
  return table;
}

int PrintCommand(Context& context, const std::vector<std::string>& rawArgs) {
  const CommandArgs args = ParseArgs("print", rawArgs, PrintArgs());
  const int margins = args.Has("--margins") ? IntArg(args.Value("--margins"), 1, 3, "--margins") : 1;
  const int resolution =
      args.Has("--resolution") ? IntArg(args.Value("--resolution"), 50, 2400, "--resolution") : 600;
  const bool fixed = FixedMetrics(args);
  const bool virtualPage = args.Has("--page-size");
  const std::string& out = args.positional[5];
  if (!virtualPage && out == "-") throw UsageError{"print writes a PDF file: OUT.pdf is a file name"};
  const PeriodChoice choice = DrawChoice(args);

  Session session = OpenDrawingSession(context, choice);

  GuiSession gui(GuiPlatform());
  // The virtual page is measured with the faces of the screen; nothing of it is kept.
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter scratchPainter(&scratch);
  QtCanvas measuring(scratchPainter);
  std::unique_ptr<Printer> printer;
  if (virtualPage) {
    const auto& size = args.options.at("--page-size");
    printer = std::make_unique<VirtualPrinter>(IntArg(size[0], 1, kMaxPageSide, "--page-size"),
                                               IntArg(size[1], 1, kMaxPageSide, "--page-size"), measuring);
  } else {
    printer = std::make_unique<PdfPrinter>(PathFromUtf8(out), resolution);
  }
  RecordingCanvas recording(&printer->GetCanvas(), fixed);
  RecordingPrinter recorded(*printer, recording);
  TimeOfDayDigits digits;
  // The list's entries are numbered from 1 on the command line.
  PrnKlik(recorded, session.Drawing(), choice, MarginModeAt(margins - 1), context.status.status, digits);

  WriteTraceIfAsked(args, recording);
  return kExitOk;
}

}  // namespace vat7::cli
