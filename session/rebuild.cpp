#include "session/rebuild.h"

#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/status.h"
#include "declaration/build.h"
#include "drawing/templates.h"
#include "export/xml_writer.h"
#ifdef VAT7_SCHEMA_CHECK
#include "export/schema_check.h"
#endif

namespace vat7 {

RebuildOutcome Rebuild(Session& session, const PeriodChoice& choice) {
  RemoveStaleTemporaryFiles(session.dir);  // left by a program killed while writing
  RebuildOutcome outcome;
  // Missing input files are reported and the build goes on without them: not counted.
  const auto errorsNow = [&session] {
    return session.status.ErrorsShown() - session.status.MissingReported();
  };
  // The status counters run on from earlier work, so the difference is what counts: 5 shown with 2
  // missing before, 7 with 3 after, gives 4 - 3 = 1 build error.
  const int errorsBefore = errorsNow();
  BuildDeclaration(session.dir, choice, session.today, session.table, session.status);
  outcome.xml = WriteXmlDeclaration(session.dir, choice, session.table, session.status);
  outcome.buildErrors = errorsNow() - errorsBefore;
#ifdef VAT7_SCHEMA_CHECK
  if (session.schema && outcome.xml.Written())
    outcome.schema = CheckXmlDeclaration(*session.schema, session.dir, choice, session.status);
#endif
  return outcome;
}

SendRefusal FilingRefusal(const RebuildOutcome& outcome) {
  using Reason = SendRefusal::Reason;
  if (!outcome.xml.Written()) return {Reason::kNotWritten, {}};
  const SchemaVerdict::Kind verdict = outcome.schema.kind;
  if (verdict == SchemaVerdict::Kind::kMismatch || verdict == SchemaVerdict::Kind::kUnchecked)
    return {Reason::kSchema, SchemaVerdictText(outcome.schema)};
  if (outcome.buildErrors > 0) return {Reason::kBuildError, {}};
  return {};
}

void LoadFormPages(Session& session, const std::string& version) {
  LoadTemplatePage(session.dir, version, '1', session.pages, session.status);
  LoadTemplatePage(session.dir, version, '2', session.pages, session.status);
}

void ReadSchemaNow([[maybe_unused]] const std::shared_ptr<DeclarationSchema>& schema) {
#ifdef VAT7_SCHEMA_CHECK
  if (schema) schema->Load();
#endif
}

std::shared_ptr<DeclarationSchema> ShippedSchema() {
#ifdef VAT7_SCHEMA_CHECK
  // Each call makes a new object; sessions that are to share one reading must be given the same
  // pointer.
  return std::make_shared<DeclarationSchema>(ShippedSchemaDir());
#else
  return nullptr;
#endif
}

}  // namespace vat7
