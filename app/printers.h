#pragma once
// The printing service as the window sees it: the names of the printers known to the
// system, in the service's order, and the system's default printer.

#include <QString>
#include <QStringList>

namespace vat7 {

class PrinterList {
 public:
  virtual ~PrinterList() = default;
  virtual QStringList Names() const = 0;
  // Empty when the system has no default printer.
  virtual QString DefaultName() const = 0;
};

// The printers of the system's printing service (QPrinterInfo).
class SystemPrinters : public PrinterList {
 public:
  QStringList Names() const override;
  QString DefaultName() const override;
};

}  // namespace vat7
