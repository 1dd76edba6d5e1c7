#pragma once
// The authorization data ("dane autoryzujące"): the way a taxpayer who is a natural
// person signs their own declaration without a certificate. The element DaneAutoryzujace
// (namespace http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/) with the NIP,
// the first name, the surname, the date of birth and an income amount the user types
// is added as the last child of the declaration's root element.

#include <optional>
#include <string>
#include <string_view>

namespace vat7 {

// UTF-8 texts as they stand in the declaration; birthDate "YYYY-MM-DD".
struct AuthorizationIdentity {
  std::string nip, firstName, surname, birthDate;
};

// The taxpayer's identity read from the declaration the program wrote (Podmiot1 /
// OsobaFizyczna, variants 16 and 17). Throws FilingError when the document cannot be
// read, when the taxpayer is not a natural person, or when the NIP, a name or the date
// of birth is missing or not in the form the authorization data needs.
AuthorizationIdentity IdentityFromDeclaration(std::string_view declarationUtf8);

// The income amount as typed, in the form the register writes amounts ("1234,5",
// "1.234,56", "1234.56", blanks around it allowed), as the text the schema wants:
// digits, a point and exactly two decimals ("1234.50"). std::nullopt for anything that
// is no amount: a sign (the amount is never negative), more than two decimals, more than
// 14 whole digits, letters, an empty text. A point followed by exactly three digits
// groups thousands ("1.234" is 1234) as the register's display writes it.
std::optional<std::string> IncomeAmount(std::string_view typed);

// The declaration with the authorization data as the last child of its root element,
// UTF-8; every byte of the declaration before the root's end tag is kept. amount is the
// text IncomeAmount gave. Throws FilingError when the declaration is not a well-formed
// UTF-8 document whose root ends it.
std::string WithAuthorizationData(std::string_view declarationUtf8, const AuthorizationIdentity& identity,
                                  std::string_view amount);

}  // namespace vat7
