#pragma once
// What the office window is started with: "vat7 --biuro [FOLDER [YEAR MONTH]]", and the
// month it offers first.

#include <QString>
#include <QStringList>
#include <filesystem>

#include "common/date.h"

namespace vat7 {

// What "vat7 --biuro [FOLDER [YEAR MONTH]]" asks for.
struct OfficeStart {
  std::filesystem::path folder;  // empty: the folder used last, or ask
  QString year;                  // "2016"; empty: the month before today's
  QString month;                 // "09"
  bool runAtOnce = false;        // YEAR and MONTH given: the run starts without a click
  QString error;                 // wrong arguments (Polish, with the usage); empty when right
};

// arguments: those after "--biuro"; current: the directory a relative FOLDER is taken
// against.
OfficeStart OfficeStartFromArguments(const QStringList& arguments, const std::filesystem::path& current);

// The month an office declares on a date: the one before it ("2017", "01" on any day of
// February 2017).
void DeclaredMonth(const Date& today, QString& year, QString& month);

}  // namespace vat7
