/*
 * Lays reproducible input files in a test's directory and hands the XML check and the attribute
 * clean-up to shell commands.
 */
#include "hostile_dirs.h"

#include <cstdlib>
#include <random>

#include "demo.h"
#include "fixture.h"
#include "test_paths.h"

namespace vat7::test {

std::string Garbage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Each byte takes one draw, so with the same seed a shorter result is the beginning of a longer
  // one.
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

void LayInputs(const std::filesystem::path& dir) {
  WriteLines(dir / "Pod.7QM", {"  NIP = 7251801126", "  Naz = Kowalska", "  PIm = Anna", "  DUr = 12-05-1978",
                               "  KUS = 1228", "  oTe = 42 630 11 22"});
  WriteLines(dir / "VAT.7QM", {"  1609S       A       1.000,00         230,00"});
}

void LayTemplates(const std::filesystem::path& dir) { LayShippedTemplates(dir, "17"); }

bool WellFormed(const std::filesystem::path& file) {
  // A shell that cannot start xmllint also returns non-zero, which reads as false.
  return std::system(("xmllint --noout '" + file.string() + "' 2>/dev/null").c_str()) == 0;
}

ImmutableGuard::~ImmutableGuard() { std::system(("chattr -i '" + dir.string() + "' 2>/dev/null").c_str()); }

}  // namespace vat7::test
