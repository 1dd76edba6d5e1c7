#pragma once
// The electronic declaration: "VAT-7(vv)-yyyy-mm-cc.XML" in the working directory, in the
// tax authority's layout of variant 16 or 17.

#include <filesystem>
#include <string>
#include <string_view>

#include "declaration/period_choice.h"
#include "export/outcome.h"

namespace vat7 {

class LineTable;
class Status;

// Writes the declaration of selection from table into dir, replacing the file of that
// name atomically, and shows the outcome on the status line (ShowXmlWritten). Nothing
// happens when no form version is selected. A form version that selects neither layout
// (16 or 17) writes nothing, whatever its file name would be. Throws IoError (nothing
// reported saved, any previous file unchanged) when the file cannot be written, and for
// a file name that would leave the working directory.
XmlWritten WriteXmlDeclaration(const std::filesystem::path& dir, const PeriodChoice& selection,
                               const LineTable& table, Status& status);

// Whether formVersion (the form version without its leading blank) has an XML layout of
// its own: 16 and 17.
bool HasXmlLayout(const std::string& formVersion);

// The error shown instead of the save report for a form version without a layout:
// "! " + NoXmlLayoutReason(formVersion); the reason alone is "Brak układu XML dla wersji "
// + formVersion, in code page 1250.
std::string NoXmlLayoutError(const std::string& formVersion);
std::string NoXmlLayoutReason(const std::string& formVersion);

// The file name the declaration of selection is written to.
std::string XmlFileName(const PeriodChoice& selection);

}  // namespace vat7
