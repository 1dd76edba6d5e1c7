#pragma once
// The rebuild: what every pick of a list in the window ends in and what every command of
// vat7-cli runs before it prints or draws anything.

#include <memory>
#include <string>

#include "declaration/period_choice.h"
#include "export/outcome.h"
#include "filing/outcome.h"
#include "session/session.h"

namespace vat7 {

// What a rebuild did besides filling the line table: whether the XML file was written
// (and its name), and the schema's verdict on it (kNotChecked when the session carries no
// schema, the file is no variant-17 declaration or none was written).
struct RebuildOutcome {
  XmlWritten xml;
  SchemaVerdict schema;
  // The error messages the build and the writing showed (a full line table...), neither
  // the schema's verdict nor a missing input file (reported, and the build goes on
  // without it) counted.
  int buildErrors = 0;
};

// Why the declaration a rebuild wrote may not be filed: nothing written, a file the schema
// rejects or could not check, an error during the build (its words: FilingWords). Not
// Refused() when it may be filed (a variant without a shipped schema is not checked and
// may be).
SendRefusal FilingRefusal(const RebuildOutcome& outcome);

// Builds the declaration of choice into the session's line table (BuildDeclaration),
// writes the XML declaration into the working directory (WriteXmlDeclaration) and, when
// the session has a schema and a file was written, checks it against the schema
// (CheckXmlDeclaration). The status line shows each step as it always has; the outcome
// says the same as values. Throws what the build and the writer throw.
RebuildOutcome Rebuild(Session& session, const PeriodChoice& choice);

// Loads both template pages of the form version (a bare value, "17") into the session.
void LoadFormPages(Session& session, const std::string& version);

// The tax authority's schema shipped with the running program (ShippedSchemaDir),
// read at its first check; none in a build without the schema check.
std::shared_ptr<DeclarationSchema> ShippedSchema();

// Reads the schema now (nothing for none), so that sessions on several threads can share
// it: once read, every check uses a validation context of its own. Call it on the main
// thread before the others start; the first reading also sets up the XML library.
void ReadSchemaNow(const std::shared_ptr<DeclarationSchema>& schema);

}  // namespace vat7
