#pragma once
// What the end-to-end runs on hostile working directories share, under vat7-cli and under
// the window: random bytes for input files, the shipped templates, the declaration that a
// run must either replace by a well-formed one or leave untouched, and the check of it.

#include <cstddef>
#include <filesystem>
#include <string>

namespace vat7::test {

// A declaration that was there before the run, kept byte for byte unless replaced.
inline const std::string kOldXml = "previous declaration, kept byte for byte\r\n";

// size random bytes, the same for the same seed.
std::string Garbage(std::size_t size, unsigned seed);

// A taxpayer file and a register of one record (September 2016) in dir.
void LayInputs(const std::filesystem::path& dir);

// Copies the shipped templates of form version 17 (both pages) from forms/ into dir.
void LayTemplates(const std::filesystem::path& dir);

// True when xmllint reads file as well-formed XML.
bool WellFormed(const std::filesystem::path& file);

// Clears, when it goes, the immutable attribute a case may have set on dir, so the
// directory can be removed.
struct ImmutableGuard {
  std::filesystem::path dir;
  ~ImmutableGuard();
};

}  // namespace vat7::test
