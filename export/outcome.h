#pragma once
// What writing and checking the XML declaration did, as values. The status line's texts
// are made from them here, in one place; callers that must know what happened (the
// batch, the windows) read the values, never the texts.

#include <string>

namespace vat7 {

class Status;

// What writing the XML declaration did (its texts: ShowXmlWritten).
struct XmlWritten {
  enum class Kind {
    kNoVersion,  // no form version selected: nothing written, nothing shown
    kNoLayout,   // a form version without an XML layout: nothing written
    kWritten,    // the file was replaced and reported saved
  };
  Kind kind = Kind::kNoVersion;
  std::string version;  // the form version without its blank, code page 1250
  std::string file;     // the file's name, code page 1250 (kWritten only)

  bool Written() const { return kind == Kind::kWritten; }
};

// The schema's verdict on a written declaration (its texts: ShowSchemaVerdict).
struct SchemaVerdict {
  enum class Kind {
    kNotChecked,  // not a variant-17 declaration, or no file name to check
    kMatches,     // the file matches the schema
    kMismatch,    // the file differs from it: problem says where
    kUnchecked,   // the schema could not be read: problem says why
  };
  Kind kind = Kind::kNotChecked;
  std::string file;     // the checked file's name, code page 1250
  std::string problem;  // the first difference, or why it was not checked; code page 1250
};

// The status line's texts of a write: the save report of a written file; for a form
// version without a layout the error "! Brak układu XML dla wersji " + the version where
// the save report would stand; nothing for no version.
void ShowXmlWritten(const XmlWritten& written, Status& status);

// The status line's texts of a verdict: with ShowError "! " + the file name + "
// niezgodny ze schematem: " + the problem for a mismatch, "! " + name + " nie
// sprawdzony: " + why for a schema that cannot be read; nothing otherwise.
void ShowSchemaVerdict(const SchemaVerdict& verdict, Status& status);

// The text of a mismatch or an unchecked file as the status line shows it, without the
// leading "! "; empty for the other verdicts.
std::string SchemaVerdictText(const SchemaVerdict& verdict);

}  // namespace vat7
