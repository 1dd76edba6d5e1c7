/*
 * Turns a SchemaProblem into one Polish sentence in code page 1250, worded by form fields instead
 * of schema rules. DescribeProblem chooses the sentence by kind; for kinds that concern the form
 * of a value it first asks ValueProblem for wording made for that field, and falls back to a
 * general sentence when that returns an empty text. Name supplies the Polish words for an element
 * in both paths. ExpectedNames stands apart from this flow: it parses a validator's message into
 * the kind of list that SchemaProblem::expected holds. Nothing changes between calls.
 */
#include "export/schema_problem.h"

#include <string_view>

#include "common/cp1250.h"

namespace vat7 {
namespace {

using Kind = SchemaProblem::Kind;

// How the messages name an element: as the subject of a sentence, and after "brak".
struct Naming {
  // Both forms are already in code page 1250, so they can be joined to other converted text as
  // they are.
  std::string nominative;
  std::string genitive;
};

// The number n of a field element "P_n", or 0.
int FieldNumber(std::string_view element) {
  // Three or four characters means one or two digits, so n stays at or below 99 and cannot
  // overflow; "P_100" gives 0.
  if (!element.starts_with("P_") || element.size() < 3 || element.size() > 4) return 0;
  int n = 0;
  for (const char c : element.substr(2)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Positions 8 to 61 count as amounts, so the phone (73) and the date (74) never get amount
// wording. A name that is not a field has number 0 and falls outside the range too.
bool IsAmount(std::string_view element) {
  const int n = FieldNumber(element);
  return n >= 8 && n <= 61;
}

bool IsDate(std::string_view element) { return element == "DataUrodzenia" || element == "P_74"; }

// The table is searched before the general "P_n" rule, so that P_73 and P_74 get their own words;
// P_61, which is not listed, becomes "poz. 61".
Naming Name(std::string_view element) {
  static const struct {
    std::string_view element;
    std::string_view nominative;  // UTF-8
    std::string_view genitive;
  } kNames[] = {
      {"NIP", "NIP", "NIP"},
      {"KodUrzedu", "kod urzędu skarbowego", "kodu urzędu skarbowego"},
      {"Rok", "rok", "roku"},
      {"Miesiac", "miesiąc", "miesiąca"},
      {"ImiePierwsze", "imię", "imienia"},
      {"Nazwisko", "nazwisko", "nazwiska"},
      {"DataUrodzenia", "data urodzenia", "daty urodzenia"},
      {"PelnaNazwa", "pełna nazwa", "pełnej nazwy"},
      {"REGON", "REGON", "numeru REGON"},
      {"P_73", "telefon (poz. 73)", "telefonu (poz. 73)"},
      {"P_74", "data wypełnienia (poz. 74)", "daty wypełnienia (poz. 74)"},
      {"WariantFormularza", "wariant formularza", "wariantu formularza"},
      {"KodFormularza", "kod formularza", "kodu formularza"},
      {"CelZlozenia", "cel złożenia", "celu złożenia"},
      {"Pouczenia", "pouczenia", "pouczeń"},
      {"Naglowek", "nagłówek deklaracji", "nagłówka deklaracji"},
      {"Podmiot1", "dane podatnika", "danych podatnika"},
      {"OsobaFizyczna", "dane osoby fizycznej", "danych osoby fizycznej"},
      {"OsobaNiefizyczna", "dane podatnika niebędącego osobą fizyczną",
       "danych podatnika niebędącego osobą fizyczną"},
      {"PozycjeSzczegolowe", "pozycje deklaracji", "pozycji deklaracji"},
      {"Deklaracja", "deklaracja", "deklaracji"},
      {"Zalaczniki", "załączniki", "załączników"},
  };
  for (const auto& n : kNames)
    if (n.element == element) return {Cp(n.nominative), Cp(n.genitive)};
  if (FieldNumber(element) > 0) {
    const std::string field = "poz. " + std::string(element.substr(2));
    return {field, field};
  }
  // An element this program never writes: its own name, in the code page.
  const std::string own = Utf8ToCp1250Lossy(element);
  return {own, own};
}

// A value from the file as the message shows it: in the code page, at most 40 characters.
std::string Shown(std::string_view utf8) {
  // Converting comes before cutting: in the code page one byte is one character, so the cut cannot
  // split a UTF-8 sequence. A text of 41 characters keeps 37 and gains three dots, which makes 40.
  std::string text = Utf8ToCp1250Lossy(utf8);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// The writer puts "0" where the line table has no value.
bool Absent(std::string_view value) { return value.empty() || value == "0"; }

// The listed values of an enumeration facet ("'1', '2'"), when few enough to show.
std::string Allowed(std::string_view limit) {
  std::string list;
  for (const char c : limit)
    if (c != '\'') list += c;
  // A longer list is left out whole, since a shortened one would look complete or confuse. "'1',
  // '2'" loses its quotes and gives " (dozwolone: 1, 2)".
  if (list.empty() || list.size() > 30) return {};
  return " (dozwolone: " + Shown(list) + ")";
}

// For ImiePierwsze and PelnaNazwa the result is "imienia albo pełnej nazwy", ready to follow "brak
// "; an empty list gives an empty text.
std::string JoinedGenitives(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += " albo ";
    out += Name(name).genitive;
  }
  return out;
}

// Problems of the value itself, whatever rule of the schema caught them, told the way
// the bookkeeper knows the field.
std::string ValueProblem(const SchemaProblem& p) {
  // The element decides here, not the kind, so one field reads the same whichever value rule it
  // broke. An empty result means there is no special wording and the caller must supply its own.
  const Naming name = Name(p.element);
  const std::string value = Shown(p.value);
  if (p.element == "NIP") {
    if (Absent(p.value)) return Cp("brak NIP podatnika");
    // The count comes from the raw value, not from the shown one, which is cut to 40 characters.
    // "123456789" is reported as having 9.
    if (p.value.size() != 10)
      return Cp("NIP musi mieć 10 cyfr (jest ") + std::to_string(p.value.size()) + ")";
    return Cp("NIP ") + value + Cp(" jest nieprawidłowy");
  }
  if (p.element == "REGON") {
    if (Absent(p.value)) return Cp("brak numeru REGON");
    return Cp("REGON musi mieć 9 albo 14 cyfr (jest ") + std::to_string(p.value.size()) + ")";
  }
  if (p.element == "KodUrzedu") {
    if (Absent(p.value)) return Cp("brak kodu urzędu skarbowego");
    return Cp("nieznany kod urzędu skarbowego ") + value;
  }
  if (IsDate(p.element)) {
    if (Absent(p.value)) return Cp("brak ") + name.genitive;
    return Cp("nieprawidłowa ") + name.nominative + " (" + value + ")";
  }
  if (IsAmount(p.element)) {
    // Only an empty text counts as missing here. Absent would also take "0", which is a genuine
    // amount.
    if (p.value.empty()) return Cp("brak kwoty w ") + name.nominative;
    return Cp("w ") + name.nominative + Cp(" musi być kwota w pełnych złotych (jest ") + value + ")";
  }
  return {};
}

}  // namespace

std::string DescribeProblem(const SchemaProblem& p) {
  const Naming name = Name(p.element);
  const std::string value = Shown(p.value);
  const std::string limit = Shown(p.limit);
  switch (p.kind) {
    case Kind::kPattern:
    case Kind::kEnumeration:
    case Kind::kNotAValue:
    case Kind::kLength:
      // Special wording goes first; the general sentences below serve elements for which
      // ValueProblem returned nothing, such as Rok or Nazwisko.
      if (std::string special = ValueProblem(p); !special.empty()) return special;
      if (p.kind == Kind::kPattern) return name.nominative + Cp(" ma nieprawidłową postać (") + value + ")";
      if (p.kind == Kind::kEnumeration)
        return name.nominative + Cp(": niedozwolona wartość ") + value + Allowed(p.limit);
      if (p.kind == Kind::kLength)
        return name.nominative + Cp(" musi mieć dokładnie ") + limit + Cp(" znaków (jest ") + value + ")";
      // Only kNotAValue is left at this point, because the other three kinds have returned above.
      if (p.element == "Rok" || p.element == "Miesiac")
        return name.nominative + Cp(" musi być liczbą (jest ") + value + ")";
      return name.nominative + Cp(": nieprawidłowa wartość ") + value;
    case Kind::kMinInclusive:
      // The limit is compared as text, so only a bound written exactly "0" gets the sentence about
      // the sign: -230 in P_61 reads "kwota w poz. 61 nie może być ujemna (jest -230)". Other
      // bounds use the general sentence with the limit in it.
      if (IsAmount(p.element) && p.limit == "0")
        return Cp("kwota w ") + name.nominative + Cp(" nie może być ujemna (jest ") + value + ")";
      if (IsDate(p.element))
        return name.nominative + Cp(" nie może być wcześniejsza niż ") + limit + " (jest " + value + ")";
      return name.nominative + " " + value + Cp(" jest poniżej dozwolonego minimum ") + limit;
    case Kind::kMaxInclusive:
      // Mirrors the minimum case: an upper bound of "0" means the amount may not be positive.
      if (IsAmount(p.element) && p.limit == "0")
        return Cp("kwota w ") + name.nominative + Cp(" nie może być dodatnia (jest ") + value + ")";
      if (IsDate(p.element))
        return name.nominative + Cp(" nie może być późniejsza niż ") + limit + " (jest " + value + ")";
      return name.nominative + " " + value + Cp(" jest powyżej dozwolonego maksimum ") + limit;
    case Kind::kMinExclusive:
      return name.nominative + " " + value + Cp(" musi przekraczać ") + limit;
    case Kind::kMaxExclusive:
      return name.nominative + " " + value + Cp(" musi być poniżej ") + limit;
    case Kind::kMinLength:
      // For the length facets the value holds the length, so "0" means an empty element. It is
      // reported as missing, for example "brak imienia", instead of as too short.
      if (p.value == "0") return Cp("brak ") + name.genitive;
      return name.nominative + Cp(" ma za mało znaków: ") + value + Cp(", najmniej ") + limit;
    case Kind::kMaxLength:
      return name.nominative + Cp(" ma za dużo znaków: ") + value + Cp(", najwyżej ") + limit;
    case Kind::kTotalDigits:
      if (IsAmount(p.element))
        return Cp("kwota w ") + name.nominative + Cp(" ma za dużo cyfr (najwyżej ") + limit + ")";
      return name.nominative + Cp(" ma za dużo cyfr (najwyżej ") + limit + ")";
    case Kind::kFractionDigits:
      return name.nominative + Cp(" ma za dużo miejsc po przecinku (najwyżej ") + limit + ")";
    case Kind::kMissing:
      // With no expected names the message can only point at the incomplete parent element;
      // otherwise it names the missing children.
      if (p.expected.empty()) return Cp("niepełne dane: ") + name.nominative;
      return Cp("brak ") + JoinedGenitives(p.expected);
    case Kind::kUnexpected:
      // A single expected name means that element was left out before this one, so the gap is
      // reported and not the element that exposed it: P_41 found where P_40 was due gives "brak
      // poz. 40 przed poz. 41". With no candidate or several, the gap cannot be named, and the
      // misplaced element is reported.
      if (p.expected.size() == 1) {
        std::string text = Cp("brak ") + JoinedGenitives(p.expected);
        if (FieldNumber(p.element) > 0) text += Cp(" przed ") + name.nominative;
        return text;
      }
      return name.nominative + Cp(" nie może wystąpić w tym miejscu deklaracji");
    case Kind::kFixedValue:
      return name.nominative + Cp(": wartość ") + value + Cp(" zamiast wymaganej ") + limit;
    case Kind::kWrongDocument:
      return Cp("to nie jest deklaracja VAT-7 w wariancie 17");
    case Kind::kNotXml:
      return Cp("plik nie jest poprawnym dokumentem XML (wiersz ") + std::to_string(p.line) + ")";
    case Kind::kUnreadable:
      return Cp("nie można odczytać pliku");
    case Kind::kOther:
      break;
  }
  // The general sentence carries the line number, because the kind alone says nothing about what
  // is wrong.
  return Cp("błędne dane: ") + name.nominative + " (wiersz " + std::to_string(p.line) + ")";
}

// The brackets are looked for after "Expected is", so brackets earlier in the message do not
// matter and further words may stand before the list. A message without the phrase or a complete
// pair of brackets gives an empty result. "Expected is ( {u}A, {u}B )" gives "A" and "B".
std::vector<std::string> ExpectedNames(const std::string& message) {
  std::vector<std::string> names;
  const std::size_t intro = message.find("Expected is");
  if (intro == std::string::npos) return names;
  const std::size_t open = message.find('(', intro);
  const std::size_t close = message.find(')', open == std::string::npos ? intro : open);
  if (open == std::string::npos || close == std::string::npos) return names;
  // This view points into message, which outlives the loop; the names are copied when they are
  // stored.
  std::string_view list(message.data() + open + 1, close - open - 1);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // After the last comma the rest becomes empty, which ends the loop. Splitting at commas relies
    // on namespaces that contain none.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.starts_with('{')) {
      const std::size_t end = item.find('}');
      // An item whose brace is never closed becomes empty and is skipped below, so no half
      // namespace is taken for a name.
      item = end == std::string_view::npos ? std::string_view() : item.substr(end + 1);
    }
    if (!item.empty()) names.emplace_back(item);
  }
  return names;
}

}  // namespace vat7
