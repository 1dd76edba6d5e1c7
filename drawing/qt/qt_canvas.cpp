#include "drawing/qt/qt_canvas.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "common/cp1250.h"
#include "drawing/qt/shipped_fonts.h"

namespace vat7 {
namespace {

struct FaceInfo {
  QString family;
  bool alwaysBold;
  // A face of a wider family chosen by its width where it is no family of its own.
  QString widerFamily = {};
  QFont::Stretch stretch = QFont::AnyStretch;
};

FaceInfo Face(const std::string& face) {
  if (face == "Arial Black CE") return {QStringLiteral("DejaVu Sans"), true};
  // Fontconfig (Linux) names the condensed faces a family "DejaVu Sans Condensed"; Qt's
  // font database on Windows names families as the font files do, "DejaVu Sans" with the
  // style "Condensed", found there by its width.
  if (face == "Small Fonts")
    return {QStringLiteral("DejaVu Sans Condensed"), false, QStringLiteral("DejaVu Sans"),
            QFont::SemiCondensed};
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

// A face, style and height in use: the font, its metrics and the widths of the texts
// measured in it.
struct MeasuredFont {
  explicit MeasuredFont(const QFont& f)
      : font(f), metrics(f), height(metrics.height()), ascent(metrics.ascent()) {}
  QFont font;
  QFontMetrics metrics;
  int height;
  int ascent;
  std::unordered_map<std::string, int> widths;  // code page 1250 text -> width in pixels
};

namespace {

// The fonts and widths every canvas shares (the drawing runs on the user-interface
// thread only). Bounded: the widths are forgotten when there are too many, the fonts too.
// They go with the application object, whose font database made them.
class MeasureMemo {
 public:
  static constexpr std::size_t kMaxFonts = 1024;
  static constexpr std::size_t kMaxWidths = 32768;

  // Changes whenever fonts are forgotten: a canvas then looks its font up again.
  std::uint64_t Generation() const { return generation_; }

  MeasuredFont& Get(const CanvasState& state) {
    const int height = std::max(1, state.fontHeight);
    const StateKey key{state.fontFace, state.fontStyle == FontStyle::Bold, height};
    if (const auto it = byState_.find(key); it != byState_.end()) return *it->second;
    if (byState_.size() >= kMaxFonts) Clear();
    if (!cleanupRegistered_) {
      qAddPostRoutine(&AtApplicationEnd);
      cleanupRegistered_ = true;
    }
    const FaceInfo face = Face(state.fontFace);
    QFont font(face.family);
    if (!face.widerFamily.isEmpty()) {
      font.setFamilies({face.family, face.widerFamily});
      font.setStretch(face.stretch);
    }
    font.setBold(face.alwaysBold || state.fontStyle == FontStyle::Bold);
    font.setPixelSize(PixelSizeForCell(font, height));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Faces of one family and heights of one pixel size are one font.
    std::unique_ptr<MeasuredFont>& measured = fonts_[FontKey{font.family(), font.bold(), font.pixelSize()}];
    if (!measured) measured = std::make_unique<MeasuredFont>(font);
    byState_.emplace(key, measured.get());
    return *measured;
  }

  int Width(MeasuredFont& font, const std::string& text) {
    const auto it = font.widths.find(text);
    if (it != font.widths.end()) return it->second;
    if (widthCount_ >= kMaxWidths) {
      for (auto& entry : fonts_) entry.second->widths.clear();
      widthCount_ = 0;
    }
    const int width = font.metrics.horizontalAdvance(ToQString(text));
    font.widths.emplace(text, width);
    ++widthCount_;
    return width;
  }

  void Clear() {
    byState_.clear();
    fonts_.clear();
    widthCount_ = 0;
    ++generation_;
  }

 private:
  using StateKey = std::tuple<std::string, bool, int>;  // face, bold, cell height
  using FontKey = std::tuple<QString, bool, int>;       // family, bold, pixel size

  static void AtApplicationEnd();

  std::map<StateKey, MeasuredFont*> byState_;
  std::map<FontKey, std::unique_ptr<MeasuredFont>> fonts_;
  std::size_t widthCount_ = 0;
  std::uint64_t generation_ = 1;
  bool cleanupRegistered_ = false;
};

MeasureMemo& Memo() {
  static MeasureMemo memo;
  return memo;
}

void MeasureMemo::AtApplicationEnd() {
  Memo().Clear();
  Memo().cleanupRegistered_ = false;
}

}  // namespace

void ForgetMeasuredText() { Memo().Clear(); }

void InstallFontSubstitutions() {
  AddFontsBesideProgram();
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

MeasuredFont& QtCanvas::Font() {
  MeasureMemo& memo = Memo();
  if (fontDirty_ || fontGeneration_ != memo.Generation()) {
    font_ = &memo.Get(state_);
    fontGeneration_ = memo.Generation();
    fontDirty_ = false;
  }
  return *font_;
}

int QtCanvas::Width(MeasuredFont& font, const std::string& text) { return Memo().Width(font, text); }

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
  MeasuredFont& font = Font();
  painter_.setFont(font.font);
  painter_.fillRect(QRect(x, y, Width(font, text), font.height), ToQColor(state_.brushColour));
  painter_.setPen(ToQColor(state_.fontColour));
  painter_.drawText(QPoint(x, y + font.ascent), ToQString(text));
  ApplyPen();
}

int QtCanvas::TextWidth(const std::string& text) { return Width(Font(), text); }

int QtCanvas::TextHeight(const std::string&) { return Font().height; }

}  // namespace vat7
