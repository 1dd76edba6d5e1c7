/*
 * Maps a gateway status number to a coarse group and to a Polish sentence in code page 1250. The
 * sentence is looked up first in a constant table by exact number; when no row matches, the
 * number's hundred picks a general sentence instead, so every number gets some text. Nothing is
 * kept between calls: each result depends on the argument alone, and the two functions may be
 * called in any order.
 */
#include "filing/gateway_status.h"

#include <string_view>

#include "common/cp1250.h"

namespace vat7 {
namespace {

// One table row. The text is a view of a string literal, so a row owns nothing and the whole table
// can be constexpr.
struct Meaning {
  // Matched by equality and the first hit wins: the order of rows is free, but a second row with
  // the same number would never be reached.
  int status;
  // Kept in UTF-8 as the source is written; it has to pass through Cp before it leaves this code.
  std::string_view utf8;
};

// The statuses the gateway's interface description lists, said the program's way.
constexpr Meaning kMeanings[] = {
    {100, "bramka nie przyjęła komunikatu SOAP jako poprawnego"},
    {101, "bramka prosi o wysłanie dokumentu jeszcze raz"},
    {102, "bramka prosi o ponowienie prośby o UPO"},
    {200, "dokument przetworzony bez błędów, UPO jest do pobrania"},
    {300, "bramka nie zna dokumentu o tym numerze referencyjnym"},
    {301, "dokument jest przetwarzany, trzeba zapytać później"},
    {302, "dokument przeszedł wstępne przetwarzanie, trzeba zapytać później"},
    {303, "trwa sprawdzanie podpisu dokumentu, trzeba zapytać później"},
    {306, "trwa sprawdzanie podpisu dokumentu, trzeba zapytać później"},
    {400, "przetwarzanie dokumentu skończyło się błędem"},
    {401, "dokument odrzucony: nie zgadza się ze schematem XSD formularza"},
    {402, "dokument odrzucony: podpisujący nie ma ważnego pełnomocnictwa lub upoważnienia"},
    {403, "dokument odrzucony: podpis jest niepoprawny"},
    {404, "dokument odrzucony: certyfikat podpisu jest nieważny"},
    {405, "dokument odrzucony: certyfikat podpisu został unieważniony"},
    {406, "dokument odrzucony: wystawcy certyfikatu bramka nie obsługuje"},
    {407, "dokument odrzucony: ścieżki certyfikacji nie da się potwierdzić"},
    {408, "dokument odrzucony: błędy nie pozwalają go przetworzyć"},
    {409, "dokument odrzucony: niewłaściwa liczba lub rodzaj elementów"},
    {410, "dokument odrzucony: korekty nie można złożyć bez podpisu"},
    {411, "dokument odrzucony: w systemie jest już dokument z tym identyfikatorem podatkowym"},
    {412,
     "dokument odrzucony: dane autoryzujące nie zgadzają się z danymi deklaracji (NIP, PESEL, imię, nazwisko "
     "lub data urodzenia)"},
    {413, "dokument odrzucony: certyfikatowi brakuje wymaganych atrybutów"},
    {414,
     "dokument odrzucony: dane autoryzujące są błędne (np. imię, nazwisko, data urodzenia, NIP, PESEL albo "
     "kwota przychodu)"},
    {415, "dokument odrzucony: załącznik nie zgadza się z zadeklarowaną listą plików"},
    {416, "dokument odrzucony: ten rodzaj deklaracji nie dopuszcza załącznika binarnego"},
    {417, "dokument odrzucony: wniosek VAT-REF musi zawierać VATRefundApplication lub ProRataRateAdjustment"},
    {418, "dokument odrzucony: tę deklarację trzeba podpisać podpisem kwalifikowanym"},
    {419, "dokument odrzucony: korekta bez zaznaczonego celu złożenia albo bez uzasadnienia"},
    {420, "dokument odrzucony: podpis DaneAutoryzujaceVAP wolno użyć tylko dla VAP-1"},
    {421, "dokument odrzucony: VAP-1 składa się tylko z podpisem DaneAutoryzujaceVAP"},
    {422, "dokument odrzucony: danymi autoryzującymi podpisuje tylko podatnik będący osobą fizyczną"},
    {423, "dokument odrzucony: złożyć go może tylko osoba fizyczna, która nie jest pełnomocnikiem"},
    {424, "dokument odrzucony: brak numeru VAT dostawcy lub numeru faktury, a faktura nie jest uproszczona"},
    {425,
     "dokument odrzucony: kraj identyfikacji dostawcy nie zgadza się z krajem, do którego idzie wniosek"},
    {460, "dokument odrzucony: NIP ma złą budowę"},
    {461, "dokument odrzucony: numer identyfikacyjny VAT ma złą budowę lub go brak"},
    {462, "dokument odrzucony: numer IBAN ma złą budowę"},
    {463, "dokument odrzucony: kod BIC ma złą budowę"},
    {464, "dokument odrzucony: przy wyrejestrowaniu cel złożenia musi być równy 2"},
    {465, "dokument odrzucony: przy zmianie państwa identyfikacji trzeba podać jej szczegóły"},
    {466, "dokument odrzucony: kwoty nie sumują się poprawnie"},
    {467, "dokument odrzucony: państwo konsumpcji nie może być państwem stałego miejsca działalności"},
};

}  // namespace

// Both ends of each range count, and the table is not consulted: 304 has no row yet is
// kProcessing. The group is coarser than the sentences: 101 asks for the document again and 102
// for the receipt request again, and both are kResend.
StatusKind KindOf(int status) {
  if (status >= 100 && status <= 199) return StatusKind::kResend;
  if (status >= 200 && status <= 299) return StatusKind::kDone;
  if (status >= 300 && status <= 399) return StatusKind::kProcessing;
  if (status >= 400 && status <= 499) return StatusKind::kRejected;
  // Zero, negative numbers, 1 to 99 and anything from 500 up end here.
  return StatusKind::kUnknown;
}

// For example, 411 returns its own row's sentence, while 430 matches no row, falls in kRejected
// and returns the general rejection sentence.
std::string StatusMeaning(int status) {
  for (const Meaning& meaning : kMeanings)
    if (meaning.status == status) return Cp(meaning.utf8);
  // A number the description does not list: what its group says.
  switch (KindOf(status)) {
    case StatusKind::kResend:
      return Cp("status spoza opisu bramki: komunikat wadliwy albo błąd bramki; trzeba wysłać ponownie");
    // Only 200 has a row in this group, so 201 to 299 come here; unlike that row, this sentence
    // promises no receipt.
    case StatusKind::kDone:
      return Cp("status spoza opisu bramki: dokument przetworzony");
    case StatusKind::kProcessing:
      return Cp("status spoza opisu bramki: dokument jeszcze w przetwarzaniu");
    // Reached by the gaps in the table, 426 to 459 and 468 to 499.
    case StatusKind::kRejected:
      return Cp("status spoza opisu bramki: dokument odrzucony");
    // Named instead of a default label, so that a compiler warning about unhandled enumerators can
    // point here when StatusKind grows.
    case StatusKind::kUnknown:
      break;
  }
  // Reached when not even the group is known, as for 500.
  return Cp("status nieznany programowi");
}

}  // namespace vat7
