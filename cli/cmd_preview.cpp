// vat7-cli preview YEAR MONTH CORRECTION VERSION PAGE OUT.png [--height PIXELS]
//   [--trace FILE] [--metrics fixed]: the rebuild as the window runs it, then the page
// painted as the window's preview panel of PIXELS rows would show it.

#include <QImage>
#include <QPainter>
#include <sstream>

#include "cli/core_commands.h"
#include "cli/draw_args.h"
#include "cli/drawing_commands.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "drawing/preview.h"
#include "drawing/qt/gui_session.h"
#include "drawing/qt/qt_canvas.h"
#include "drawing/recording_canvas.h"
#include "session/rebuild.h"

namespace vat7::cli {

int PreviewCommand(Context& context, const std::vector<std::string>& rawArgs) {
  const DrawArgs args = ParseDrawArgs(rawArgs, {{"--height", 1}, {"--trace", 1}, {"--metrics", 1}});
  if (args.positional.size() != 6)
    throw UsageError{"preview takes YEAR MONTH CORRECTION VERSION PAGE OUT.png"};
  // The panel shows the image's top rows; the image is 2800 rows high.
  const int height =
      args.Has("--height") ? IntArg(args.options.at("--height")[0], 2, 2800, "--height") : 1000;
  const bool fixed = args.Has("--metrics");
  if (fixed && args.options.at("--metrics")[0] != "fixed") throw UsageError{"--metrics takes fixed"};
  const PeriodChoice choice = DrawChoice(args);
  const std::string& out = args.positional[5];

  Session session = OpenSession(context);
  Rebuild(session, choice);
  LoadFormPages(session, choice.FormVersion());

  GuiSession gui;
  QImage image(1950, 2800, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QtCanvas qtCanvas(painter);
  RecordingCanvas recording(&qtCanvas, fixed);
  const bool record = fixed || args.Has("--trace");
  session.preview.previewLastRow = static_cast<std::uint16_t>(height - 1);
  TimeOfDayDigits digits;
  PaintPreview(record ? static_cast<Canvas&>(recording) : qtCanvas, session.preview, session.commands,
               session.pages, session.table, choice, digits);
  painter.end();

  const QString outPath = QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
  if (!image.copy(0, 0, height * 2 / 3, height).save(outPath, "PNG"))
    throw IoError("Nie mo\xBFna zapisa\xE6 \"" + Utf8ToCp1250Lossy(out) + "\"");
  if (args.Has("--trace")) {
    std::ostringstream trace;
    recording.WriteTrace(trace);
    WriteTraceFile(args.options.at("--trace")[0], trace.str());
  }
  return kExitOk;
}

}  // namespace vat7::cli
