// The program: the application object and its title, the window TF over the working
// directory ("vat7 [DIR]": DIR, or the process's current directory), the message loop
// until the window closes. Nothing is read or written at exit.

#include <QApplication>
#include <filesystem>
#include <memory>

#include "app/message_boxes.h"
#include "app/start_directory.h"
#include "app/window.h"
#include "common/date.h"
#include "session/rebuild.h"
#include "session/session.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(vat7::kApplicationTitle));
  const vat7::StartDirectory start =
      vat7::StartDirectoryFromArguments(QApplication::arguments().mid(1), std::filesystem::current_path());
  if (!start.error.isEmpty()) {
    vat7::MessageBoxes().Show(nullptr, QMessageBox::Critical, QString::fromLatin1(vat7::kApplicationTitle),
                              start.error);
    return 1;
  }
  vat7::TF window(start.dir, vat7::Today());
  // Every variant-17 declaration the window writes is checked against the tax authority's
  // schema shipped with the program, read at the first check and kept for the run.
  window.GetSession().schema = vat7::ShippedSchema();
  window.show();
  return QApplication::exec();
}
