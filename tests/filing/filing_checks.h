#pragma once
// What the filing tests check with: the schemas (libxml2's validator, in the test), the
// xmlsec1 command for signatures, and the declarations the program writes.

#include <libxml/tree.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vat7::test {

// The gateway material and the shipped form schema.
std::filesystem::path GatewayDir();
std::filesystem::path FormSchema();

// The first problem libxml2's schema validator finds in the document against the
// schema file; empty when it matches.
std::string SchemaProblem(const std::filesystem::path& xsd, xmlDoc* doc);
std::string SchemaProblem(const std::filesystem::path& xsd, std::string_view xml);

// The document whose root is a copy of element (its namespaces kept), as text.
std::string ElementAsDocument(xmlNode* element);

// Single-quoted for the shell.
std::string ShellQuoted(std::string_view text);

// Verifies the signature in file with the xmlsec1 command, trusting only caPem; its
// exit status (0: verified) and its output in output.
int XmlsecVerify(const std::filesystem::path& file, const std::filesystem::path& caPem, std::string& output);

// The declarations as the program writes them: variant 17 of a natural person (the
// export tests' expected file), and any version and table through the XML writer.
std::string NaturalPerson17();
std::string CompanyDeclaration16();
std::string NaturalPerson16();
std::string NaturalPerson17Without(std::string_view key);

}  // namespace vat7::test
