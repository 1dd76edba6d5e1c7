/*
 * Checks XML files in two ways: a decoder here walks the bytes, and xmllint, run through the
 * host's shell, judges the markup. Paths and expressions are quoted before they enter a command
 * line. The exit status then decides the result, while the captured output serves as the answer or
 * the failure message.
 */
#include "xml_check.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "host_shell.h"

namespace vat7::test {
namespace {

// Single-quoted for the shell.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, escaped and reopened:
    // a'b becomes 'a'\''b'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs a shell command; its standard output in out, its exit status returned.
int Capture(const std::string& command, std::string& out) { return RunHostShell(command, out); }

}  // namespace

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
      cp = b0 & 0x1F;
      minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      cp = b0 & 0x0F;
      minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      cp = b0 & 0x07;
      minimum = 0x10000;
    } else {
      return false;
    }
    // Must precede the loop, which reads s[i + k] without a bounds check.
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Catches what the byte ranges let through: E0 80 80 decodes to 0, below 0x800; ED A0 80 gives
    // the surrogate D800; F4 90 80 80 gives 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

void ExpectWellFormed(const std::filesystem::path& file) {
  EXPECT_TRUE(IsUtf8(ReadBytes(file))) << file << " is not UTF-8";
  std::string out;
  // Standard error is merged into out so that a failure shows the parser's message.
  const int status = Capture(std::string(VAT7_XMLLINT) + " --noout " + Quoted(HostPath(file)) + " 2>&1", out);
  EXPECT_EQ(status, 0) << file << ": " << out;
}

std::string XPathString(const std::filesystem::path& file, std::string_view expression) {
  std::string out;
  // Here standard error is discarded, since out is the returned value.
  const int status = Capture(std::string(VAT7_XMLLINT) + " --xpath " + Quoted(expression) + " " +
                                 Quoted(HostPath(file)) + " 2>/dev/null",
                             out);
  EXPECT_EQ(status, 0) << file << ": " << expression;
  if (!out.empty() && out.back() == '\n') out.pop_back();  // xmllint ends its answer with a line feed
  return out;
}

bool MatchesSchema(const std::filesystem::path& file, const std::filesystem::path& schema) {
  std::string out;
  const int status = Capture(std::string(VAT7_XMLLINT) + " --noout --nonet --schema " +
                                 Quoted(HostPath(schema)) + " " + Quoted(HostPath(file)) + " 2>&1",
                             out);
  // An unusable schema also gives false, just as a mismatch does.
  return status == 0;
}

}  // namespace vat7::test
