// vat7-cli preview YEAR MONTH CORRECTION VERSION PAGE OUT.png [--height PIXELS]
//   [--trace FILE] [--metrics fixed]: the rebuild as the window runs it, then the page
// painted as the window's preview panel of PIXELS rows would show it.

#include <QImage>
#include <QPainter>

#include "cli/draw_args.h"
#include "cli/drawing_commands.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "drawing/preview.h"
#include "drawing/qt/gui_session.h"
#include "drawing/qt/qt_canvas.h"
#include "drawing/recording_canvas.h"

namespace vat7::cli {

const ArgsTable& PreviewArgs() {
  static const ArgsTable table{
      .positional = "YEAR MONTH CORRECTION VERSION PAGE OUT.png",
      .options = {{"--height", "PIXELS"}, {"--trace", "FILE"}, {"--metrics", "fixed"}},
      .exact = true};
  return table;
}

int PreviewCommand(Context& context, const std::vector<std::string>& rawArgs) {
  const CommandArgs args = ParseArgs("preview", rawArgs, PreviewArgs());
  // The panel shows the image's top rows.
  const int height =
      args.Has("--height") ? IntArg(args.Value("--height"), 2, kPreviewImageHeight, "--height") : 1000;
  const bool fixed = FixedMetrics(args);
  const PeriodChoice choice = DrawChoice(args);
  const std::string& out = args.positional[5];

  Session session = OpenDrawingSession(context, choice);

  GuiSession gui(GuiPlatform());
  QImage image(kPreviewImageWidth, kPreviewImageHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QtCanvas qtCanvas(painter);
  RecordingCanvas recording(&qtCanvas, fixed);
  const bool record = fixed || args.Has("--trace");
  session.preview.lastRow = static_cast<std::uint16_t>(height - 1);
  TimeOfDayDigits digits;
  PaintPreview(record ? static_cast<Canvas&>(recording) : qtCanvas, session.Drawing(), choice, digits);
  painter.end();

  const QString outPath = QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
  if (!image.copy(0, 0, height * 2 / 3, height).save(outPath, "PNG"))
    throw IoError("Nie mo\xBFna zapisa\xE6 \"" + Utf8ToCp1250Lossy(out) + "\"");
  WriteTraceIfAsked(args, recording);
  return kExitOk;
}

}  // namespace vat7::cli
