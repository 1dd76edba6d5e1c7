/*
 * Checks the wording of schema problems without any schema or file: hand-built problem records go
 * into DescribeProblem, and raw validator messages into ExpectedNames. The names that the second
 * function pulls out of a message are of the kind the first one takes in the record's expected
 * list. Expected sentences are written in UTF-8 and converted with Cp, because the descriptions
 * come back in code page 1250.
 */
#include "export/schema_problem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1250.h"

namespace vat7 {
namespace {

using Kind = SchemaProblem::Kind;

// What the arguments mean depends on the kind. For the length kinds the value is the length found,
// not the text, as in 35 against a limit of 30. For kMissing the element is the parent and the
// expected names are the children it lacks; for kUnexpected the element is the one met, and the
// expected names are what could have stood in its place.
SchemaProblem Problem(Kind kind, std::string element, std::string value = "", std::string limit = "",
                      std::vector<std::string> expected = {}, int line = 0) {
  SchemaProblem p;
  p.kind = kind;
  p.element = std::move(element);
  p.value = std::move(value);
  p.limit = std::move(limit);
  p.expected = std::move(expected);
  p.line = line;
  return p;
}

TEST(DescribeProblem, NamesTheFieldAndWhy) {
  // One kind can give several sentences, chosen by the value. A NIP that fails its pattern is told
  // by its digit count when that is not ten (111222334 has 9), as invalid when it has ten digits
  // (1002223344 has two zeros after the first digit, which the pattern forbids), and as missing
  // when it is empty or "0".
  const struct {
    // For kUnexpected the length of the expected list decides. A single name means that this
    // element is missing, so P_40 met where P_20 was expected gives "brak poz. 20 przed poz. 40".
    // With several names, or none, no single field can be blamed, and the element met is said to
    // be out of place. A missing child with two candidates has both named, joined by "albo".
    SchemaProblem problem;
    // Long values are cut to 40 characters in all: sixty sevens and an "x" become 37 sevens and
    // three dots. A character that the code page lacks becomes "?". Allowed values lose their
    // quotes, '17' being shown as 17, while a list of forty characters is left out of the sentence
    // altogether.
    std::string expected;  // UTF-8
  } cases[] = {
      // the taxpayer's numbers
      {Problem(Kind::kPattern, "NIP", "111222334", "[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}"),
       "NIP musi mieć 10 cyfr (jest 9)"},
      {Problem(Kind::kPattern, "NIP", "12345678901"), "NIP musi mieć 10 cyfr (jest 11)"},
      {Problem(Kind::kPattern, "NIP", "1002223344"), "NIP 1002223344 jest nieprawidłowy"},
      {Problem(Kind::kPattern, "NIP", "0"), "brak NIP podatnika"},
      {Problem(Kind::kPattern, "NIP", ""), "brak NIP podatnika"},
      {Problem(Kind::kNotAValue, "REGON", "12345"), "REGON musi mieć 9 albo 14 cyfr (jest 5)"},
      {Problem(Kind::kNotAValue, "REGON", "0"), "brak numeru REGON"},
      // the tax office
      {Problem(Kind::kEnumeration, "KodUrzedu", "9999", "'0202', '0203'"),
       "nieznany kod urzędu skarbowego 9999"},
      {Problem(Kind::kEnumeration, "KodUrzedu", "0", "'0202', '0203'"), "brak kodu urzędu skarbowego"},
      {Problem(Kind::kMissing, "Naglowek", "", "", {"KodUrzedu"}), "brak kodu urzędu skarbowego"},
      // amounts
      {Problem(Kind::kMinInclusive, "P_61", "-230", "0"), "kwota w poz. 61 nie może być ujemna (jest -230)"},
      {Problem(Kind::kMaxInclusive, "P_49", "5", "0"), "kwota w poz. 49 nie może być dodatnia (jest 5)"},
      {Problem(Kind::kTotalDigits, "P_40", "123456789012345", "14"),
       "kwota w poz. 40 ma za dużo cyfr (najwyżej 14)"},
      {Problem(Kind::kNotAValue, "P_40", "12a"), "w poz. 40 musi być kwota w pełnych złotych (jest 12a)"},
      {Problem(Kind::kNotAValue, "P_10", ""), "brak kwoty w poz. 10"},
      // fields that must be there, and fields that may not stand where they are
      {Problem(Kind::kUnexpected, "P_40", "", "", {"P_20"}), "brak poz. 20 przed poz. 40"},
      {Problem(Kind::kUnexpected, "P_45", "", "", {"P_41"}), "brak poz. 41 przed poz. 45"},
      {Problem(Kind::kUnexpected, "P_8", "", "", {"P_10", "P_11", "P_12"}),
       "poz. 8 nie może wystąpić w tym miejscu deklaracji"},
      {Problem(Kind::kUnexpected, "P_75", "", "", {}), "poz. 75 nie może wystąpić w tym miejscu deklaracji"},
      {Problem(Kind::kUnexpected, "ImiePierwsze", "", "", {"PelnaNazwa"}), "brak pełnej nazwy"},
      {Problem(Kind::kMissing, "Podmiot1", "", "", {"OsobaFizyczna", "OsobaNiefizyczna"}),
       "brak danych osoby fizycznej albo danych podatnika niebędącego osobą fizyczną"},
      {Problem(Kind::kMissing, "PozycjeSzczegolowe", "", "", {}), "niepełne dane: pozycje deklaracji"},
      // the period, the names and the dates
      {Problem(Kind::kMinInclusive, "Rok", "2015", "2016"), "rok 2015 jest poniżej dozwolonego minimum 2016"},
      {Problem(Kind::kMaxInclusive, "Miesiac", "13", "12"),
       "miesiąc 13 jest powyżej dozwolonego maksimum 12"},
      {Problem(Kind::kNotAValue, "Rok", "abc"), "rok musi być liczbą (jest abc)"},
      {Problem(Kind::kMaxLength, "ImiePierwsze", "35", "30"), "imię ma za dużo znaków: 35, najwyżej 30"},
      {Problem(Kind::kMaxLength, "PelnaNazwa", "241", "240"),
       "pełna nazwa ma za dużo znaków: 241, najwyżej 240"},
      {Problem(Kind::kMaxLength, "P_73", "41", "40"), "telefon (poz. 73) ma za dużo znaków: 41, najwyżej 40"},
      {Problem(Kind::kMinLength, "Nazwisko", "0", "1"), "brak nazwiska"},
      {Problem(Kind::kMinLength, "P_73", "0", "1"), "brak telefonu (poz. 73)"},
      {Problem(Kind::kNotAValue, "DataUrodzenia", "1970-3-9"), "nieprawidłowa data urodzenia (1970-3-9)"},
      {Problem(Kind::kNotAValue, "DataUrodzenia", "0"), "brak daty urodzenia"},
      {Problem(Kind::kMinInclusive, "P_74", "2016-07-14", "2016-08-01"),
       "data wypełnienia (poz. 74) nie może być wcześniejsza niż 2016-08-01 (jest 2016-07-14)"},
      {Problem(Kind::kMaxInclusive, "DataUrodzenia", "2031-01-01", "2030-12-31"),
       "data urodzenia nie może być późniejsza niż 2030-12-31 (jest 2031-01-01)"},
      // the form itself
      {Problem(Kind::kEnumeration, "WariantFormularza", "16", "'17'"),
       "wariant formularza: niedozwolona wartość 16 (dozwolone: 17)"},
      {Problem(Kind::kEnumeration, "P_62", "2", "'1'"), "poz. 62: niedozwolona wartość 2 (dozwolone: 1)"},
      {Problem(Kind::kFixedValue, "KodFormularza", "VAT-7 (18)", "VAT-7 (17)"),
       "kod formularza: wartość VAT-7 (18) zamiast wymaganej VAT-7 (17)"},
      {Problem(Kind::kMaxExclusive, "Pouczenia", "2", "2"), "pouczenia 2 musi być poniżej 2"},
      {Problem(Kind::kWrongDocument, "Deklaracja"), "to nie jest deklaracja VAT-7 w wariancie 17"},
      {Problem(Kind::kNotXml, "", "", "", {}, 36), "plik nie jest poprawnym dokumentem XML (wiersz 36)"},
      {Problem(Kind::kUnreadable, ""), "nie można odczytać pliku"},
      {Problem(Kind::kOther, "Zalaczniki", "", "", {}, 40), "błędne dane: załączniki (wiersz 40)"},
      // values from the file are shown in the code page, and not at any length
      {Problem(Kind::kPattern, "Nazwisko", "\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87\xE4\xB8\xAD"),
       "nazwisko ma nieprawidłową postać (Żółć?)"},
      {Problem(Kind::kNotAValue, "P_10", std::string(60, '7') + "x"),
       "w poz. 10 musi być kwota w pełnych złotych (jest " + std::string(37, '7') + "...)"},
      {Problem(Kind::kEnumeration, "X_1", "a", std::string(40, 'b')), "X_1: niedozwolona wartość a"},
  };
  // On failure the UTF-8 text is printed as well, to tell which row it was.
  for (const auto& c : cases) EXPECT_EQ(DescribeProblem(c.problem), Cp(c.expected)) << c.expected;
}

// Only names inside the parentheses after "Expected is" count; the element at the start of the
// message, such as P_8, must not get into the list.
TEST(ExpectedNames, ReadsTheValidatorsList) {
  const struct {
    std::string message;
    // Names come back in the message's order and without their namespace. The namespace may itself
    // contain slashes, as {urn:b/c/} does, or be absent, as before P_12. A list that is opened but
    // never finished gives no names, and so does an empty message.
    std::vector<std::string> expected;
  } cases[] = {
      {"Element '{urn:a}Naglowek': Missing child element(s). Expected is ( {urn:a}KodUrzedu ).\n",
       {"KodUrzedu"}},
      {"Element '{urn:a}P_8': This element is not expected. Expected is one of ( {urn:a}P_10, "
       "{urn:b/c/}P_11, "
       "P_12 ).\n",
       {"P_10", "P_11", "P_12"}},
      {"Element '{urn:a}P_75': This element is not expected.\n", {}},
      {"Expected is ( ", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpectedNames(c.message), c.expected) << c.message;
}

}  // namespace
}  // namespace vat7
