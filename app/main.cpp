// The program: the application object and its title, then one of its two windows until
// it closes. Nothing is read or written at exit.
//   vat7 [DIR]                          the window TF over the working directory (DIR, or
//                                       the process's current directory)
//   vat7 --biuro [FOLDER [YEAR MONTH]]  the office window over an office's folder of
//                                       clients' folders (the one used last without
//                                       FOLDER); with YEAR and MONTH the month is
//                                       prepared at once

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "app/message_boxes.h"
#include "app/office_window.h"
#include "app/start_directory.h"
#include "app/window.h"
#include "common/date.h"
#include "session/rebuild.h"
#include "session/session.h"

namespace {

// Where the office window keeps the folder used last: the user's settings of the
// program (the registry on Windows, ~/.config/vat7 on Linux).
constexpr char kLastFolder[] = "folder";

QString LastFolder() {
  const QSettings settings(QStringLiteral("vat7"), QString::fromUtf8(vat7::kOfficeTitle));
  return settings.value(QString::fromLatin1(kLastFolder)).toString();
}

void RememberFolder(const QString& folder) {
  QSettings settings(QStringLiteral("vat7"), QString::fromUtf8(vat7::kOfficeTitle));
  settings.setValue(QString::fromLatin1(kLastFolder), folder);
}

int RunOffice(const QStringList& arguments) {
  const vat7::OfficeStart start = vat7::OfficeStartFromArguments(arguments, std::filesystem::current_path());
  if (!start.error.isEmpty()) {
    vat7::MessageBoxes().Show(nullptr, QMessageBox::Critical, QString::fromUtf8(vat7::kOfficeTitle),
                              start.error);
    return 1;
  }
  // Every variant-17 declaration is checked against the tax authority's schema shipped
  // with the program, read once for the run.
  vat7::OfficeWindow window(vat7::Today(), vat7::ShippedSchema());
  QObject::connect(&window, &vat7::OfficeWindow::folderChosen, &window,
                   [](const QString& folder) { RememberFolder(folder); });
  std::filesystem::path folder = start.folder;
  if (folder.empty()) {
    const QString last = LastFolder();
    if (!last.isEmpty()) {
      const vat7::StartDirectory dir =
          vat7::StartDirectoryFromArguments({last}, std::filesystem::current_path());
      if (dir.error.isEmpty()) folder = dir.dir;
    }
  }
  if (!folder.empty()) window.SetFolder(folder);
  if (!start.year.isEmpty()) window.SetPeriod(start.year, start.month);
  window.show();
  if (folder.empty()) {
    QTimer::singleShot(0, &window, [&window] { window.ChooseFolder(); });
  } else if (start.runAtOnce) {
    QTimer::singleShot(0, &window, [&window] { window.Prepare(); });
  }
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(vat7::kApplicationTitle));
  const QStringList arguments = QApplication::arguments().mid(1);
  if (!arguments.isEmpty() && arguments.front() == QStringLiteral("--biuro"))
    return RunOffice(arguments.mid(1));
  const vat7::StartDirectory start =
      vat7::StartDirectoryFromArguments(arguments, std::filesystem::current_path());
  if (!start.error.isEmpty()) {
    vat7::MessageBoxes().Show(nullptr, QMessageBox::Critical, QString::fromLatin1(vat7::kApplicationTitle),
                              start.error + QStringLiteral("\n\nUżycie: vat7 [FOLDER]"));
    return 1;
  }
  vat7::TF window(start.dir, vat7::Today());
  // Every variant-17 declaration the window writes is checked against the tax authority's
  // schema shipped with the program, read at the first check and kept for the run.
  window.GetSession().schema = vat7::ShippedSchema();
  window.show();
  return QApplication::exec();
}
