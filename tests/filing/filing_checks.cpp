/*
 * Supplies declarations for the filing tests and the checks run on them. A declaration is either
 * read from a stored expected file or written by the XML writer into a temporary directory and
 * read back. Schema checks accept text or a parsed tree, the text form parsing first and passing
 * its tree on. Signature checks run an external command through the host shell.
 */
#include "filing_checks.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <cstdio>

#include "common/status.h"
#include "declaration/line_table.h"
#include "declarations.h"
#include "export/xml_writer.h"
#include "fixture.h"
#include "host_shell.h"
#include "test_paths.h"

namespace vat7::test {

namespace fs = std::filesystem;

fs::path GatewayDir() { return VAT7_GATEWAY_DIR; }

fs::path FormSchema() { return fs::path(kSourceDir) / "schemas" / "vat7_17.xsd"; }

namespace {

// libxml2 calls this printf-style for errors and warnings alike, passing the registered string as
// context. Once that holds text, later calls return early, so the first message survives, cut to
// 1023 characters.
void CollectFirst(void* context, const char* format, ...) {
  auto* first = static_cast<std::string*>(context);
  if (!first->empty()) return;
  va_list args;
  va_start(args, format);
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *first = text;
}

}  // namespace

std::string SchemaProblem(const fs::path& xsd, xmlDoc* doc) {
  std::string problem;
  xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(xsd.string().c_str());
  xmlSchemaSetParserErrors(parser, CollectFirst, CollectFirst, &problem);
  xmlSchema* schema = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  if (schema == nullptr) return "schema unreadable: " + problem;
  xmlSchemaValidCtxt* validator = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidErrors(validator, CollectFirst, CollectFirst, &problem);
  const int result = xmlSchemaValidateDoc(validator, doc);
  xmlSchemaFreeValidCtxt(validator);
  xmlSchemaFree(schema);
  // Callers read an empty string as a match, so a nonzero result without a message still needs
  // text: -1 gives "invalid (-1)".
  if (result != 0 && problem.empty()) problem = "invalid (" + std::to_string(result) + ")";
  return problem;
}

std::string SchemaProblem(const fs::path& xsd, std::string_view xml) {
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (doc == nullptr) return "not well-formed";
  std::string problem = SchemaProblem(xsd, doc);
  xmlFreeDoc(doc);
  return problem;
}

std::string ElementAsDocument(xmlNode* element) {
  xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
  xmlNode* copy = xmlDocCopyNode(element, doc, 1);
  xmlDocSetRootElement(doc, copy);
  // Namespaces declared above the element come along.
  xmlReconciliateNs(doc, copy);
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
  std::string out(reinterpret_cast<char*>(text), static_cast<std::size_t>(size));
  xmlFree(text);
  xmlFreeDoc(doc);
  return out;
}

std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds \' and
  // reopens it: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int XmlsecVerify(const fs::path& file, const fs::path& caPem, std::string& output) {
  // With no DTD to say so, xmlsec1 must be told that Id on SignedProperties is an ID, or a
  // signature reference to that element cannot be resolved.
  const std::string command = "xmlsec1 --verify --trusted-pem " + ShellQuoted(HostPath(caPem)) +
                              " --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties " +
                              ShellQuoted(HostPath(file)) + " 2>&1";
  return RunHostShell(command, output);
}

namespace {

std::string Written(const PeriodChoice& selection, const LineTable& table) {
  TempDir dir;
  MemoryStatus status;
  WriteXmlDeclaration(dir.path(), selection, table, status.status);
  return ReadBytes(dir.path() / XmlFileName(selection));
}

}  // namespace

std::string NaturalPerson17() {
  return ReadBytes(fs::path(kSourceDir) / "tests" / "export" / "expected" / "natural17.XML");
}

std::string NaturalPerson16() { return Written(Select("2016", "09", "00", "16"), NaturalPerson()); }

std::string CompanyDeclaration16() { return Written(Select("2017", "01", "01", "16"), Company()); }

std::string NaturalPerson17Without(std::string_view key) {
  LineTable full = NaturalPerson();
  LineTable table;
  for (int i = 1; i <= full.Count(); ++i) {
    const std::string entry = full.Entry(i);
    // Matching at position 0 with the trailing " =" compares the whole key: P_1 drops "  P_1 = 5"
    // but keeps "  P_10 = 5". An absent key leaves the table complete.
    if (entry.find("  " + std::string(key) + " =") != 0) table.Append(entry);
  }
  return Written(Select("2016", "09", "00", "17"), table);
}

}  // namespace vat7::test
