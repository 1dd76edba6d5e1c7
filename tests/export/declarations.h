#pragma once
// Declarations as the build leaves them in the line table, for the tests of the XML
// file and of its schema check.

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/cp1250.h"
#include "declaration/line_table.h"
#include "declaration/period_choice.h"

namespace vat7::test {

// The lists' texts for the bare values.
inline PeriodChoice Select(std::string_view year, std::string_view month, std::string_view correction,
                           std::string_view version) {
  PeriodChoice s;
  s.year = " " + std::string(year);
  s.month = " " + std::string(month);
  s.correction = " " + std::string(correction);
  s.version = " " + std::string(version);
  return s;
}

// Entries given in UTF-8 source text, stored as code page 1250.
inline LineTable Table(std::initializer_list<std::string_view> utf8Entries) {
  LineTable table;
  for (const std::string_view entry : utf8Entries) table.Append(Cp(entry));
  return table;
}

// A natural person's declaration of version 17; it matches the tax authority's schema.
inline LineTable NaturalPerson() {
  return Table({
      "  NIP = 111-222-33-44",
      "  PIm = Józef",
      "  Naz = Kowalski-Żółć",
      "  DUr = 09-03-1970",
      "  KUS = 1471",
      "  oTe = 22 123-45-67",
      "  osf = X",
      "  Mie = 0 9",
      "  Rok = 2 0 1 6",
      "  oDa = 1 4 - 1 0 - 2 0 1 6",
      "  NIU = Kowalski-Żółć, Józef, 09-03-1970",
      "  K10 = 0",
      "  K19 = 10.000",
      "  K20 = 2.300",
      "  K45 = 4.000",
      "  K46 = 920",
      "  K40 = 10.000",
      "  K41 = 2.300",
      "  K51 = 920",
      "  K54 = 1.380",
      "  K56 = 0",
      "  K61 = 0",
  });
}

// A company in the two-decimals mode, with a full name that needs every kind of care.
inline LineTable Company() {
  return Table({
      "  pno = X",
      "  NIP = 526-000-12-46",
      "  PNa = Żółć & Syn <Sp. z o.o.> \"Ala\" 'B'|C § 2°…",
      "  Reg = 012345678",
      "  KUS = 1435",
      "  USk = LOK",
      "  oDa = 0 2 - 0 1 - 2 0 1 7",
      "  K8 = 1.234,56",
      "  K9 = -0,50",
      "  K20 = -230",
      "  K39 = 0",
      "  K49 = 0,00",
      "  K55 = 12.345.678,49",
      "  K88 = 7",
      "  K41 = 0",
  });
}

}  // namespace vat7::test
