/*
 * Registers the font files of the folder "fonts" beside the program with Qt, in order of name; a
 * missing folder gives an empty list.
 */
#include "drawing/qt/shipped_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QVariant>

namespace vat7 {

void AddFontsBesideProgram() {
  QCoreApplication* app = QCoreApplication::instance();
  static const char* const kAdded = "vat7FontsBesideProgramAdded";
  // Without an application object nothing is marked, so a later call can still add the fonts.
  if (app == nullptr || app->property(kAdded).toBool()) return;
  app->setProperty(kAdded, true);
  const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
  const QStringList files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                            QDir::Files | QDir::Readable, QDir::Name);
  for (const QString& file : files) QFontDatabase::addApplicationFont(fonts.filePath(file));
}

}  // namespace vat7
