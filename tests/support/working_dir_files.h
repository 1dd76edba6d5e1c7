#pragma once
// Working directories for the session, window and command tests: small register records,
// a taxpayer, period data files and form templates, written as the bookkeeping side
// writes them (code page 1250, CR LF).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"

namespace vat7::test {

// A register record: two blanks, year and month as "yymm", the record type, a document
// number, the sub-code in column 15 and amounts in the 15-character columns at 16 and 31.
inline std::string RegisterRecord(std::string_view yymm, char type, char subCode, std::string_view amount16,
                                  std::string_view amount31 = "") {
  std::string line = "  " + std::string(yymm) + type + "FV/0001" + subCode;
  const auto column = [&line](std::string_view amount) {
    line += std::string(15 - amount.size(), ' ') + std::string(amount);
  };
  column(amount16);
  column(amount31);
  return line;
}

inline void WriteRegister(const std::filesystem::path& dir, const std::vector<std::string>& records) {
  WriteLines(dir / "VAT.7QM", records);
}

inline void WriteTaxpayer(const std::filesystem::path& dir) {
  WriteLines(dir / "Pod.7QM", {"  NIP = 5260001246", "  KUS = 1471", "  Naz = Żółkiewski", "  PIm = Jan",
                               "  DUr = 01-02-1970", "  oTe = 221234567"});
}

// A form template page: a box, a title, the year field and two lines; 6 command lines.
inline void WriteTemplate(const std::filesystem::path& dir, std::string_view version, char page) {
  const std::string name = "VAT-7(" + std::string(version) + ")-" + page + ".7TF";
  WriteLines(dir / name,
             {"K 10 550 10 380 F0F0F0", "C 20 30 20 370 DEKLARACJA VAT-7 strona " + std::string(1, page),
              "T 40 48 20 100 Rok i miesiąc", "t 40 48 100 200 .Rok. rok", "L 60 60 10 380 linia",
              "G 70 70 10 380 linia", "short"});
}

inline void WriteTemplates(const std::filesystem::path& dir, std::string_view version) {
  WriteTemplate(dir, version, '1');
  WriteTemplate(dir, version, '2');
}

// The lines a template of WriteTemplate keeps (the short line is dropped).
inline constexpr int kTemplateLines = 6;

}  // namespace vat7::test
