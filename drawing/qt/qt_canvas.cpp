#include "drawing/qt/qt_canvas.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <mutex>

#include "common/cp1250.h"

namespace vat7 {
namespace {

struct FaceInfo {
  QString family;
  bool alwaysBold;
};

FaceInfo Face(const std::string& face) {
  if (face == "Arial Black CE") return {QStringLiteral("DejaVu Sans"), true};
  if (face == "Small Fonts") return {QStringLiteral("DejaVu Sans Condensed"), false};
  if (face == "Arial CE" || face == "Arial") return {QStringLiteral("Liberation Sans"), false};
  return {ToQString(face), false};
}

// The pixel size (em height) whose character cell (ascent + descent) is closest to
// cellHeight, from the face's own proportions.
int PixelSizeForCell(const QFont& base, int cellHeight) {
  static QHash<QString, double> ratios;  // cell height per pixel of em
  const QString key = base.family() + (base.bold() ? QStringLiteral("/b") : QStringLiteral("/n"));
  auto it = ratios.find(key);
  if (it == ratios.end()) {
    QFont probe(base);
    probe.setPixelSize(1000);
    const QFontMetricsF m(probe);
    it = ratios.insert(key, (m.ascent() + m.descent()) / 1000.0);
  }
  return std::max(1, static_cast<int>(std::lround(cellHeight / it.value())));
}

}  // namespace

void InstallFontSubstitutions() {
  static std::once_flag once;
  std::call_once(once, [] {
    QFont::insertSubstitution(QStringLiteral("Arial CE"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial Black CE"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Small Fonts"), QStringLiteral("DejaVu Sans Condensed"));
  });
}

QColor ToQColor(ColourValue colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

QString ToQString(const std::string& cp1250Text) {
  const std::u32string u = Cp1250ToU32(cp1250Text);
  return QString::fromUcs4(u.data(), static_cast<qsizetype>(u.size()));
}

QtCanvas::QtCanvas(QPainter& painter) : painter_(painter) {
  InstallFontSubstitutions();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  ApplyPen();
  painter_.setBrush(ToQColor(state_.brushColour));
}

void QtCanvas::ApplyPen() {
  QPen pen(ToQColor(state_.penColour));
  pen.setWidth(std::max(1, state_.penWidth));
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_.setPen(pen);
}

void QtCanvas::SetPenColour(ColourValue colour) {
  state_.penColour = colour;
  ApplyPen();
}

void QtCanvas::SetPenWidth(int width) {
  state_.penWidth = width;
  ApplyPen();
}

void QtCanvas::SetBrushColour(ColourValue colour) {
  state_.brushColour = colour;
  painter_.setBrush(ToQColor(colour));
}

void QtCanvas::SetFontFace(const std::string& face) {
  state_.fontFace = face;
  fontDirty_ = true;
}

void QtCanvas::SetFontHeight(int height) {
  state_.fontHeight = height;
  fontDirty_ = true;
}

void QtCanvas::SetFontStyle(FontStyle style) {
  state_.fontStyle = style;
  fontDirty_ = true;
}

void QtCanvas::SetFontColour(ColourValue colour) { state_.fontColour = colour; }

const QFont& QtCanvas::Font() {
  if (fontDirty_) {
    const FaceInfo face = Face(state_.fontFace);
    QFont font(face.family);
    font.setBold(face.alwaysBold || state_.fontStyle == FontStyle::Bold);
    font.setPixelSize(PixelSizeForCell(font, std::max(1, state_.fontHeight)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font_ = font;
    fontDirty_ = false;
  }
  return font_;
}

void QtCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (x2 <= x1 || y2 <= y1) return;
  painter_.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQColor(state_.brushColour));
  // The outline runs along the rectangle's outer pixels (column x2 and row y2 outside).
  painter_.setBrush(Qt::NoBrush);
  const int w = std::max(1, state_.penWidth);
  const int inset = (w - 1) / 2;
  painter_.drawRect(QRect(x1 + inset, y1 + inset, std::max(0, x2 - x1 - 1 - 2 * inset),
                          std::max(0, y2 - y1 - 1 - 2 * inset)));
  painter_.setBrush(ToQColor(state_.brushColour));
}

void QtCanvas::MoveTo(int x, int y) { position_ = QPoint(x, y); }

void QtCanvas::LineTo(int x, int y) {
  painter_.drawLine(position_, QPoint(x, y));
  position_ = QPoint(x, y);
}

void QtCanvas::TextOut(int x, int y, const std::string& text) {
  const QString s = ToQString(text);
  painter_.setFont(Font());
  const QFontMetrics m(Font());
  painter_.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), ToQColor(state_.brushColour));
  painter_.setPen(ToQColor(state_.fontColour));
  painter_.drawText(QPoint(x, y + m.ascent()), s);
  ApplyPen();
}

int QtCanvas::TextWidth(const std::string& text) { return QFontMetrics(Font()).horizontalAdvance(ToQString(text)); }

int QtCanvas::TextHeight(const std::string&) { return QFontMetrics(Font()).height(); }

}  // namespace vat7
