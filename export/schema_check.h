#pragma once
// The check of a written variant-17 declaration against the tax authority's schema
// ("vat7_17.xsd" and the files it imports), so that the user learns before filing what
// the gateway would reject. The schema ships with the program (ShippedSchemaDir); it is
// read once for the run, with no network access.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "declaration/period_choice.h"
#include "export/outcome.h"

namespace vat7 {

class Status;

class DeclarationSchema {
 public:
  // The schema in dir; it is read at the first check, not here.
  explicit DeclarationSchema(std::filesystem::path dir);
  ~DeclarationSchema();
  DeclarationSchema(const DeclarationSchema&) = delete;
  DeclarationSchema& operator=(const DeclarationSchema&) = delete;

  // Reads the schema unless that was done before. False when it cannot be used; the
  // reason is then in LoadError. Once it has run, FirstProblem may be called from several
  // threads at once; the first call also sets up the XML library, so it belongs on the
  // program's main thread before other threads start.
  bool Load();
  // Why the schema cannot be used (code page 1250); empty while it can.
  const std::string& LoadError() const { return loadError_; }

  // The first difference between the file and the schema in plain Polish (code page
  // 1250, see DescribeProblem); std::nullopt when the file matches. The schema must
  // have loaded.
  std::optional<std::string> FirstProblem(const std::filesystem::path& file);

 private:
  struct Parsed;
  std::filesystem::path dir_;
  std::unique_ptr<Parsed> parsed_;
  bool tried_ = false;
  std::string loadError_;
};

// The schema folder shipped with the running program: "schemas" beside it, or
// "../share/vat7/schemas" from its folder once installed (see ShippedFolder).
std::filesystem::path ShippedSchemaDir();

// For a caller that has just had WriteXmlDeclaration write and report the file of
// selection in dir: when it is a variant-17 declaration, checks it and shows the verdict
// (ShowSchemaVerdict). The file stays as written; nothing is thrown.
SchemaVerdict CheckXmlDeclaration(DeclarationSchema& schema, const std::filesystem::path& dir,
                                  const PeriodChoice& selection, Status& status);

}  // namespace vat7
