#pragma once
// Checks of written XML files by an independent parser: libxml2's xmllint, run as a
// separate program, and a strict UTF-8 check of the bytes.

#include <filesystem>
#include <string>
#include <string_view>

namespace vat7::test {

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut off).
bool IsUtf8(std::string_view bytes);

// Expects the file to be valid UTF-8 and accepted by xmllint --noout.
void ExpectWellFormed(const std::filesystem::path& file);

// The text xmllint gives for an XPath expression of string type on the file (entities
// resolved, in UTF-8). Fails the test when xmllint cannot answer.
std::string XPathString(const std::filesystem::path& file, std::string_view expression);

// True when xmllint --schema accepts the file against the schema file.
bool MatchesSchema(const std::filesystem::path& file, const std::filesystem::path& schema);

}  // namespace vat7::test
