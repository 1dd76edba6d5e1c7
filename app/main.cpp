// The program: the application object and its title, the window TF over the process's
// current directory, the message loop until the window closes. Nothing is read or
// written at exit.

#include <QApplication>
#include <filesystem>

#include "app/window.h"
#include "common/date.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(vat7::kApplicationTitle));
  vat7::TF window(std::filesystem::current_path(), vat7::Today());
  window.show();
  return QApplication::exec();
}
