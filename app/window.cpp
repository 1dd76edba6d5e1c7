#include "app/window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "app/anchors.h"
#include "app/combo_list.h"
#include "app/filing_dialog.h"
#include "app/printers.h"
#include "app/status_widgets.h"
#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "common/status.h"
#include "drawing/preview.h"
#include "drawing/print.h"
#include "drawing/qt/pdf_file.h"
#include "drawing/qt/qt_canvas.h"
#include "drawing/qt/qt_printer.h"
#include "drawing/qt/shipped_fonts.h"
#include "drawing/qt/upo_pdf.h"
#include "export/xml_writer.h"
#include "filing/errors.h"
#include "filing/record.h"
#include "session/filing/declaration_filing.h"
#include "session/filing/upo_page_text.h"
#include "session/period_selection.h"
#include "session/rebuild.h"

namespace vat7 {

// What the period selection asks of the window.
class SelectionHostAdapter : public SelectionHost {
 public:
  explicit SelectionHostAdapter(TF& window) : window_(window) {}
  void PaintPreview() override { window_.DrawPreview(); }
  void EnablePageButton(int number, bool enabled) override { window_.EnablePageButton(number, enabled); }

 private:
  TF& window_;
};

namespace {

// The client area the controls' positions refer to.
constexpr QSize kLayoutSize(471, 351);

constexpr Colour kWindowColour = 12636370;  // after the first tick

const char kCaption[] = "   Wydruk deklaracji VAT-7";
// The printer list's last entry: the page as a PDF file in the working directory.
const char kPdfEntry[] = " Plik PDF";

// A control of the layout: its object name and its place in the layout's client area.
void Place(QWidget* control, const char* name, const QRect& geometry) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
}

// The labels, lists and buttons of the layout, in the order they are made (and stacked).
struct PlacedControl {
  enum Kind { kLabel, kList, kButton } kind;
  const char* name;
  const char* caption;  // a label's (UTF-8) or a button's; none for a list
  QRect geometry;
};
const PlacedControl kPlacedControls[] = {
    {PlacedControl::kLabel, "BLrok", "Rok", {176, 10, 24, 16}},
    {PlacedControl::kList, "BCrok", nullptr, {206, 6, 59, 24}},
    {PlacedControl::kLabel, "CLmie", "miesiąc", {271, 10, 47, 16}},
    {PlacedControl::kList, "CCmie", nullptr, {321, 6, 44, 24}},
    {PlacedControl::kLabel, "DLwer", "wersja", {371, 10, 44, 16}},
    {PlacedControl::kList, "DCwer", nullptr, {421, 6, 44, 24}},
    {PlacedControl::kLabel, "ELstr", "Strona", {176, 40, 44, 16}},
    {PlacedControl::kList, "ECstr", nullptr, {230, 36, 35, 24}},
    {PlacedControl::kButton, "F1", "1", {271, 36, 24, 24}},
    {PlacedControl::kButton, "F2", "2", {296, 36, 24, 24}},
    {PlacedControl::kButton, "F3", "3", {321, 36, 24, 24}},
    {PlacedControl::kButton, "F4", "4", {346, 36, 24, 24}},
    {PlacedControl::kButton, "GBprn", "Drukuj", {380, 36, 85, 24}},
    {PlacedControl::kList, "GCdru", nullptr, {175, 66, 290, 24}},
    {PlacedControl::kLabel, "GLver", "VAT-7(", {176, 96, 46, 16}},
    {PlacedControl::kList, "GCver", nullptr, {226, 96, 39, 24}},
    {PlacedControl::kLabel, "GLves", ")", {266, 96, 6, 16}},
    {PlacedControl::kLabel, "GLmar", "Marginesy", {281, 100, 67, 16}},
    {PlacedControl::kList, "GCmar", nullptr, {355, 96, 111, 24}},
};
const char* const kPageButtons[] = {"F1", "F2", "F3", "F4"};

// The preview image A4: shows the top left part of the image the preview is drawn on.
class PreviewPicture : public QWidget {
 public:
  PreviewPicture(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
  }

 private:
  const QImage& image_;
};

void SetBackground(QWidget* widget, Colour colour) {
  QPalette palette = widget->palette();
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    palette.setColor(role, ToQColor(colour));
  widget->setPalette(palette);
}

// The print button's picture: a small printer; Qt derives the disabled look.
QIcon PrinterIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(40, 40, 40));
  painter.setBrush(Qt::white);
  painter.drawRect(4, 1, 7, 5);
  painter.setBrush(QColor(120, 120, 130));
  painter.drawRect(1, 6, 13, 5);
  painter.setBrush(Qt::white);
  painter.drawRect(4, 10, 7, 4);
  painter.fillRect(11, 8, 2, 1, QColor(40, 200, 40));
  return QIcon(pixmap);
}

// The drop-down lists are as narrow as their entries (" 2", " 17"): a narrow arrow
// leaves the entry its room.
class CompactListStyle : public QProxyStyle {
 public:
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    if (control != CC_ComboBox) return QProxyStyle::subControlRect(control, option, sub, widget);
    constexpr int kArrow = 13;
    const QRect area = option->rect;
    switch (sub) {
      case SC_ComboBoxArrow:
        return visualRect(option->direction, area,
                          QRect(area.right() - kArrow, area.top() + 1, kArrow, area.height() - 2));
      case SC_ComboBoxEditField:
        return visualRect(
            option->direction, area,
            QRect(area.left() + 2, area.top() + 2, area.width() - kArrow - 4, area.height() - 4));
      default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
  }
};

void InstallWindowFont() {
  AddFontsBesideProgram();
  static std::once_flag once;
  std::call_once(once, [] {
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  });
}

}  // namespace

// The program's own icon, in every size the build renders from its one drawing
// (app/CMakeLists.txt), so that the title bar and the task bar show what the launcher
// shows.
QIcon ProgramIcon() {
  QIcon icon;
  const QDir sizes(QStringLiteral(":/icon"));
  for (const QString& name : sizes.entryList({QStringLiteral("vat7-*.png")}))
    icon.addFile(sizes.filePath(name));
  return icon;
}

TF::TF(std::filesystem::path dir, Date today, std::unique_ptr<PrinterList> printers)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      printers_(printers ? std::move(printers) : std::make_unique<SystemPrinters>()) {
  setObjectName(QStringLiteral("F"));
  CreateControls();

  panel_ = std::make_unique<PanelStatus>(ps_);
  history_ = std::make_unique<ListHistory>(hist_);
  status_ = std::make_unique<Status>(*panel_, *history_);
  session_ = std::make_unique<Session>(std::move(dir), today, *status_);
  yearList_ = std::make_unique<ComboList>(bcrok_, true);
  monthList_ = std::make_unique<ComboList>(ccmie_, true);
  correctionList_ = std::make_unique<ComboList>(dcwer_, true);
  versionList_ = std::make_unique<ComboList>(gcver_, false);
  pageList_ = std::make_unique<ComboList>(ecstr_, true);
  host_ = std::make_unique<SelectionHostAdapter>(*this);
  selection_ = std::make_unique<PeriodSelection>(
      *session_, SelectionLists{*yearList_, *monthList_, *correctionList_, *versionList_, *pageList_},
      *host_);

  FCreate();
}

TF::~TF() = default;

void TF::CreateControls() {
  InstallWindowFont();
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(13);
  font.setBold(true);
  setFont(font);
  setWindowTitle(ToQString(kCaption));
  setWindowIcon(ProgramIcon());

  auto* window = new Anchors(this, kLayoutSize);
  CreatePreviewFrames(*window);
  CreatePlacedControls(*window);
  CreateHistoryAndStatus(*window);

  ti_ = new QTimer(this);
  ti_->setObjectName(QStringLiteral("Ti"));
  ti_->setInterval(1000);

  setTabOrder(bcrok_, ccmie_);
  setTabOrder(ccmie_, dcwer_);
  setTabOrder(dcwer_, ecstr_);
  setTabOrder(ecstr_, gcdru_);
  setTabOrder(gcdru_, gcver_);
  setTabOrder(gcver_, gcmar_);
  ConnectHandlers();

  // The client area the layout was made for; the frame comes on top.
  resize(kLayoutSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void TF::CreatePreviewFrames(Anchors& window) {
  const unsigned all = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom;
  a1_ = new QFrame(this);
  Place(a1_, "A1", {6, 6, 164, 340});
  a1_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  a1_->setAutoFillBackground(true);  // in the window's colour
  window.Add(a1_, all);
  a2_ = new QFrame(a1_);
  Place(a2_, "A2", {5, 5, 154, 330});
  a2_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  a2_->setAutoFillBackground(true);
  (new Anchors(a1_, a1_->size()))->Add(a2_, all);
  a4_ = new PreviewPicture(image_, a2_);
  a4_->setObjectName(QStringLiteral("A4"));
  (new Anchors(a2_, a2_->size()))->Add(a4_, kAnchorLeft | kAnchorTop | kAnchorBottom);
}

void TF::CreatePlacedControls(Anchors& window) {
  auto* listStyle = new CompactListStyle;
  listStyle->setParent(this);
  std::map<std::string, QWidget*> made;
  for (const PlacedControl& placed : kPlacedControls) {
    QWidget* control = nullptr;
    switch (placed.kind) {
      case PlacedControl::kLabel:
        control = new QLabel(ToQString(Cp(placed.caption)), this);
        break;
      case PlacedControl::kList: {
        auto* list = new QComboBox(this);
        list->setStyle(listStyle);
        list->setEditable(false);
        list->setMaxVisibleItems(20);
        list->setCursor(Qt::PointingHandCursor);
        control = list;
        break;
      }
      case PlacedControl::kButton: {
        auto* button = new QToolButton(this);
        button->setText(QString::fromLatin1(placed.caption));
        button->setFocusPolicy(Qt::NoFocus);
        control = button;
        break;
      }
    }
    Place(control, placed.name, placed.geometry);
    window.Add(control, kAnchorTop | kAnchorRight);
    made[placed.name] = control;
  }
  const auto list = [&made](const char* name) { return static_cast<QComboBox*>(made.at(name)); };
  const auto button = [&made](const char* name) { return static_cast<QToolButton*>(made.at(name)); };
  bcrok_ = list("BCrok");
  ccmie_ = list("CCmie");
  dcwer_ = list("DCwer");
  ecstr_ = list("ECstr");
  gcdru_ = list("GCdru");
  gcver_ = list("GCver");
  gcmar_ = list("GCmar");
  for (int i = 0; i < 4; ++i) f_[i] = button(kPageButtons[i]);
  gbprn_ = button("GBprn");
  gbprn_->setIcon(PrinterIcon());
  gbprn_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (const char* mode : {"  oba z lewej  ", " lewy / prawy", " symetryczne "})
    gcmar_->addItem(QString::fromLatin1(mode));
}

void TF::CreateHistoryAndStatus(Anchors& window) {
  hist_ = new QListWidget(this);
  Place(hist_, "Hist", {176, 125, 289, 194});
  hist_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  hist_->setFocusPolicy(Qt::ClickFocus);  // the Tab key passes it by
  window.Add(hist_, kAnchorTop | kAnchorRight | kAnchorBottom);

  hend_ =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("The End"), this);
  Place(hend_, "Hend", {375, 131, 85, 24});
  hend_->setFocusPolicy(Qt::ClickFocus);
  hend_->raise();  // over the history's top right corner
  window.Add(hend_, kAnchorTop | kAnchorRight);
  // Filing sits in the free corner below it, over the history like it.
  gbwys_ = new QPushButton(QString::fromUtf8("Wyślij"), this);
  Place(gbwys_, "GBwys", {375, 159, 85, 24});
  gbwys_->setFocusPolicy(Qt::ClickFocus);
  gbwys_->raise();
  window.Add(gbwys_, kAnchorTop | kAnchorRight);
  // The receipt's page below it, once the declaration shown has a receipt.
  int upoTop = 187;
  for (auto [button, name, caption] :
       {std::tuple{&gbupo_, "GBupo", "Drukuj UPO"}, std::tuple{&gbupf_, "GBupf", "UPO do PDF"}}) {
    *button = new QPushButton(QString::fromUtf8(caption), this);
    Place(*button, name, {375, upoTop, 85, 24});
    upoTop += 28;
    (*button)->setFocusPolicy(Qt::ClickFocus);
    (*button)->setEnabled(false);
    (*button)->raise();
    window.Add(*button, kAnchorTop | kAnchorRight);
  }
  // The cancel button: Escape presses it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, hend_, &QPushButton::click);

  ps_ = new QLabel(this);
  Place(ps_, "PS", {176, 326, 289, 19});
  ps_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ps_->setAlignment(Qt::AlignCenter);
  ps_->setTextFormat(Qt::PlainText);
  ps_->setAutoFillBackground(true);
  window.Add(ps_, kAnchorRight | kAnchorBottom);
}

void TF::ConnectHandlers() {
  // The lists' handlers run on a user's pick only, never when code sets a selection.
  for (QComboBox* list : {bcrok_, ccmie_, dcwer_, gcver_, ecstr_, gcdru_, gcmar_})
    connect(list, &QComboBox::activated, this, [this, list] { Picked(list); });
  connect(gbprn_, &QToolButton::clicked, this, [this] { Guard([this] { PrnKlik(); }); });
  for (int i = 0; i < 4; ++i)
    connect(f_[i], &QToolButton::clicked, this, [this, i] { Guard([this, i] { FClick(i + 1); }); });
  connect(hend_, &QPushButton::clicked, this, [this] { Guard([this] { EndKlik(); }); });
  connect(gbwys_, &QPushButton::clicked, this, [this] { Guard([this] { WysKlik(); }); });
  connect(gbupo_, &QPushButton::clicked, this, [this] { Guard([this] { UpoKlik(false); }); });
  connect(gbupf_, &QPushButton::clicked, this, [this] { Guard([this] { UpoKlik(true); }); });
  connect(ti_, &QTimer::timeout, this, [this] { Guard([this] { TiTimer(); }); });
}

void TF::Picked(QComboBox* list) {
  Guard([this, list] {
    if (list == bcrok_) {
      selection_->BCrokCh();
    } else if (list == ccmie_) {
      selection_->CCmieCh();
    } else if (list == dcwer_) {
      selection_->DCwerCh();
    } else if (list == gcver_) {
      selection_->GCverCh();
    } else if (list == ecstr_) {
      ECstrCh();
    } else {
      DruChan();  // the printer or the margins
    }
  });
  UpdateUpoButtons();
}

bool TF::PickPeriod(const QString& year, const QString& month, const QString& version) {
  const auto pick = [this](QComboBox* list, const QString& value) {
    const int index = list->findText(QStringLiteral(" ") + value);
    if (index < 0) return false;
    list->setCurrentIndex(index);
    Picked(list);
    return true;
  };
  if (!pick(bcrok_, year) || !pick(ccmie_, month)) return false;
  if (version.isEmpty() || gcver_->currentText() == QStringLiteral(" ") + version) return true;
  return pick(gcver_, version);
}

void TF::FCreate() {
  session_->tickCount = 0;
  session_->preview.paintBusy = true;
  ps_->setText(QString());
  SetCreationEntries(selection_->Lists());
  gcmar_->setCurrentIndex(0);
  QPalette palette = ps_->palette();
  palette.setColor(QPalette::WindowText, ToQColor(kMaroon));
  ps_->setPalette(palette);
  a4_->setGeometry(0, 0, kPreviewImageWidth, kPreviewImageHeight);
  // A4 shows nothing until the first drawing.
  PreviewAtScreenDensity().fill(a2_->palette().color(QPalette::Window));
  for (QWidget* control :
       std::initializer_list<QWidget*>{bcrok_, ccmie_, dcwer_, ecstr_, gcdru_, gcver_, gcmar_, hist_, ps_})
    SetBackground(control, kPanelInitial);

  gcdru_->clear();
  for (const QString& name : printers_->Names()) gcdru_->addItem(QLatin1Char(' ') + name, name);
  gcdru_->addItem(QString::fromLatin1(kPdfEntry));
  const QString current = printers_->DefaultName();
  gcdru_->setCurrentIndex(current.isEmpty() ? -1
                                            : gcdru_->findText(QLatin1Char(' ') + current, Qt::MatchExactly));
  ti_->start();
}

void TF::TiTimer() {
  ++session_->tickCount;
  setWindowTitle(ToQString(std::string(kCaption) + "      " + std::to_string(session_->tickCount)));
  if (session_->tickCount != 1) return;
  StartUp();
}

void TF::StartUp() {
  // The lists, the first builds and the templates. A failure here is shown and the
  // sequence goes on, so the window still takes its size and shows what it has.
  Guard(
      [this] {
        selection_->FillListsAtStart();
        selection_->GCverCh();
      },
      {.keepBusyFlags = true});

  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(kWindowColour));
  setPalette(palette);
  setAutoFillBackground(true);  // A1 takes the window's colour with it

  session_->preview.paintBusy = true;
  session_->printBusy = false;

  move(1, 1);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  SetOuterHeight(screen->geometry().height() - 3);

  const int target = (a1_->height() - 6) * 360 / 540 + 6;
  a2_->hide();

  // Each loop makes at least one step and stops early when the window system keeps the
  // window from taking the width asked for.
  const auto step = [this](int by) {
    const int before = OuterWidth();
    SetOuterWidth(before + by);
    QCoreApplication::processEvents();  // let waiting events run between the steps
    return by > 0 ? OuterWidth() > before : OuterWidth() < before;
  };
  while (step(81) && a1_->width() <= target) {
  }
  while (step(-9) && a1_->width() >= target) {
  }
  while (step(1) && a1_->width() < target) {
  }

  a2_->show();
  a2_->setGeometry(3, 3, a1_->width() - 6, a1_->height() - 6);
  session_->preview.lastRow = static_cast<std::uint16_t>(a2_->height() - 1);
  {
    QPainter painter(&PreviewAtScreenDensity());
    QtCanvas canvas(painter);
    ClearPreview(canvas);
  }
  a4_->update();
  pageList_->Select(1);
  session_->preview.paintBusy = false;
  ECstrCh();
  UpdateUpoButtons();
  emit startedUp();
}

void TF::ECstrCh() { DrawPreview(); }

void TF::FClick(int page) {
  pageList_->Select(page - 1);
  update();  // the repaint draws the page chosen
}

void TF::DruChan() {
  if (gcdru_->currentIndex() < 0) return;
  pdfChosen_ = gcdru_->currentIndex() == gcdru_->count() - 1;
  if (pdfChosen_) return;
  const QString name = gcdru_->currentData().toString();  // the printer's own name
  const int index = static_cast<int>(printers_->Names().indexOf(name));
  if (index != printerIndex_) printer_.reset();  // made anew for the printer chosen
  printerIndex_ = index;
}

QPrinter& TF::ChosenPrinter() {
  if (!printer_) {
    const QStringList names = printers_->Names();
    printer_ = MakeSystemPrinter(printerIndex_ >= 0 && printerIndex_ < names.size() ? names[printerIndex_]
                                                                                    : QString());
  }
  return *printer_;
}

void TF::PrnKlik() {
  const PeriodChoice shown = selection_->Lists().Current();
  const MarginMode margins = MarginModeAt(gcmar_->currentIndex());
  const auto processPending = [] { QCoreApplication::processEvents(); };
  if (pdfChosen_) {
    PrintPdfFile(session_->dir, session_->Drawing(), shown, margins, *status_, colourDigits_, processPending);
    return;
  }
  QtPrinter printer(ChosenPrinter());
  vat7::PrnKlik(printer, session_->Drawing(), shown, margins, *status_, colourDigits_, processPending);
}

void TF::EndKlik() { close(); }

void TF::WysKlik() {
  // What is sent is what the lists show, written and checked just now.
  const DeclarationToFile declaration = RebuildForFiling(*session_, selection_->Lists().Current());
  if (declaration.Refused()) {
    for (const FilingLine& line : FilingWords(declaration.refusal, FilingWording::kDialog)) {
      status_->ShowError("! " + line.text);
      messages_.Show(this, QMessageBox::Warning, QString::fromUtf8(kApplicationTitle), ToQString(line.text));
    }
    return;
  }
  FilingDialog dialog(session_->dir, declaration.xmlName, *status_, messages_, this);
  dialog.exec();
  UpdateUpoButtons();
}

void TF::UpdateUpoButtons() {
  bool receipt = false;
  try {
    const std::optional<FilingRecord> record =
        ReadRecord(session_->dir, XmlFileName(selection_->Lists().Current()));
    receipt = record && !record->upo.empty();
  } catch (const IoError&) {
    // A record that cannot be read: the buttons stay off; sending names the cause.
  }
  gbupo_->setEnabled(receipt);
  gbupf_->setEnabled(receipt);
}

void TF::UpoKlik(bool toPdf) {
  const std::string xml = XmlFileName(selection_->Lists().Current());
  UpoPageText page;
  try {
    page = UpoPageOf(session_->dir, xml);
  } catch (const FilingError& e) {
    status_->ShowError("! " + std::string(e.what()));
    messages_.Show(this, QMessageBox::Warning, QString::fromUtf8(kApplicationTitle), ToQString(e.what()));
    return;
  }
  const std::string name = UpoPdfFileName(xml);
  const std::string title = name.substr(0, name.size() - 4);
  if (toPdf || pdfChosen_) {
    WriteUpoPdf(FilePath(session_->dir, name), {page}, title);
    status_->ReportSaved(name);
    return;
  }
  QtPrinter printer(ChosenPrinter());
  PrintUpoPages(printer, {page}, title);
  status_->ShowStatus(title + Cp(" wydrukowane"));
}

void TF::PaintPreviewImage() {
  QPainter painter(&PreviewAtScreenDensity());
  QtCanvas canvas(painter);
  PaintPreview(canvas, session_->Drawing(), selection_->Lists().Current(), colourDigits_);
}

void TF::DrawPreview() {
  PaintPreviewImage();
  a4_->update();
}

void TF::EnablePageButton(int number, bool enabled) { f_[number - 1]->setEnabled(enabled); }

void TF::paintEvent(QPaintEvent* event) {
  // The preview first, then the window's own painting (A4 shows the image after this).
  Guard([this] { PaintPreviewImage(); }, {.deferBox = true});
  QWidget::paintEvent(event);
}

QImage& TF::PreviewAtScreenDensity() {
  // The preview is drawn in the window's own pixels, 1950 by 2800 of them, onto an image
  // with the pixel density of the screen the window is on: at 150 % every text is laid
  // out at the same size in the window's pixels and rendered at the screen's, so that the
  // page looks like the 100 % page made larger, as sharp as it, not a bitmap enlarged.
  const qreal ratio = devicePixelRatioF();
  if (image_.isNull() || image_.devicePixelRatio() != ratio) {
    image_ = QImage(static_cast<int>(std::ceil(kPreviewImageWidth * ratio)),
                    static_cast<int>(std::ceil(kPreviewImageHeight * ratio)), QImage::Format_RGB32);
    image_.setDevicePixelRatio(ratio);
    image_.fill(a2_ ? a2_->palette().color(QPalette::Window) : palette().color(QPalette::Window));
  }
  return image_;
}

int TF::OuterWidth() const { return frameGeometry().width(); }
int TF::OuterHeight() const { return frameGeometry().height(); }

void TF::SetOuterWidth(int width) { resize(width - (OuterWidth() - this->width()), height()); }

void TF::SetOuterHeight(int height) { resize(width(), height - (OuterHeight() - this->height())); }

void TF::Guard(const std::function<void()>& handler, OnFailure onFailure) {
  QString text;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    const std::string message = ErrorText(e);
    text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  } catch (...) {
    text = QStringLiteral("Nieznany błąd");
  }
  if (!onFailure.keepBusyFlags) {
    session_->preview.paintBusy = false;
    session_->printBusy = false;
  }
  const auto show = [this, text] {
    messages_.Show(this, QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text);
  };
  if (onFailure.deferBox) {
    QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
  } else {
    show();
  }
}

}  // namespace vat7
