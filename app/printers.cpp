/*
 * Asks Qt's QPrinterInfo afresh on each call and keeps no list itself.
 */
#include "app/printers.h"

#include <QPrinterInfo>

namespace vat7 {

QStringList SystemPrinters::Names() const { return QPrinterInfo::availablePrinterNames(); }

QString SystemPrinters::DefaultName() const { return QPrinterInfo::defaultPrinterName(); }

}  // namespace vat7
