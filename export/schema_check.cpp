/*
 * Checks a written declaration against the XML schema with libxml2 and reports the first
 * difference. CheckXmlDeclaration decides whether a check applies, Load parses the schema at the
 * first need and keeps the result, and FirstProblem reads one file and validates it. During
 * validation OnValidationError fills a FirstError, which DescribeProblem then turns into the text.
 * The libxml2 objects are plain pointers, so each return of FirstProblem comes after freeing what
 * it has made.
 */
#include "export/schema_check.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <system_error>

#include "common/cp1250.h"
#include "common/files.h"
#include "common/shipped_files.h"
#include "common/status.h"
#include "export/schema_problem.h"
#include "export/xml_values.h"
#include "export/xml_writer.h"

namespace vat7 {
namespace {

constexpr const char* kSchemaFile = "vat7_17.xsd";

// libxml2 leaves a text it does not have null, and a std::string must not be made from a null
// pointer.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// The message is read only for the two content codes, so a change in libxml2's wording could
// affect kMissing and kUnexpected but no other kind.
SchemaProblem::Kind KindOf(int code, const std::string& message) {
  using Kind = SchemaProblem::Kind;
  switch (code) {
    case XML_SCHEMAV_CVC_PATTERN_VALID:
      return Kind::kPattern;
    case XML_SCHEMAV_CVC_ENUMERATION_VALID:
      return Kind::kEnumeration;
    case XML_SCHEMAV_CVC_MININCLUSIVE_VALID:
      return Kind::kMinInclusive;
    case XML_SCHEMAV_CVC_MAXINCLUSIVE_VALID:
      return Kind::kMaxInclusive;
    case XML_SCHEMAV_CVC_MINEXCLUSIVE_VALID:
      return Kind::kMinExclusive;
    case XML_SCHEMAV_CVC_MAXEXCLUSIVE_VALID:
      return Kind::kMaxExclusive;
    case XML_SCHEMAV_CVC_MINLENGTH_VALID:
      return Kind::kMinLength;
    case XML_SCHEMAV_CVC_MAXLENGTH_VALID:
      return Kind::kMaxLength;
    case XML_SCHEMAV_CVC_LENGTH_VALID:
      return Kind::kLength;
    case XML_SCHEMAV_CVC_TOTALDIGITS_VALID:
      return Kind::kTotalDigits;
    case XML_SCHEMAV_CVC_FRACTIONDIGITS_VALID:
      return Kind::kFractionDigits;
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1:
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_2:
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_3:
      return Kind::kNotAValue;
    case XML_SCHEMAV_ELEMENT_CONTENT:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_4:
      // The same code tells a missing child (on the parent) and a child out of place.
      return message.find("Missing child") != std::string::npos ? Kind::kMissing : Kind::kUnexpected;
    case XML_SCHEMAV_CVC_AU:
      return Kind::kFixedValue;
    case XML_SCHEMAV_CVC_ELT_1:
    case XML_SCHEMAV_DOCUMENT_ELEMENT_MISSING:
      return Kind::kWrongDocument;
    default:
      return Kind::kOther;
  }
}

// Keeps the validator's first complaint; the rest follow from it or can wait.
struct FirstError {
  bool seen = false;
  SchemaProblem problem;
};

// The texts are copied because the error belongs to libxml2; the copies still serve after the
// contexts are freed. Warnings lie below XML_ERR_ERROR and do not use up the place of the first
// error.
void OnValidationError(void* context, xmlErrorPtr error) {
  auto* first = static_cast<FirstError*>(context);
  if (first->seen || !error || error->level < XML_ERR_ERROR) return;
  first->seen = true;
  const std::string message = Text(error->message);
  SchemaProblem& p = first->problem;
  p.kind = KindOf(error->code, message);
  if (const auto* node = static_cast<const xmlNode*>(error->node); node && node->name)
    p.element = reinterpret_cast<const char*>(node->name);
  p.value = Text(error->str1);
  p.limit = Text(error->str2);
  p.line = error->line;
  if (p.kind == SchemaProblem::Kind::kMissing || p.kind == SchemaProblem::Kind::kUnexpected)
    p.expected = ExpectedNames(message);
}

// Messages of the schema's own reading are not the user's business; the outcome is.
void Ignore(void*, xmlErrorPtr) {}

}  // namespace

// The parsed schema is only read once made, so several threads may check files against
// it at once, each with a validation context of its own.
struct DeclarationSchema::Parsed {
  xmlSchemaPtr schema = nullptr;
  ~Parsed() {
    if (schema) xmlSchemaFree(schema);
  }
};

DeclarationSchema::DeclarationSchema(std::filesystem::path dir) : dir_(std::move(dir)) {}

DeclarationSchema::~DeclarationSchema() = default;

bool DeclarationSchema::Load() {
  // A failure is remembered as well as a success: later calls return false, leave loadError_ as it
  // is and do not look for the file again.
  if (tried_) return parsed_ != nullptr;
  tried_ = true;
  xmlInitParser();
  // The schema's imports are files beside it; nothing is ever fetched from a network.
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  const std::filesystem::path file = dir_ / kSchemaFile;
  std::error_code error;
  // The overload with an error code does not throw, so a path that cannot be examined is reported
  // like a missing file.
  if (!std::filesystem::is_regular_file(file, error)) {
    loadError_ = Cp("nie ma schematu \"") + NameFromPath(file) + "\"";
    return false;
  }
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(Utf8FromPath(file).c_str());
  auto parsed = std::make_unique<Parsed>();
  if (parser) {
    xmlSchemaSetParserStructuredErrors(parser, Ignore, nullptr);
    parsed->schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
  }
  // A parser that could not be made ends here too, since the schema is then still null.
  if (!parsed->schema) {
    loadError_ = Cp("błędny schemat \"") + NameFromPath(file) + "\"";
    return false;
  }
  parsed_ = std::move(parsed);
  return true;
}

// Returns nullopt when the file matches; otherwise a text, which is loadError_ if the schema could
// not be loaded.
std::optional<std::string> DeclarationSchema::FirstProblem(const std::filesystem::path& file) {
  if (!Load()) return loadError_;
  SchemaProblem problem;
  xmlParserCtxtPtr reader = xmlNewParserCtxt();
  if (!reader) {
    problem.kind = SchemaProblem::Kind::kUnreadable;
    return DescribeProblem(problem);
  }
  xmlDocPtr doc = xmlCtxtReadFile(reader, Utf8FromPath(file).c_str(), nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    // The error belongs to the reader, so kind and line are taken before the reader is freed. An
    // I/O error, or none at all, counts as kUnreadable; an error of another domain gives kNotXml.
    const xmlError* error = xmlCtxtGetLastError(reader);
    problem.kind = error && error->domain != XML_FROM_IO ? SchemaProblem::Kind::kNotXml
                                                         : SchemaProblem::Kind::kUnreadable;
    problem.line = error ? error->line : 0;
    xmlFreeParserCtxt(reader);
    return DescribeProblem(problem);
  }
  xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(parsed_->schema);
  if (!validation) {
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(reader);
    return Cp("nie udało się go sprawdzić");
  }
  FirstError first;
  xmlSchemaSetValidStructuredErrors(validation, OnValidationError, &first);
  const int result = xmlSchemaValidateDoc(validation, doc);
  xmlSchemaFreeValidCtxt(validation);
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(reader);
  // Zero means valid; with another result the first recorded error is described, if there is one.
  if (result == 0) return std::nullopt;
  if (first.seen) return DescribeProblem(first.problem);
  return Cp("nie udało się go sprawdzić");  // the validator failed without saying why
}

std::filesystem::path ShippedSchemaDir() { return ShippedFolder("schemas"); }

// The early returns leave the kind at kNotChecked and show nothing: no version, a variant other
// than 17, or a file name that is not bare.
SchemaVerdict CheckXmlDeclaration(DeclarationSchema& schema, const std::filesystem::path& dir,
                                  const PeriodChoice& selection, Status& status) {
  SchemaVerdict verdict;
  const std::string version = selection.FormVersion();
  if (version.empty() || XmlVersionNumber(version) != 17) return verdict;
  const std::string name = XmlFileName(selection);
  if (!IsBareFileName(name)) return verdict;
  verdict.file = name;
  // Load is asked first to keep the kinds apart: FirstProblem would return the load error as a
  // problem too, and it would pass for a mismatch.
  if (!schema.Load()) {
    verdict.kind = SchemaVerdict::Kind::kUnchecked;
    verdict.problem = schema.LoadError();
  } else if (auto problem = schema.FirstProblem(FilePath(dir, name))) {
    verdict.kind = SchemaVerdict::Kind::kMismatch;
    verdict.problem = std::move(*problem);
  } else {
    verdict.kind = SchemaVerdict::Kind::kMatches;
  }
  ShowSchemaVerdict(verdict, status);
  return verdict;
}

}  // namespace vat7
