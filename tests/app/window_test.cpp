// The window TF on Qt's offscreen platform with a 1920 by 1080 screen, each test over a
// fresh working directory.

#include "app/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "app/printers.h"
#include "common/cp1250.h"
#include "common/status.h"
#include "demo.h"
#include "drawing/qt/qt_canvas.h"
#include "filing/record.h"
#include "fixture.h"
#include "gateway_answers.h"
#include "host_shell.h"
#include "session/period_selection.h"
#include "test_paths.h"
#include "working_dir_files.h"

namespace vat7 {
namespace {

using Texts = std::vector<std::string>;

// The start-up tests derive their expected heights from this value. After the sequence the
// window's outer height must be 1080 - 3 = 1077, and the layout test resizes to 1080 - 30 = 1050.
constexpr int kScreenHeight = 1080;  // offscreen-1920x1080.json

// Stands in for the system's printers so that results do not depend on the machine. The default
// name is returned as given and need not be among the names, a case the test without a matching
// default relies on.
class FixedPrinters : public PrinterList {
 public:
  FixedPrinters(QStringList names, QString defaultName)
      : names_(std::move(names)), default_(std::move(defaultName)) {}
  QStringList Names() const override { return names_; }
  QString DefaultName() const override { return default_; }

 private:
  QStringList names_;
  QString default_;
};

// The length is passed on explicitly, so the view need not end in a null character.
QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// This text and the one below are compared with History(), which yields code page 1250 bytes. They
// match because they are plain ASCII, the same in both encodings; a Polish letter typed here would
// be UTF-8 and would not compare equal.
std::string Missing(std::string_view name) { return "! Nie ma \"" + std::string(name) + "\""; }
std::string Loaded(std::string_view name, std::string_view addition) {
  return "Wczytany \"" + std::string(name) + "\" " + std::string(addition);
}

// GoogleTest builds a new fixture for each test, so each starts with its own directory and no
// window. The window does not exist until a test calls Open() or creates it itself, which leaves
// time to lay files first.
class WindowTest : public ::testing::Test {
 protected:
  // Creates the window with a fixed date and fixed printers, and returns before the first tick. A
  // fatal assertion in here ends only this helper, not the test that called it.
  void Open(QStringList printers = {}, QString defaultPrinter = {}) {
    window =
        std::make_unique<TF>(dir.path(), Date{14, 12, 2016},
                             std::make_unique<FixedPrinters>(std::move(printers), std::move(defaultPrinter)));
    // Set before show(), so the answer is in place when the start-up sequence begins; that
    // sequence can raise a box, as the test of the failed write shows.
    window->Messages().AnswerEvery(QMessageBox::Ok);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Waits for the first tick and the whole start-up sequence.
  void StartUp() {
    // A new window has tickCount 0 and paintBusy true, so none of the conditions can be met by
    // accident right after Open(). The timer's interval is 1000 ms, so this takes about a second;
    // the wait keeps the event loop running and gives up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          return window->GetSession().tickCount >= 1 && !window->GetSession().preview.paintBusy &&
                 Widget("A2")->isVisible();
        },
        10000));
  }
  // What the sequence is to read must lie in the directory before this call. Tests that inspect
  // the state as created call Open() alone.
  void OpenAndStartUp() {
    Open();
    StartUp();
  }

  // The search goes by object name through all descendants, so it also finds controls nested in
  // others, such as A2 inside A1. A missing name is recorded as a failure here and null is
  // returned.
  QWidget* Widget(const char* name) const {
    QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QComboBox* Combo(const char* name) const {
    return window->findChild<QComboBox*>(QString::fromLatin1(name));
  }
  QToolButton* Button(const char* name) const {
    return window->findChild<QToolButton*>(QString::fromLatin1(name));
  }

  // The entries of a list as the code page 1250 texts it stores.
  Texts Entries(const char* name) const {
    // Reads the item data, not the visible text, because the data holds the raw bytes that the
    // expected values are written in. Lists checked by their visible text, such as GCdru and
    // GCmar, are read with itemText() instead.
    Texts entries;
    QComboBox* combo = Combo(name);
    for (int i = 0; i < combo->count(); ++i)
      entries.push_back(combo->itemData(i).toByteArray().toStdString());
    return entries;
  }
  // Gives an empty string when nothing is selected (index -1). Tests use that both for an empty
  // list and for a page list whose selection was cleared.
  std::string Shown(const char* name) const {
    QComboBox* combo = Combo(name);
    return combo->currentIndex() < 0 ? std::string() : combo->currentData().toByteArray().toStdString();
  }
  // Converts the widget's Unicode text back to code page 1250 so that it compares with the other
  // texts of the tests. The result is dereferenced directly, so each entry must be representable
  // in that code page.
  Texts History() const {
    Texts texts;
    auto* hist = window->findChild<QListWidget*>(QStringLiteral("Hist"));
    for (int i = 0; i < hist->count(); ++i)
      texts.push_back(*Utf8ToCp1250(hist->item(i)->text().toStdString()));
    return texts;
  }
  // A user's pick: one step up or down in the list, as the keyboard makes it.
  void Pick(const char* name, Qt::Key key) {
    // A key press makes the combo box emit its user-activation signal, which setCurrentIndex()
    // does not; handlers tied to it run only this way. The check that the index moved catches a
    // key pressed at the end of the list. With no selection, Key_Down goes from -1 to entry 0.
    QComboBox* combo = Combo(name);
    const int before = combo->currentIndex();
    QTest::keyClick(combo, key);
    ASSERT_NE(combo->currentIndex(), before) << name;
  }
  // True for a directory as well as for a file; tests that put a directory in a file's place check
  // it separately.
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }
  // Lets the window repaint; the preview follows.
  void Repaint() {
    // repaint() paints at once, and the events processed next finish what it queued, so a picture
    // compared afterwards is up to date.
    window->repaint();
    QCoreApplication::processEvents();
  }

  // Members are destroyed in reverse order, so declaring the directory first makes the window go
  // before the files it works on.
  test::TempDir dir;
  std::unique_ptr<TF> window;
};

// ---- the controls as created

// What the layout must achieve, at the created size and at every size the user or the
// start-up sequence gives the window: every control inside the client area; the right
// column clear of the preview frame; no two controls overlapping, except the button
// "The End", which lies over the history's top-right corner and is drawn above it; each
// label on its list's row and to its left.
void ExpectSoundLayout(const QWidget& window, const std::string& when) {
  const char* const column[] = {"BLrok", "BCrok", "CLmie", "CCmie", "DLwer", "DCwer", "ELstr", "ECstr",
                                "F1",    "F2",    "F3",    "F4",    "GBprn", "GCdru", "GLver", "GCver",
                                "GLves", "GLmar", "GCmar", "Hist",  "Hend",  "PS"};
  // geometry() is given in the coordinates of the control's parent. Rectangles from here may be
  // compared directly only when both controls have the same parent.
  auto rect = [&](const char* name) {
    const QWidget* w = window.findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w ? w->geometry() : QRect();
  };
  const QRect client = window.rect();
  const QRect a1 = rect("A1");
  EXPECT_TRUE(client.contains(a1)) << when;
  // A2 is positioned relative to A1, so A1's rectangle is moved to the origin before the
  // comparison.
  EXPECT_TRUE(QRect(QPoint(), a1.size()).contains(rect("A2"))) << when;
  for (const char* name : column) {
    const QRect r = rect(name);
    EXPECT_TRUE(client.contains(r)) << name << " outside the window " << when;
    // Qt's right() is the last column inside the rectangle (left + width - 1), so a control
    // starting on the very next pixel passes.
    EXPECT_GT(r.left(), a1.right()) << name << " over the preview " << when;
  }
  // Starting j at i + 1 takes each pair once and never compares a control with itself: 22 names
  // make 231 pairs.
  for (std::size_t i = 0; i < std::size(column); ++i)
    for (std::size_t j = i + 1; j < std::size(column); ++j) {
      // Made strings so that == compares the characters; on the array's pointers it would compare
      // addresses.
      const std::string a = column[i], b = column[j];
      if ((a == "Hist" && b == "Hend") || (a == "Hend" && b == "Hist")) continue;
      EXPECT_FALSE(rect(column[i]).intersects(rect(column[j]))) << a << " overlaps " << b << " " << when;
    }
  const QRect hist = rect("Hist"), hend = rect("Hend");
  // Two opposite corners inside an upright rectangle mean that the entire button lies inside the
  // history.
  EXPECT_TRUE(hist.contains(hend.topRight()) && hist.contains(hend.bottomLeft())) << when;
  const QWidget* hendWidget = window.findChild<QWidget*>(QStringLiteral("Hend"));
  const QWidget* histWidget = window.findChild<QWidget*>(QStringLiteral("Hist"));
  const QObjectList& order = window.children();  // later siblings are drawn above
  // Were the order reversed, the history would cover the button it shares its corner with, and the
  // button could be neither seen nor clicked.
  EXPECT_GT(order.indexOf(hendWidget), order.indexOf(histWidget)) << when;
  const std::pair<const char*, const char*> labels[] = {{"BLrok", "BCrok"}, {"CLmie", "CCmie"},
                                                        {"DLwer", "DCwer"}, {"ELstr", "ECstr"},
                                                        {"GLver", "GCver"}, {"GLmar", "GCmar"}};
  for (const auto& [label, list] : labels) {
    const QRect l = rect(label), c = rect(list);
    EXPECT_LT(l.right(), c.left()) << label << " " << when;
    // The label's middle has to fall within the list's rows; their tops may differ, since the two
    // need not be equally high.
    EXPECT_TRUE(l.center().y() >= c.top() && l.center().y() <= c.bottom()) << label << " " << when;
  }
}

// Everything here is checked without waiting for the first tick, because the start-up sequence
// gives the window another size and position.
TEST_F(WindowTest, ControlsAsCreated) {
  Open();
  EXPECT_EQ(window->size(), QSize(471, 351));
  ExpectSoundLayout(*window, "as created");
  // Far larger than the window of 471 by 351: A4 is not fitted to the window, which shows only a
  // part of it. For this reason it takes no part in the containment checks.
  EXPECT_EQ(Widget("A4")->geometry(), QRect(0, 0, 1950, 2800));
  EXPECT_EQ(window->PreviewImage().size(), QSize(1950, 2800));
  // Tries 771 by 751 and 1200 by 1050, then returns to the created size. That last entry matters:
  // the size and centring checks further down expect the window as it was.
  for (const QSize size : {QSize(471 + 300, 351 + 400), QSize(1200, kScreenHeight - 30), QSize(471, 351)}) {
    window->resize(size);
    ExpectSoundLayout(*window, "at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
  }

  struct Caption {
    const char* name;
    const char* text;
  };
  const Caption captions[] = {
      {"BLrok", "Rok"},    {"CLmie", "miesiąc"}, {"DLwer", "wersja"},    {"ELstr", "Strona"},
      {"GLver", "VAT-7("}, {"GLves", ")"},       {"GLmar", "Marginesy"}, {"PS", ""}};
  for (const Caption& c : captions)
    EXPECT_EQ(window->findChild<QLabel*>(QString::fromLatin1(c.name))->text(), Q(c.text)) << c.name;
  for (const char* name : {"F1", "F2", "F3", "F4", "GBprn"}) EXPECT_TRUE(Button(name)->isEnabled()) << name;
  EXPECT_EQ(Button("GBprn")->text(), "Drukuj");
  EXPECT_FALSE(Button("GBprn")->icon().isNull());
  EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Hend"))->text(), "The End");
  EXPECT_EQ(window->windowTitle(), "   Wydruk deklaracji VAT-7");
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_EQ(window->size(), QSize(471, 351));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  // Centred on the screen.
  const QRect screen = window->screen()->geometry();
  // Halving both sides tolerates a rounding difference of one pixel. On the 1920 by 1080 screen
  // the centre is (959, 539), halved to (479, 269), so a window centred at x 958 or 959 and y 538
  // or 539 passes.
  EXPECT_EQ(window->frameGeometry().center().x() / 2, screen.center().x() / 2);
  EXPECT_EQ(window->frameGeometry().center().y() / 2, screen.center().y() / 2);

  // The font: 13 pixels, bold, in a face that carries the Polish letters.
  const QFont font = Widget("CLmie")->font();
  EXPECT_EQ(font.pixelSize(), 13);
  EXPECT_TRUE(font.bold());
  // Asks about one letter of each case, from different parts of the Polish alphabet, so a face
  // limited to Western letters fails.
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'ą'));
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'Ż'));
}

// The window's icon is the program's own, in every size the build renders from
// packaging/vat7.svg, pixel for pixel the files the launchers' icons are made of.
TEST_F(WindowTest, TheWindowShowsTheProgramsIconInEverySize) {
  Open();
  const QIcon icon = window->windowIcon();
  const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
  QList<QSize> available = icon.availableSizes();
  // The order in which an icon reports its sizes is not relied on; sorting by width makes the
  // lists comparable.
  std::sort(available.begin(), available.end(),
            [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
  QList<QSize> expected;
  for (const int size : sizes) expected.append(QSize(size, size));
  EXPECT_EQ(available, expected);
  for (const int size : sizes) {
    const QString file = QString::fromStdString(std::string(test::kBinaryDir) + "/icon/vat7-") +
                         QString::number(size) + QStringLiteral(".png");
    const QImage rendered(file);
    // Stops with the file's name when a rendered icon is absent from the build directory, instead
    // of comparing with an empty picture.
    ASSERT_FALSE(rendered.isNull()) << file.toStdString();
    // QImage's equality takes the format into account, so both sides are brought to one format
    // first. The requested size is one the icon holds, so no scaling blurs the comparison.
    EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << size;
  }
}

TEST_F(WindowTest, ListsAsCreated) {
  Open();
  struct ListCase {
    const char* name;
    Texts entries;
    std::string shown;
  };
  // These are the entries before the directory has been read. They are replaced at start-up, as
  // the test of the start-up sequence shows, and must not be taken for periods found in files.
  const ListCase lists[] = {
      {"BCrok", {" 2016", " 2017", " 2018", " 2019", " 2020"}, " 2016"},
      {"CCmie", {" 01", " 02", " 03", " 04", " 05", " 06", " 07", " 08", " 09", " 10", " 11", " 12"}, " 09"},
      {"DCwer", {" 00", " 01"}, " 00"},
      {"ECstr", {" 1", " 2"}, " 2"},
      {"GCver", {}, ""},
  };
  for (const ListCase& l : lists) {
    EXPECT_EQ(Entries(l.name), l.entries) << l.name;
    EXPECT_EQ(Shown(l.name), l.shown) << l.name;
  }
  QComboBox* margins = Combo("GCmar");
  ASSERT_EQ(margins->count(), 3);
  // The leading and trailing spaces are part of the text compared; trimming them in the window
  // breaks this test.
  EXPECT_EQ(margins->itemText(0), "  oba z lewej  ");
  EXPECT_EQ(margins->itemText(1), " lewy / prawy");
  EXPECT_EQ(margins->itemText(2), " symetryczne ");
  EXPECT_EQ(margins->currentIndex(), 0);
  for (const char* name : {"BCrok", "CCmie", "DCwer", "ECstr", "GCdru", "GCver", "GCmar"}) {
    EXPECT_FALSE(Combo(name)->isEditable()) << name;
    EXPECT_EQ(Combo(name)->maxVisibleItems(), 20) << name;
    EXPECT_EQ(Combo(name)->cursor().shape(), Qt::PointingHandCursor) << name;
  }
  for (const char* name : {"BCrok", "CCmie", "DCwer", "ECstr", "GCdru", "GCver", "GCmar", "Hist", "PS"}) {
    const QPalette p = Widget(name)->palette();
    // A label paints its background with the Window role, while combo boxes and list widgets use
    // Base, so the same colour has to be looked up under different roles.
    const QPalette::ColorRole role = std::string_view(name) == "PS" ? QPalette::Window : QPalette::Base;
    EXPECT_EQ(p.color(role), ToQColor(kPanelInitial)) << name;
  }
  EXPECT_EQ(Widget("PS")->palette().color(QPalette::WindowText), ToQColor(kMaroon));
  // This pair is the state StartUp() waits to leave. If a new window had paintBusy false, that
  // wait would rest on the tick count and A2's visibility alone.
  EXPECT_EQ(window->GetSession().tickCount, 0);
  EXPECT_TRUE(window->GetSession().preview.paintBusy);
  EXPECT_EQ(window->findChild<QListWidget*>(QStringLiteral("Hist"))->selectionMode(),
            QAbstractItemView::ExtendedSelection);
  auto* ti = window->findChild<QTimer*>(QStringLiteral("Ti"));
  ASSERT_NE(ti, nullptr);
  EXPECT_EQ(ti->interval(), 1000);
  EXPECT_TRUE(ti->isActive());
}

TEST_F(WindowTest, TabVisitsTheListsInOrderAndSkipsTheRest) {
  Open();
  window->activateWindow();
  // Without an active window there is no focus widget, and the loop below would send its keys to a
  // null pointer.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Combo("BCrok")->setFocus();
  // Focus starts on BCrok, so the sequence begins with its successor. The seventh Tab returns to
  // BCrok and the eighth reaches CCmie again, which shows that the ring closes over the seven
  // lists with nothing in between.
  const Texts expected = {"CCmie", "DCwer", "ECstr", "GCdru", "GCver", "GCmar", "BCrok", "CCmie"};
  Texts visited;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The key goes to whichever widget has the focus at that moment, so each step continues from
    // where the last one landed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(visited, expected);
}

TEST_F(WindowTest, AnchoredControlsKeepTheirDistancesWhenTheWindowIsResized) {
  Open();
  const QSize before = window->size();
  std::map<std::string, QRect> rects;
  for (const char* name : {"A1", "A2", "A4", "BCrok", "GCdru", "Hist", "Hend", "PS", "GLmar"})
    rects[name] = Widget(name)->geometry();
  // The two amounts differ so that a control following the wrong axis, or both axes by the same
  // amount, is noticed.
  const int dx = 120;
  const int dy = 70;
  window->resize(before.width() + dx, before.height() + dy);
  struct Case {
    const char* name;
    QRect expected;
  };
  // translated() describes a control that moves with an edge, adjusted() one whose right or bottom
  // edge moves while the other stays. Hist needs both: it shifts 120 to the right and grows 70 in
  // height.
  const Case cases[] = {
      {"A1", rects["A1"].adjusted(0, 0, dx, dy)},   // every edge: stretches
      {"A2", rects["A2"].adjusted(0, 0, dx, dy)},   // every edge of A1
      {"A4", rects["A4"].adjusted(0, 0, 0, dy)},    // left, top, bottom: keeps its width
      {"BCrok", rects["BCrok"].translated(dx, 0)},  // top, right
      {"GCdru", rects["GCdru"].translated(dx, 0)},
      {"GLmar", rects["GLmar"].translated(dx, 0)},
      {"Hend", rects["Hend"].translated(dx, 0)},
      {"Hist", rects["Hist"].translated(dx, 0).adjusted(0, 0, 0, dy)},  // top, right, bottom
      {"PS", rects["PS"].translated(dx, dy)},                           // right, bottom
  };
  for (const Case& c : cases) EXPECT_EQ(Widget(c.name)->geometry(), c.expected) << c.name;
  // Going back to the first size must restore each rectangle exactly; rounding that accumulated
  // over resizes would show up here.
  window->resize(before);
  for (const Case& c : cases) EXPECT_EQ(Widget(c.name)->geometry(), rects[c.name]) << c.name << " back";
}

// ---- the start-up sequence

TEST_F(WindowTest, CaptionCountsTicksAndThePreviewStaysBlankBeforeTheFirst) {
  Open();
  EXPECT_EQ(window->windowTitle(), "   Wydruk deklaracji VAT-7");
  // copy() makes a deep copy, so drawing into the preview later cannot change the picture kept for
  // comparison.
  const QImage blank = window->PreviewImage().copy();
  QCoreApplication::processEvents();
  // A requested repaint must leave the picture untouched as well, not just the passing of events.
  // This holds only while the first tick, due a second after creation, has not yet come.
  Repaint();
  EXPECT_EQ(window->PreviewImage(), blank);
  StartUp();
  EXPECT_EQ(window->windowTitle(), "   Wydruk deklaracji VAT-7      1");
  EXPECT_NE(window->PreviewImage(), blank);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->GetSession().tickCount >= 3; }, 5000));
  // The expected number is taken from the session, so caption and counter must agree; the next
  // check pins it to 3, which requires the wait to return before the fourth tick.
  EXPECT_EQ(window->windowTitle(),
            "   Wydruk deklaracji VAT-7      " + QString::number(window->GetSession().tickCount));
  EXPECT_TRUE(window->windowTitle().endsWith("      3"));
}

TEST_F(WindowTest, StartUpFillsTheListsBuildsWritesAndSizesTheWindow) {
  struct Case {
    const char* what;
    // Lays the case's files and must run before the window is created. A null xml below means that
    // no declaration may be written at all.
    std::function<void(const std::filesystem::path&)> lay;
    Texts years, months, corrections, versions;
    std::string year, month, correction, version;
    const char* xml;  // written, or null
    Texts history;
  };
  const std::vector<Case> cases = {
      {"register present",
       [](const std::filesystem::path& d) {
         // Months are gathered over all years of the register: 1609, 1610 and 1701 give 01, 09 and
         // 10. The last entry of each list is selected, so the period becomes 2017-10 although no
         // record carries it, and the data file laid below is named for that period.
         test::WriteRegister(d, {test::RegisterRecord("1609", 'S', 'C', "1000,00", "230,00"),
                                 test::RegisterRecord("1610", 'S', 'C', "2000,00", "460,00"),
                                 test::RegisterRecord("1701", 'S', 'C', "3000,00", "690,00")});
         test::WriteTaxpayer(d);
         test::WriteLines(d / "VAT-7-2017-10-00.7TD", {"  KUS = 1471"});
         test::WriteTemplates(d, "16");
         test::WriteTemplates(d, "17");
       },
       {" 2016", " 2017"},
       {" 01", " 09", " 10"},
       {" 00"},
       {" 16", " 17"},
       " 2017",
       " 10",
       " 00",
       " 17",
       "VAT-7(17)-2017-10-00.XML",
       {Loaded("VAT.7QM", "rok"), Loaded("VAT.7QM", "mie"), Loaded("VAT.7QM", "wer"),
        Loaded("VAT-7(17)-1.7TF", "6 wierszy"), Loaded("VAT-7(17)-2.7TF", "6 wierszy"),
        Loaded("Pod.7QM", "podmiot"), Loaded("VAT-7-2017-10-00.7TD", "dane"), Loaded("VAT.7QM", "kwoty"),
        "Zapis do \"VAT-7(17)-2017-10-00.XML\""}},
      {"register missing, data file names",
       [](const std::filesystem::path& d) {
         // With no register the periods come from the names of the data files. The later
         // correction, 01, is selected. The register is looked for once per list and once more for
         // the amounts, hence four entries about it in the history.
         test::WriteTaxpayer(d);
         test::WriteLines(d / "VAT-7-2016-09-00.7TD", {"  K20 = 100"});
         test::WriteLines(d / "VAT-7-2016-09-01.7TD", {"  K20 = 200"});
         test::WriteTemplates(d, "17");
       },
       {" 2016"},
       {" 09"},
       {" 00", " 01"},
       {" 17"},
       " 2016",
       " 09",
       " 01",
       " 17",
       "VAT-7(17)-2016-09-01.XML",
       {Missing("VAT.7QM"), Missing("VAT.7QM"), Missing("VAT.7QM"), Loaded("VAT-7(17)-1.7TF", "6 wierszy"),
        Loaded("VAT-7(17)-2.7TF", "6 wierszy"), Loaded("Pod.7QM", "podmiot"),
        Loaded("VAT-7-2016-09-01.7TD", "dane"), Missing("VAT.7QM"), "Zapis do \"VAT-7(17)-2016-09-01.XML\""}},
      {"no template files",
       [](const std::filesystem::path& d) {
         // The taxpayer and data files are present, yet the history ends at the missing templates:
         // without a form version neither is loaded and nothing is written.
         test::WriteTaxpayer(d);
         test::WriteLines(d / "VAT-7-2016-09-00.7TD", {"  K20 = 100"});
       },
       {" 2016"},
       {" 09"},
       {" 00"},
       {},
       " 2016",
       " 09",
       " 00",
       "",
       nullptr,
       {Missing("VAT.7QM"), Missing("VAT.7QM"), Missing("VAT.7QM"), "Brak VAT-7(*.7TF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's window is reused by each case; the old one has to be gone before the next
    // working directory is set up.
    window.reset();
    test::TempDir caseDir;
    c.lay(caseDir.path());
    window = std::make_unique<TF>(caseDir.path(), Date{14, 12, 2016},
                                  std::make_unique<FixedPrinters>(QStringList{}, QString{}));
    window->Messages().AnswerEvery(QMessageBox::Ok);
    window->show();
    StartUp();

    EXPECT_EQ(Entries("BCrok"), c.years);
    EXPECT_EQ(Entries("CCmie"), c.months);
    EXPECT_EQ(Entries("DCwer"), c.corrections);
    EXPECT_EQ(Entries("GCver"), c.versions);
    EXPECT_EQ(Shown("BCrok"), c.year);
    EXPECT_EQ(Shown("CCmie"), c.month);
    EXPECT_EQ(Shown("DCwer"), c.correction);
    EXPECT_EQ(Shown("GCver"), c.version);
    EXPECT_EQ(History(), c.history);
    // Counts all declarations in the directory, so one written under a second, wrong name fails
    // the case even when the expected file exists.
    int xmlFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(caseDir.path()))
      xmlFiles += entry.path().extension() == ".XML";
    EXPECT_EQ(xmlFiles, c.xml ? 1 : 0);
    if (c.xml) {
      EXPECT_TRUE(std::filesystem::exists(caseDir.path() / c.xml));
    }
    // Absent input files are reported in the history alone; a message box here would mean that one
    // of them was treated as an error.
    EXPECT_TRUE(window->Messages().Asked().empty());

    // The window: top left at 1,1, the screen's height less 3; A1 exactly T wide.
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(1, 1));
    EXPECT_EQ(window->OuterHeight(), kScreenHeight - 3);
    QWidget* a1 = Widget("A1");
    EXPECT_EQ(a1->height(), window->height() - 11);  // 6 above, 5 below, as laid out
    // Width to height is 360 to 540 inside a border of 3 on each side. Multiplying before dividing
    // keeps the integer result from becoming 0. If the window had no frame, A1 would be 1077 - 11
    // = 1066 high, and 1060 * 360 / 540 = 706, rounded down, plus 6 gives 712.
    const int target = (a1->height() - 6) * 360 / 540 + 6;
    EXPECT_EQ(a1->width(), target);
    EXPECT_EQ(Widget("A2")->geometry(), QRect(3, 3, a1->width() - 6, a1->height() - 6));
    // lastRow is an index counted from 0, hence one less than the height.
    EXPECT_EQ(window->GetSession().preview.lastRow, Widget("A2")->height() - 1);
    // The width stays 1950, and the height gains whatever A2's height has beyond 330. An A2 of
    // 1060 rows, for example, gives 2800 + 730 = 3530.
    EXPECT_EQ(Widget("A4")->geometry().size(), QSize(1950, 2800 + a1->height() - 6 - 330));
    // The controls anchored right travelled with the right edge.
    EXPECT_EQ(window->width() - Widget("BCrok")->geometry().right(), 471 - 264);
    EXPECT_EQ(window->height() - Widget("PS")->geometry().bottom(), 351 - 344);
    // Page 2 shown, nothing busy, the window's colour.
    EXPECT_EQ(Shown("ECstr"), " 2");
    EXPECT_FALSE(window->GetSession().preview.paintBusy);
    EXPECT_FALSE(window->GetSession().printBusy);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(210, 208, 192));
    EXPECT_EQ(a1->palette().color(QPalette::Window), QColor(210, 208, 192));
    // Third and fourth page buttons go once a form version is chosen.
    EXPECT_TRUE(Button("F1")->isEnabled());
    EXPECT_TRUE(Button("F2")->isEnabled());
    EXPECT_EQ(Button("F3")->isEnabled(), c.version.empty());
    EXPECT_EQ(Button("F4")->isEnabled(), c.version.empty());
    // The status line ends where the history does.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("PS"))->text(), Q(c.history.back()));
    // The newest entry is the current row, so the history shows the same message as the status
    // line.
    EXPECT_EQ(window->findChild<QListWidget*>(QStringLiteral("Hist"))->currentRow(),
              static_cast<int>(c.history.size()) - 1);
    // The window belongs to the fixture and would outlive this pass, while caseDir is removed at
    // its end; letting the window go here keeps it from working on a deleted directory.
    window.reset();
  }
}

TEST_F(WindowTest, TargetWidthIsReachedWhateverTheWidthBefore) {
  // Starts on both sides of the goal. A1 is 307 narrower than the window, so 1400 makes it 1093,
  // more than its target can be on this screen, and the sequence has to narrow the window; the
  // others have to be widened.
  for (const int width : {200, 471, 706, 713, 1400}) {
    SCOPED_TRACE(width);
    window.reset();
    Open();
    window->resize(width, window->height());
    StartUp();
    QWidget* a1 = Widget("A1");
    EXPECT_EQ(a1->width(), (a1->height() - 6) * 360 / 540 + 6);
    EXPECT_EQ(window->OuterHeight(), kScreenHeight - 3);
  }
}

TEST_F(WindowTest, WideningStopsWhereTheWindowSystemStopsTheWindow) {
  Open();
  // Set before the first tick, so the limit is in force when the sequence widens the window. A
  // sequence that insisted on its target would never finish, and StartUp() would not succeed.
  window->setMaximumWidth(600);
  StartUp();
  // A1 cannot reach its target; the sequence went on from the widest the window took.
  QWidget* a1 = Widget("A1");
  EXPECT_LT(a1->width(), (a1->height() - 6) * 360 / 540 + 6);
  EXPECT_EQ(window->width(), 600);
  // A1 was created 164 wide in a window of 471, so 307 belongs to the rest; at the limit that
  // leaves 600 - 307 = 293.
  EXPECT_EQ(a1->width(), 600 - (471 - 164));
  EXPECT_TRUE(Widget("A2")->isVisible());
  EXPECT_EQ(Widget("A2")->geometry(), QRect(3, 3, a1->width() - 6, a1->height() - 6));
  EXPECT_EQ(Shown("ECstr"), " 2");
  EXPECT_FALSE(window->GetSession().preview.paintBusy);
}

// ---- user picks and the page buttons

TEST_F(WindowTest, PicksCascadeAndRebuildButSelectionsFromCodeDoNot) {
  // With no register, these names alone make the lists: 2016 has months 09 (corrections 00 and 01)
  // and 11 (only 00), 2017 has month 01 with both corrections. The different sets reveal a list
  // that was not refilled after a pick.
  for (const char* name : {"VAT-7-2016-09-00.7TD", "VAT-7-2016-09-01.7TD", "VAT-7-2016-11-00.7TD",
                           "VAT-7-2017-01-00.7TD", "VAT-7-2017-01-01.7TD"})
    test::WriteLines(dir.path() / name, {"  K20 = 5"});
  test::WriteTaxpayer(dir.path());
  test::WriteTemplates(dir.path(), "16");
  test::WriteTemplates(dir.path(), "17");
  OpenAndStartUp();
  ASSERT_EQ(Shown("BCrok"), " 2017");
  ASSERT_EQ(Shown("DCwer"), " 01");
  ASSERT_TRUE(Exists("VAT-7(17)-2017-01-01.XML"));

  // Code that sets a selection runs no handler.
  const std::size_t historyBefore = History().size();
  // The size of the history serves as the witness: a handler that rebuilt the declaration would
  // have added entries.
  Combo("BCrok")->setCurrentIndex(0);
  Combo("GCver")->setCurrentIndex(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(History().size(), historyBefore);
  // Puts back 2017 and version 17, so that Key_Up in the steps below has an entry to move to.
  Combo("BCrok")->setCurrentIndex(1);
  Combo("GCver")->setCurrentIndex(1);

  struct Step {
    const char* what;
    const char* list;
    Qt::Key key;
    Texts months, corrections;
    const char* month;
    const char* correction;
    const char* written;
  };
  // The steps build on each other and cannot be reordered. Picking a year refills months and
  // corrections, picking a month refills only the corrections, and each refilled list selects its
  // last entry: 2016 gives month 11, whose one correction is 00.
  const Step steps[] = {
      {"year 2016", "BCrok", Qt::Key_Up, {" 09", " 11"}, {" 00"}, " 11", " 00", "VAT-7(17)-2016-11-00.XML"},
      {"month 09",
       "CCmie",
       Qt::Key_Up,
       {" 09", " 11"},
       {" 00", " 01"},
       " 09",
       " 01",
       "VAT-7(17)-2016-09-01.XML"},
      {"correction 00",
       "DCwer",
       Qt::Key_Up,
       {" 09", " 11"},
       {" 00", " 01"},
       " 09",
       " 00",
       "VAT-7(17)-2016-09-00.XML"},
      {"month 11, then 09 again: corrections start over",
       "CCmie",
       Qt::Key_Down,
       {" 09", " 11"},
       {" 00"},
       " 11",
       " 00",
       "VAT-7(17)-2016-11-00.XML"},
      {"back to 09",
       "CCmie",
       Qt::Key_Up,
       {" 09", " 11"},
       {" 00", " 01"},
       " 09",
       " 01",
       "VAT-7(17)-2016-09-01.XML"},
      {"form version 16",
       "GCver",
       Qt::Key_Up,
       {" 09", " 11"},
       {" 00", " 01"},
       " 09",
       " 01",
       "VAT-7(16)-2016-09-01.XML"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Selects page 2 from code, which triggers nothing, so that finding page 1 afterwards proves
    // the rebuild changed it.
    Combo("ECstr")->setCurrentIndex(1);
    Pick(step.list, step.key);
    EXPECT_EQ(Entries("CCmie"), step.months);
    EXPECT_EQ(Entries("DCwer"), step.corrections);
    EXPECT_EQ(Shown("CCmie"), step.month);
    EXPECT_EQ(Shown("DCwer"), step.correction);
    EXPECT_EQ(Shown("ECstr"), " 1");  // every rebuild selects page 1
    EXPECT_TRUE(Exists(step.written));
    EXPECT_EQ(History().back(), "Zapis do \"" + std::string(step.written) + "\"");
  }
  // Counted from the end of the last rebuild: saving, register amounts, data file, taxpayer,
  // second template. A new version therefore reads its own templates and the taxpayer's file
  // again.
  EXPECT_EQ(History()[History().size() - 4], Loaded("Pod.7QM", "podmiot"));
  EXPECT_EQ(History()[History().size() - 5], Loaded("VAT-7(16)-2.7TF", "6 wierszy"));
  EXPECT_TRUE(window->Messages().Asked().empty());
}

TEST_F(WindowTest, PageButtonsChooseThePageAndTheRepaintDrawsIt) {
  test::WriteTaxpayer(dir.path());
  test::WriteLines(dir.path() / "VAT-7-2016-09-00.7TD", {"  K20 = 100"});
  test::WriteTemplates(dir.path(), "17");
  OpenAndStartUp();
  Repaint();
  const QImage page2 = window->PreviewImage().copy();

  struct Case {
    const char* button;
    const char* shown;
    bool samePicture;  // the same as the picture of page 2
  };
  // F2 comes back between F3 and F4, so each of them starts from a valid page, and F2 is shown to
  // recover from an emptied list.
  const Case cases[] = {
      {"F1", " 1", false}, {"F2", " 2", true},
      {"F3", "", false},  // no third page: the list empties, the drawing shows page 1
      {"F2", " 2", true},  {"F4", "", false},
  };
  QImage page1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Button(c.button)->setEnabled(true);  // F3 and F4 are disabled once a version is chosen
    // A click on a disabled button is ignored, so without enabling it first the F3 and F4 cases
    // would test nothing.
    QTest::mouseClick(Button(c.button), Qt::LeftButton);
    EXPECT_EQ(Shown("ECstr"), c.shown);
    EXPECT_EQ(Combo("ECstr")->currentText(), Q(c.shown));
    Repaint();
    EXPECT_EQ(window->PreviewImage() == page2, c.samePicture);
    if (!c.samePicture) {
      // The first picture that is not page 2 comes from F1 and becomes the reference; F3 and F4
      // then have to reproduce it exactly.
      if (page1.isNull()) page1 = window->PreviewImage().copy();
      EXPECT_EQ(window->PreviewImage(), page1) << "page 1";
    }
  }
  // A pick in the page list draws at once.
  Combo("ECstr")->setCurrentIndex(0);
  Pick("ECstr", Qt::Key_Down);
  // No Repaint() comes before this check, unlike after the page buttons. The picture was still
  // page 1 from F4, so the pick itself must have redrawn it.
  EXPECT_EQ(window->PreviewImage(), page2);
}

TEST_F(WindowTest, PrinterPickMakesItCurrentAndMarginPicksChangeNothingElse) {
  Open({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gamma")}, QStringLiteral("Beta"));
  QComboBox* printers = Combo("GCdru");
  ASSERT_EQ(printers->count(), 4);
  EXPECT_EQ(printers->itemText(0), " Alfa");
  EXPECT_EQ(printers->itemText(2), " Gamma");
  EXPECT_EQ(printers->itemText(3), " Plik PDF");
  // The default printer is shown as selected, but PrinterIndex() stays -1: what the list displays
  // and what the user has chosen are kept apart.
  EXPECT_EQ(printers->currentText(), " Beta");
  EXPECT_EQ(window->PrinterIndex(), -1);  // the system's default until a pick

  struct Step {
    const char* list;
    Qt::Key key;
    int printerIndex;
    int marginIndex;
  };
  // Starting from Beta at index 1, Up gives 0 and two Downs give 1 and 2. The margin steps must
  // then leave the printer at 2.
  const Step steps[] = {
      {"GCdru", Qt::Key_Up, 0, 0},   {"GCdru", Qt::Key_Down, 1, 0}, {"GCdru", Qt::Key_Down, 2, 0},
      {"GCmar", Qt::Key_Down, 2, 1}, {"GCmar", Qt::Key_Down, 2, 2},
  };
  for (const Step& s : steps) {
    Pick(s.list, s.key);
    EXPECT_EQ(window->PrinterIndex(), s.printerIndex) << s.list;
    EXPECT_EQ(Combo("GCmar")->currentIndex(), s.marginIndex) << s.list;
    EXPECT_EQ(printers->currentIndex(), s.printerIndex) << s.list;
    EXPECT_FALSE(window->PdfChosen()) << s.list;
  }
  // The last entry chooses the PDF file; the printer stays the current one.
  Pick("GCdru", Qt::Key_Down);
  EXPECT_TRUE(window->PdfChosen());
  // The PDF entry is at index 3, one past the printers, yet the printer index remains 2; it must
  // not follow the list's index here.
  EXPECT_EQ(window->PrinterIndex(), 2);
  Pick("GCdru", Qt::Key_Up);
  EXPECT_FALSE(window->PdfChosen());
  // Holds because the test never waits for the first tick, whose sequence would report the missing
  // files in the history.
  EXPECT_TRUE(History().empty());
}

TEST_F(WindowTest, WithoutPrintersThePrinterListStaysEmpty) {
  // One case has no printers at all, the other a default that is not in the list. In both nothing
  // is selected, and the PDF entry is not chosen as a substitute.
  for (const auto& [names, defaultName] : std::vector<std::pair<QStringList, QString>>{
           {{}, {}}, {{QStringLiteral("Alfa")}, QStringLiteral("Nieznana")}}) {
    window.reset();
    Open(names, defaultName);
    EXPECT_EQ(Combo("GCdru")->count(), names.size() + 1);  // and " Plik PDF"
    EXPECT_EQ(Combo("GCdru")->currentIndex(), -1);
    Pick("GCmar", Qt::Key_Down);
    EXPECT_EQ(window->PrinterIndex(), -1);
  }
}

// ---- closing and failures

TEST_F(WindowTest, EscapeAndTheEndButtonCloseTheWindow) {
  for (const bool escape : {true, false}) {
    window.reset();
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The key is sent to a list rather than to the window, so Escape has to work from inside a
    // control that handles keys itself.
    Combo("DCwer")->setFocus();
    if (escape) {
      QTest::keyClick(Combo("DCwer"), Qt::Key_Escape);
    } else {
      QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Hend")), Qt::LeftButton);
    }
    // The window can still be asked after closing because the fixture owns it; closing only hides
    // it.
    EXPECT_FALSE(window->isVisible()) << (escape ? "Escape" : "The End");
  }
}

TEST_F(WindowTest, FailedWriteIsShownTheSequenceGoesOnAndTheWindowKeepsWorking) {
  test::WriteTaxpayer(dir.path());
  test::WriteLines(dir.path() / "VAT-7-2016-09-00.7TD", {"  K20 = 100"});
  test::WriteLines(dir.path() / "VAT-7-2016-10-00.7TD", {"  K20 = 200"});
  test::WriteTemplates(dir.path(), "17");
  // A directory stands where the declaration of the last period must go.
  std::filesystem::create_directory(dir.path() / "VAT-7(17)-2016-10-00.XML");
  OpenAndStartUp();

  ASSERT_EQ(window->Messages().Asked().size(), 1u);
  const MessageBoxes::Shown& box = window->Messages().Asked().front();
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.title, kApplicationTitle);
  EXPECT_TRUE(box.text.contains("VAT-7(17)-2016-10-00.XML")) << box.text.toStdString();
  // A failed save must leave no trace of success in the history, where the user looks for what was
  // written.
  for (const std::string& entry : History()) EXPECT_EQ(entry.find("Zapis do"), std::string::npos) << entry;
  // The window still took its size and shows page 2.
  QWidget* a1 = Widget("A1");
  EXPECT_EQ(a1->width(), (a1->height() - 6) * 360 / 540 + 6);
  EXPECT_EQ(Shown("ECstr"), " 2");
  EXPECT_FALSE(window->GetSession().preview.paintBusy);

  // Another pick works as ever.
  Pick("CCmie", Qt::Key_Up);
  EXPECT_TRUE(Exists("VAT-7(17)-2016-09-00.XML"));
  EXPECT_EQ(History().back(), "Zapis do \"VAT-7(17)-2016-09-00.XML\"");
  EXPECT_EQ(window->Messages().Asked().size(), 1u);

  // A failure in a later handler: the box again, the flags cleared.
  window->GetSession().printBusy = true;
  Pick("CCmie", Qt::Key_Down);
  EXPECT_EQ(window->Messages().Asked().size(), 2u);
  EXPECT_FALSE(window->GetSession().printBusy);
  EXPECT_FALSE(window->GetSession().preview.paintBusy);
  EXPECT_TRUE(window->isVisible());
}

// ---- printing

class WindowPrintTest : public WindowTest {
 protected:
  // The demo working directory with the shipped form templates.
  void CopyDemo() { test::CopyDemo(dir.path()); }
  // "VAT-7(vv)-yyyy-mm-cc-p", from what the lists show.
  std::string JobTitle() const {
    // substr(1) drops the space each entry begins with: " 17", " 2016", " 12", " 00" and " 1" give
    // "VAT-7(17)-2016-12-00-1". All five lists need a selection, since substr(1) on an empty
    // string throws.
    return "VAT-7(" + Shown("GCver").substr(1) + ")-" + Shown("BCrok").substr(1) + "-" +
           Shown("CCmie").substr(1) + "-" + Shown("DCwer").substr(1) + "-" + Shown("ECstr").substr(1);
  }
  void Print() { QTest::mouseClick(Button("GBprn"), Qt::LeftButton); }
};

TEST_F(WindowPrintTest, ThePdfEntryWritesThePageShownIntoTheWorkingDirectory) {
  CopyDemo();
  Open();
  StartUp();
  // Open() was given no printers, so the PDF entry is alone in the list and nothing is selected;
  // the Key_Down below moves from -1 to it.
  ASSERT_EQ(Combo("GCdru")->count(), 1);
  Pick("GCdru", Qt::Key_Down);
  ASSERT_TRUE(window->PdfChosen());
  Pick("ECstr", Qt::Key_Up);  // page 1
  Pick("GCmar", Qt::Key_Down);
  Print();

  // Taken after the picks, because the title contains the page that is shown at the time of
  // printing.
  const std::string title = JobTitle();
  ASSERT_EQ(title, "VAT-7(17)-2016-12-00-1");  // the demo's last period
  const std::string name = title + ".pdf";
  ASSERT_TRUE(Exists(name));
  EXPECT_TRUE(test::ReadBytes(dir.path() / name).starts_with("%PDF"));
  const Texts history = History();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[history.size() - 2], title + " gotowy.");
  EXPECT_EQ(history.back(), "Zapis do \"" + name + "\"");
  EXPECT_FALSE(window->GetSession().printBusy);
  // No temporary file may remain beside the finished one.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

  // A second click while a job is under way does nothing.
  std::filesystem::remove(dir.path() / name);
  // The file was deleted first, so its absence after the click shows that no job ran; the
  // unchanged history shows that none was reported either.
  window->GetSession().printBusy = true;
  Print();
  EXPECT_FALSE(Exists(name));
  EXPECT_EQ(History(), history);
  window->GetSession().printBusy = false;

  // The page as an image: A4, the form's grey covering much of it.
  Print();
  if (!test::HostHasProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  // At 60 dots per inch an A4 page of 210 by 297 mm becomes about 496 by 702 pixels. With
  // -singlefile the output is named page.png, without a page number.
  const std::string render = "pdftoppm -r 60 -png -singlefile '" + test::HostPath(dir.path() / name) + "' '" +
                             test::HostPath(dir.path() / "page") + "'";
  ASSERT_EQ(test::RunHostShell(render), 0);
  const QImage image(QString::fromStdString((dir.path() / "page.png").string()));
  EXPECT_NEAR(image.width(), 496, 1);
  EXPECT_NEAR(image.height(), 702, 1);
  int grey = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (image.pixel(x, y) == qRgb(0xDE, 0xDE, 0xDE)) ++grey;
  // Looks at every fourth pixel in both directions. For 496 by 702 that is about 124 * 175 = 21700
  // samples, of which more than a quarter, 5425, must have exactly this grey.
  EXPECT_GT(grey, (image.width() / 4) * (image.height() / 4) / 4);
}

// "Drukuj UPO" and "UPO do PDF": enabled exactly while the record of the declaration the
// lists show names its receipt; a receipt that does not count is refused with its reason
// and writes nothing, an accepted one gives "<declaration>-UPO.pdf".
TEST_F(WindowPrintTest, TheUpoButtonsFollowTheReceiptOfTheDeclarationShown) {
  CopyDemo();
  Open();
  StartUp();
  auto* print = window->findChild<QPushButton*>(QStringLiteral("GBupo"));
  auto* pdf = window->findChild<QPushButton*>(QStringLiteral("GBupf"));
  ASSERT_TRUE(print != nullptr && pdf != nullptr);
  EXPECT_EQ(print->text(), "Drukuj UPO");
  EXPECT_EQ(pdf->text(), "UPO do PDF");
  // Reads both buttons anew at each call, so one comparison covers the pair and neither can lag
  // behind the other.
  const auto enabled = [&] { return std::pair{print->isEnabled(), pdf->isEnabled()}; };
  EXPECT_EQ(enabled(), std::pair(false, false));

  const std::string xml = "VAT-7(17)-2016-12-00.XML";  // the demo's last period
  const std::string refId = "40cf32ef75d875aed13300041abe21e2";
  FilingRecord record;
  record.state = FilingRecord::State::kAnswered;
  record.signing = FilingRecord::Signing::kPkcs12;
  record.refId = refId;
  record.status = 200;
  record.upo = UpoFileName(xml);
  WriteRecord(dir.path(), xml, record);
  // The receipt carries the same reference as the record, so what sets it apart from the one used
  // later is only that it was not accepted.
  test::WriteBytes(dir.path() / record.upo, test::answers::Receipt(refId, {.accepted = false}));
  // Another month and back: the buttons follow the declaration shown.
  Pick("CCmie", Qt::Key_Up);
  EXPECT_EQ(enabled(), std::pair(false, false));
  Pick("CCmie", Qt::Key_Down);
  // Enabled even though the receipt will be refused: the buttons depend on the record, and the
  // receipt's content is judged at the click.
  EXPECT_EQ(enabled(), std::pair(true, true));

  const std::size_t boxes = window->Messages().Asked().size();
  QTest::mouseClick(pdf, Qt::LeftButton);
  ASSERT_EQ(window->Messages().Asked().size(), boxes + 1);
  EXPECT_EQ(window->Messages().Asked().back().icon, QMessageBox::Warning);
  EXPECT_TRUE(window->Messages().Asked().back().text.contains(QString::fromUtf8("dokumentu nie przyjęto")))
      << window->Messages().Asked().back().text.toStdString();
  EXPECT_FALSE(Exists(UpoPdfFileName(xml)));

  // Replaced without picking a period again, so the next click must read the receipt from disk
  // instead of reusing what it read before.
  test::WriteBytes(dir.path() / record.upo, test::answers::Receipt(refId));
  QTest::mouseClick(pdf, Qt::LeftButton);
  EXPECT_EQ(window->Messages().Asked().size(), boxes + 1);
  ASSERT_TRUE(Exists(UpoPdfFileName(xml)));
  EXPECT_TRUE(test::ReadBytes(dir.path() / UpoPdfFileName(xml)).starts_with("%PDF"));
  EXPECT_EQ(History().back(), "Zapis do \"" + UpoPdfFileName(xml) + "\"");

  // "Drukuj UPO" with " Plik PDF" chosen writes the same file.
  std::filesystem::remove(dir.path() / UpoPdfFileName(xml));
  Pick("GCdru", Qt::Key_Down);
  ASSERT_TRUE(window->PdfChosen());
  QTest::mouseClick(print, Qt::LeftButton);
  EXPECT_TRUE(Exists(UpoPdfFileName(xml)));

  // Deleting the record alone changes nothing on screen; moving to another month and back makes
  // the window look for it again.
  std::filesystem::remove(dir.path() / RecordFileName(xml));
  Pick("CCmie", Qt::Key_Up);
  Pick("CCmie", Qt::Key_Down);
  EXPECT_EQ(enabled(), std::pair(false, false));
}

TEST_F(WindowPrintTest, APdfThatCannotTakeItsPlaceIsShownAndNothingIsReportedSaved) {
  CopyDemo();
  Open();
  StartUp();
  Pick("GCdru", Qt::Key_Down);
  const std::string name = JobTitle() + ".pdf";
  // A directory occupies the PDF's name, so the finished file cannot be put in its place.
  std::filesystem::create_directory(dir.path() / name);
  const std::size_t boxes = window->Messages().Asked().size();
  Print();
  ASSERT_EQ(window->Messages().Asked().size(), boxes + 1);
  EXPECT_EQ(window->Messages().Asked().back().icon, QMessageBox::Critical);
  EXPECT_TRUE(window->Messages().Asked().back().text.contains(Q(name)))
      << window->Messages().Asked().back().text.toStdString();
  for (const std::string& entry : History()) EXPECT_EQ(entry.find(name), std::string::npos) << entry;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / name));
  EXPECT_FALSE(window->GetSession().printBusy);
  // The directory must also stay empty: the output may not end up inside it when it cannot replace
  // it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / name), {}), 0);
}

// A local CUPS server whose default queue writes PDF files: scripts/test starts it and
// names the queue in VAT7_CUPS_QUEUE and its output directory in VAT7_CUPS_PDF_DIR.
TEST_F(WindowPrintTest, DrukujSendsThePageToTheSystemsDefaultPrinter) {
  const char* queue = std::getenv("VAT7_CUPS_QUEUE");
  const char* outDir = std::getenv("VAT7_CUPS_PDF_DIR");
  if (!queue || !outDir) GTEST_SKIP() << "no local CUPS queue (VAT7_CUPS_QUEUE, VAT7_CUPS_PDF_DIR)";
  CopyDemo();
  // Created directly rather than through Open(), which would supply a fixed, empty printer list
  // instead of the real queue.
  window = std::make_unique<TF>(dir.path(), Date{14, 12, 2016});  // the system's printers
  window->Messages().AnswerEvery(QMessageBox::Ok);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  StartUp();
  EXPECT_EQ(Combo("GCdru")->currentText().toStdString(), std::string(" ") + queue);
  const auto files = [&] {
    std::set<std::filesystem::path> found;
    std::error_code error;
    // With an error code, an unreadable or absent directory yields an empty set instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(outDir, error)) found.insert(entry.path());
    return found;
  };
  // Recorded before printing, so that files left by earlier jobs are not mistaken for this one's.
  const auto before = files();
  Print();
  const std::string title = JobTitle();
  EXPECT_EQ(History().back(), title + " gotowy.");
  EXPECT_TRUE(window->Messages().Asked().empty());

  // The queue names its file after the job's title, "(" and ")" made "_".
  std::string mangled = title;
  // With page 2 of the demo's last period shown, "VAT-7(17)-2016-12-00-2" becomes
  // "VAT-7_17_-2016-12-00-2". Only the beginning of the file name is compared, so the queue may
  // append something of its own.
  for (char& c : mangled)
    if (c == '(' || c == ')') c = '_';
  std::filesystem::path written;
  // The queue works in another process, so its file is polled for: 600 rounds of 100 ms, up to a
  // minute.
  for (int wait = 0; wait < 600 && written.empty(); ++wait) {
    for (const auto& file : files())
      if (!before.count(file) && file.filename().string().starts_with(mangled)) written = file;
    if (written.empty()) QTest::qWait(100);
  }
  ASSERT_FALSE(written.empty()) << "no PDF from the queue in " << outDir;
  std::string bytes;
  // The file can appear before it is completely written. A PDF ends with the marker %%EOF, so the
  // file is read again until that turns up, for at most 10 seconds.
  for (int wait = 0; wait < 100 && bytes.find("%%EOF") == std::string::npos; ++wait) {
    QTest::qWait(100);
    bytes = test::ReadBytes(written);
  }
  EXPECT_TRUE(bytes.starts_with("%PDF"));
  EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
  std::error_code ignored;
  // Left in place, the file would count among those present before the next run, and a new job
  // under the same name would not be recognised.
  std::filesystem::remove(written, ignored);
}

}  // namespace
}  // namespace vat7
