/*
 * Turns the outcomes of writing and checking a declaration into messages for the status line.
 * SchemaVerdictText builds the text and ShowSchemaVerdict only puts "! " before it, so an empty
 * text is what keeps a verdict silent.
 */
#include "export/outcome.h"

#include "common/cp1250.h"
#include "common/status.h"
#include "export/xml_writer.h"

namespace vat7 {

void ShowXmlWritten(const XmlWritten& written, Status& status) {
  switch (written.kind) {
    case XmlWritten::Kind::kNoVersion:
      return;
    case XmlWritten::Kind::kNoLayout:
      status.ShowError(NoXmlLayoutError(written.version));
      return;
    case XmlWritten::Kind::kWritten:
      status.ReportSaved(written.file);
      return;
  }
}

std::string SchemaVerdictText(const SchemaVerdict& verdict) {
  switch (verdict.kind) {
    case SchemaVerdict::Kind::kNotChecked:
    case SchemaVerdict::Kind::kMatches:
      return {};
    case SchemaVerdict::Kind::kMismatch:
      return verdict.file + " niezgodny ze schematem: " + verdict.problem;
    case SchemaVerdict::Kind::kUnchecked:
      return verdict.file + Cp(" nie sprawdzony: ") + verdict.problem;
  }
  // Reached only by a kind outside the enumeration; the function must still return a string.
  return {};
}

void ShowSchemaVerdict(const SchemaVerdict& verdict, Status& status) {
  const std::string text = SchemaVerdictText(verdict);
  if (!text.empty()) status.ShowError("! " + text);
}

}  // namespace vat7
