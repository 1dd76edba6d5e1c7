#include "filing/authorization.h"

#include <openssl/crypto.h>

#include <cstddef>

#include "common/cp1250.h"
#include "detail/xml_doc.h"
#include "filing/errors.h"

namespace vat7 {
namespace {

using filing_detail::ChildElement;
using filing_detail::Collapse;
using filing_detail::NodeText;
using filing_detail::XmlEscape;

constexpr std::string_view kPodpisNamespace = "http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  for (const char c : text)
    if (!IsDigit(c)) return false;
  return !text.empty();
}

// The schema's NIP: ten digits, the first not 0, the second and third not both 0.
bool IsNip(std::string_view nip) {
  return nip.size() == 10 && AllDigits(nip) && nip[0] != '0' && !(nip[1] == '0' && nip[2] == '0');
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// "YYYY-MM-DD", a day of the calendar, not before 1900-01-01 (the schema's least date).
bool IsBirthDate(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  if (!AllDigits(date.substr(0, 4)) || !AllDigits(date.substr(5, 2)) || !AllDigits(date.substr(8, 2)))
    return false;
  const auto number = [date](std::size_t at, std::size_t count) {
    int n = 0;
    for (std::size_t i = at; i < at + count; ++i) n = n * 10 + (date[i] - '0');
    return n;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

std::size_t Utf8Length(std::string_view text) { return Utf8Width(text); }

[[noreturn]] void Refuse(std::string_view utf8Why) {
  throw FilingError(Cp("Nie można podpisać deklaracji danymi autoryzującymi: ") + Cp(utf8Why));
}

// A field of the person; the program writes "0" for a value the taxpayer file lacks
// (the line table's value of an absent entry), which counts as missing here.
std::string PersonField(xmlNode* person, std::string_view name) {
  std::string value = Collapse(NodeText(ChildElement(person, name)));
  return value == "0" ? std::string() : value;
}

std::string NameField(xmlNode* person, std::string_view name, std::size_t maxLength,
                      std::string_view utf8Genitive) {
  const std::string value = PersonField(person, name);
  if (value.empty()) Refuse("w deklaracji brak " + std::string(utf8Genitive) + " podatnika");
  if (Utf8Length(value) > maxLength)
    Refuse("w deklaracji jest dłuższe od dopuszczalnego pole " + std::string(name));
  return value;
}

}  // namespace

AuthorizationIdentity IdentityFromDeclaration(std::string_view declarationUtf8) {
  const filing_detail::XmlDocPtr doc = filing_detail::ParseXml(declarationUtf8);
  if (!doc) Refuse("plik deklaracji nie jest poprawnym dokumentem XML");
  xmlNode* taxpayer = ChildElement(xmlDocGetRootElement(doc.get()), "Podmiot1");
  if (taxpayer == nullptr) Refuse("w deklaracji brak danych podatnika");
  xmlNode* person = ChildElement(taxpayer, "OsobaFizyczna");
  if (person == nullptr)
    Refuse(
        "podatnik nie jest osobą fizyczną (dane autoryzujące są tylko dla osoby fizycznej składającej własną "
        "deklarację; podpisz ją certyfikatem)");
  AuthorizationIdentity identity;
  identity.nip = PersonField(person, "NIP");
  if (identity.nip.empty()) Refuse("w deklaracji brak NIP podatnika");
  if (!IsNip(identity.nip))
    Refuse("NIP podatnika w deklaracji nie ma postaci, której wymagają dane autoryzujące");
  identity.firstName = NameField(person, "ImiePierwsze", 30, "imienia");
  identity.surname = NameField(person, "Nazwisko", 81, "nazwiska");
  identity.birthDate = PersonField(person, "DataUrodzenia");
  if (identity.birthDate.empty()) Refuse("w deklaracji brak daty urodzenia podatnika");
  if (!IsBirthDate(identity.birthDate)) Refuse("data urodzenia podatnika w deklaracji jest niepoprawna");
  return identity;
}

namespace {

// Whole digits written with groups of three after the first group of one to three,
// every group preceded by the same separator.
bool ReadGroupedWhole(std::string_view text, char separator, std::string& digits) {
  std::size_t at = text.find(separator);
  if (at == std::string_view::npos || at == 0 || at > 3 || !AllDigits(text.substr(0, at))) return false;
  digits.assign(text.substr(0, at));
  while (at < text.size()) {
    if (text[at] != separator || text.size() - at < 4 || !AllDigits(text.substr(at + 1, 3))) return false;
    digits.append(text.substr(at + 1, 3));
    at += 4;
  }
  return true;
}

bool ReadWhole(std::string_view text, std::string& digits) {
  if (AllDigits(text)) {
    digits.assign(text);
    return true;
  }
  return ReadGroupedWhole(text, '.', digits) || ReadGroupedWhole(text, ' ', digits);
}

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The decimal separator of an amount: the last comma, else a point followed by one or
// two digits at the end (a point followed by three groups thousands).
std::size_t DecimalSeparator(std::string_view text) {
  const std::size_t comma = text.rfind(',');
  if (comma != std::string_view::npos) return comma;
  const std::size_t point = text.rfind('.');
  if (point != std::string_view::npos && text.size() - point - 1 <= 2) return point;
  return std::string_view::npos;
}

std::optional<std::string> ParseIncomeAmount(std::string_view text, std::string& whole) {
  text = TrimBlanks(text);
  std::string_view fraction;
  const std::size_t separator = DecimalSeparator(text);
  if (separator != std::string_view::npos) {
    fraction = text.substr(separator + 1);
    // A decimal point leaves no point to group thousands before it.
    if (text[separator] == '.' && text.substr(0, separator).find('.') != std::string_view::npos)
      return std::nullopt;
    text = text.substr(0, separator);
    if (fraction.empty() || fraction.size() > 2 || !AllDigits(fraction)) return std::nullopt;
  }
  if (!ReadWhole(text, whole)) return std::nullopt;
  const std::size_t nonZero = whole.find_first_not_of('0');
  whole.erase(0, nonZero == std::string::npos ? whole.size() - 1 : nonZero);
  // The schema's 16 digits in all, two of them decimals.
  if (whole.size() > 14) return std::nullopt;
  // Built in one buffer of its size: no temporary holds the amount.
  std::string amount;
  amount.reserve(whole.size() + 4);
  amount += whole;
  amount += '.';
  amount += fraction;
  amount.append(2 - fraction.size(), '0');
  return amount;
}

}  // namespace

std::optional<std::string> IncomeAmount(std::string_view typed) {
  std::string whole;
  std::optional<std::string> amount = ParseIncomeAmount(typed, whole);
  if (!whole.empty()) OPENSSL_cleanse(whole.data(), whole.size());
  return amount;
}

namespace {

// Where the root element's end tag starts: the document must end with it, blanks after
// it allowed. npos when it does not.
std::size_t RootEndTag(std::string_view document, std::string_view rootQName) {
  std::size_t end = document.size();
  while (end > 0 && (document[end - 1] == ' ' || document[end - 1] == '\t' || document[end - 1] == '\r' ||
                     document[end - 1] == '\n'))
    --end;
  if (end == 0 || document[end - 1] != '>') return std::string_view::npos;
  std::size_t tag = document.rfind("</", end - 1);
  if (tag == std::string_view::npos) return tag;
  std::string_view inside = TrimBlanks(document.substr(tag + 2, end - 1 - (tag + 2)));
  return inside == rootQName ? tag : std::string_view::npos;
}

void AppendElement(std::string& out, std::string_view name, std::string_view value) {
  out += "<podp:";
  out += name;
  out += '>';
  out += XmlEscape(value);
  out += "</podp:";
  out += name;
  out += '>';
}

}  // namespace

std::string WithAuthorizationData(std::string_view declarationUtf8, const AuthorizationIdentity& identity,
                                  std::string_view amount) {
  const filing_detail::XmlDocPtr doc = filing_detail::ParseXml(declarationUtf8);
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (root == nullptr) Refuse("plik deklaracji nie jest poprawnym dokumentem XML");
  if (!filing_detail::IsUtf8(doc.get())) Refuse("plik deklaracji nie jest zapisany w UTF-8");
  std::string rootQName(filing_detail::LocalName(root));
  if (root->ns != nullptr && root->ns->prefix != nullptr)
    rootQName = reinterpret_cast<const char*>(root->ns->prefix) + (':' + rootQName);
  const std::size_t endTag = RootEndTag(declarationUtf8, rootQName);
  if (endTag == std::string_view::npos) Refuse("deklaracja nie kończy się elementem głównym");
  // The line ends of the document continue into the added element.
  const bool crlf = declarationUtf8.find("\r\n") != std::string_view::npos;
  const std::string_view lineEnd = crlf ? "\r\n" : "\n";

  // Reserved before anything secret goes in: the buffer never moves while it holds the
  // amount (the identity's texts are escaped, at most six bytes each for a character).
  std::string out;
  out.reserve(declarationUtf8.size() + 512 +
              6 * (identity.nip.size() + identity.firstName.size() + identity.surname.size() +
                   identity.birthDate.size()) +
              amount.size());
  out.append(declarationUtf8.substr(0, endTag));
  out += "  <podp:DaneAutoryzujace xmlns:podp=\"";
  out += kPodpisNamespace;
  out += "\">";
  out += lineEnd;
  const auto line = [&](std::string_view name, std::string_view value) {
    out += "    ";
    AppendElement(out, name, value);
    out += lineEnd;
  };
  line("NIP", identity.nip);
  line("ImiePierwsze", identity.firstName);
  line("Nazwisko", identity.surname);
  line("DataUrodzenia", identity.birthDate);
  // The amount as IncomeAmount gave it (digits and a point, nothing to escape), appended
  // straight into the document's buffer: no other copy of it is made.
  out += "    <podp:Kwota>";
  out += amount;
  out += "</podp:Kwota>";
  out += lineEnd;
  out += "  </podp:DaneAutoryzujace>";
  out += lineEnd;
  out += declarationUtf8.substr(endTag);
  return out;
}

}  // namespace vat7
