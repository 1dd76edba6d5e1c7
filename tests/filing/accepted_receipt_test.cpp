// The receipt read back to be shown: only a receipt the filing believed (its reference
// number, accepted, its signature intact) with the declaration of the same taxpayer
// beside it; every other case refused with its reason. And its page's texts.

#include "filing/accepted_receipt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/cp1250.h"
#include "filing/errors.h"
#include "fixture.h"
#include "gateway_answers.h"
#include "session/filing/upo_page_text.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;
using test::answers::Receipt;
using test::answers::ReceiptShape;

// The names of the receipt and of the filing record are both derived from this one. Its parts
// agree with what the page is expected to show: period 09.2016 and correction 01.
const std::string kXml = "VAT-7(17)-2016-09-01.XML";
// The record and the receipt must carry the same number; a receipt with any other is refused.
const std::string kRefId = "40cf32ef75d875aed13300041abe21e2";

// Just the heading and the taxpayer, without any amounts. The NIP is the one part that varies, so
// that a test can put another taxpayer's declaration beside an unchanged receipt.
std::string Declaration(const std::string& nip) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2016/08/05/3412/\" "
         "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/\">\r\n"
         "  <Naglowek>\r\n    <KodFormularza>VAT-7</KodFormularza>\r\n"
         "    <WariantFormularza>17</WariantFormularza>\r\n    <CelZlozenia poz=\"P_7\">1</CelZlozenia>\r\n"
         "    <Rok>2016</Rok>\r\n    <Miesiac>9</Miesiac>\r\n    <KodUrzedu>1228</KodUrzedu>\r\n  "
         "</Naglowek>\r\n"
         "  <Podmiot1 rola=\"Podatnik\">\r\n    <etd:OsobaNiefizyczna>\r\n      <etd:NIP>" +
         nip +
         "</etd:NIP>\r\n      <etd:PelnaNazwa>Żółć &amp; Syn Sp. z o.o.</etd:PelnaNazwa>\r\n"
         "    </etd:OsobaNiefizyczna>\r\n  </Podmiot1>\r\n</Deklaracja>\r\n";
}

// The record of a filing that ended well: answered, status 200 and a receipt file named. The
// refusal cases change this one, for example clearing the receipt name and setting status 301 for
// a document still being processed, or 422 for a rejected one.
FilingRecord Accepted() {
  FilingRecord record;
  record.state = FilingRecord::State::kAnswered;
  record.signing = FilingRecord::Signing::kPkcs12;
  record.refId = kRefId;
  record.status = 200;
  record.upo = UpoFileName(kXml);
  return record;
}

class AcceptedReceiptTest : public ::testing::Test {
 protected:
  // Lays out the three files that reading a receipt needs: the declaration, its filing record and
  // the receipt. The table of refusals calls this again before each case, so it must bring back
  // files that were removed or overwritten.
  void SetUp() override {
    test::WriteBytes(dir_.path() / kXml, Declaration("7251801126"));
    WriteRecord(dir_.path(), kXml, Accepted());
    test::WriteBytes(dir_.path() / UpoFileName(kXml), Receipt(kRefId));
  }
  test::TempDir dir_;
};

TEST_F(AcceptedReceiptTest, ReadsTheReceiptTheFilingBelievedAndTheDeclarationsHeading) {
  // The receipt's fields are still in UTF-8, while the page made from them below is in code page
  // 1250, hence Cp in the second half only. The declaration's "&amp;" has already become "&" here.
  const AcceptedReceipt receipt = ReadAcceptedReceipt(dir_.path(), kXml);
  EXPECT_EQ(receipt.upo.receiver, "Ministerstwo Finansów");
  EXPECT_EQ(receipt.upo.refId, kRefId);
  EXPECT_EQ(receipt.upo.structure, "VAT-7(17)");
  EXPECT_EQ(receipt.signer, "Bramka testowa UPO");
  EXPECT_EQ(receipt.declaration.year, "2016");
  EXPECT_EQ(receipt.declaration.month, "9");
  EXPECT_EQ(receipt.declaration.nip, "7251801126");
  EXPECT_EQ(receipt.declaration.name, "Żółć & Syn Sp. z o.o.");
  EXPECT_EQ(receipt.correction, "01");

  // This overload only turns a receipt already read into texts. The month "9" is padded to
  // "09.2016", and the time of receipt has no zone, so none is shown in parentheses.
  const UpoPageText page = UpoPageOf(receipt, kXml);
  EXPECT_EQ(page.receiver, Cp("Ministerstwo Finansów"));
  EXPECT_EQ(page.received, "2026-12-17 16:31:15");
  EXPECT_EQ(page.taxOffice, "1228");
  EXPECT_EQ(page.formCode, "VAT-7");
  EXPECT_EQ(page.taxpayerId, "7251801126");
  EXPECT_EQ(page.taxpayerName, Cp("Żółć & Syn Sp. z o.o."));
  EXPECT_EQ(page.period, "09.2016");
  EXPECT_EQ(page.correction, "01 (korekta deklaracji)");
  EXPECT_EQ(page.digest, "abc");
  EXPECT_EQ(page.signer, Cp("Bramka testowa UPO (podpis UPO sprawdzony)"));
  EXPECT_EQ(page.source, "VAT-7(17)-2016-09-01-UPO.XML");
}

// The digest of a document that carried authorization data is a digest of a text with the
// income amount: never put on the page.
TEST_F(AcceptedReceiptTest, TheDigestOfAFilingWithAuthorizationDataIsNotShown) {
  FilingRecord record = Accepted();
  // The receipt file stays as SetUp wrote it, and its digest "abc" does reach the page in the test
  // above; the way of signing noted in the record is what holds it back.
  record.signing = FilingRecord::Signing::kAuthorization;
  WriteRecord(dir_.path(), kXml, record);
  const UpoPageText page = UpoPageOf(dir_.path(), kXml);
  EXPECT_EQ(page.digest.find("abc"), std::string::npos);
  // The page must also say that the digest is withheld, not just leave the place empty.
  EXPECT_NE(page.digest.find(Cp("nie pokazany")), std::string::npos);
}

TEST(ReceivedText, ShowsTheDateTheTimeAndTheZone) {
  const struct {
    // The fraction of a second is dropped, "Z" is shown as UTC and another offset is kept as
    // written. A text that is no such date, like "3 X 2016", passes through unchanged.
    std::string received, shown;
  } cases[] = {
      {"2016-10-03T14:05:09.123+02:00", "2016-10-03 14:05:09 (+02:00)"},
      {"2016-10-03T14:05:09Z", "2016-10-03 14:05:09 (UTC)"},
      {"2016-10-03T14:05:09-05:00", "2016-10-03 14:05:09 (-05:00)"},
      {"2016-10-03T14:05:09", "2016-10-03 14:05:09"},
      {"3 X 2016", "3 X 2016"},
  };
  for (const auto& c : cases) {
    // No files are needed: a default receipt with only this field set is enough for the page.
    AcceptedReceipt receipt;
    receipt.upo.received = c.received;
    EXPECT_EQ(UpoPageOf(receipt, kXml).received, c.shown) << c.received;
  }
}

// Every receipt that does not count, or a declaration beside it that is not the one
// filed, is refused with its reason, and nothing of it is shown.
TEST_F(AcceptedReceiptTest, EveryReceiptThatDoesNotCountIsRefusedWithItsReason) {
  const fs::path dir = dir_.path();
  // Each change is applied to a fresh accepted record, so nothing carries over from an earlier
  // case.
  const auto record = [&](const std::function<void(FilingRecord&)>& change) {
    FilingRecord r = Accepted();
    change(r);
    WriteRecord(dir, kXml, r);
  };
  const auto upo = [&](const std::string& bytes) { test::WriteBytes(dir / UpoFileName(kXml), bytes); };
  const struct {
    const char* what;
    // Kept as a function and run inside the loop, because the files may be changed only after
    // SetUp has restored them for that case.
    std::function<void()> arrange;
    std::string reason;  // UTF-8
  } cases[] = {
      {"not accepted", [&] { upo(Receipt(kRefId, ReceiptShape{.accepted = false})); },
       "dokumentu nie przyjęto"},
      {"another reference number", [&] { upo(Receipt("0000aaaa")); }, "numer referencyjny w UPO (0000aaaa)"},
      {"broken signature", [&] { upo(Receipt(kRefId, ReceiptShape{.brokenSignature = true})); },
       "podpis UPO jest naruszony"},
      {"no signature",
       [&] {
         // The right reference number and "true" for accepted, so that the missing signature
         // envelope is the one thing left to refuse.
         upo("<Potwierdzenie><NumerReferencyjny>" + kRefId +
             "</NumerReferencyjny><DataWplyniecia>2026-12-17T16:31:15</DataWplyniecia>"
             "<Przyjeto>true</Przyjeto></Potwierdzenie>");
       },
       "nie jest w kopercie podpisu"},
      {"no receipt at all", [&] { upo("<html>502</html>"); }, "brak elementu Potwierdzenie"},
      {"receipt file gone", [&] { fs::remove(dir / UpoFileName(kXml)); }, "brak pliku UPO"},
      {"never sent", [&] { fs::remove(dir / RecordFileName(kXml)); }, "nie wysłano"},
      {"no answer yet", [&] { record([](FilingRecord& r) { r = FilingRecord{}; }); }, "czeka na odpowiedź"},
      {"still processing", [&] { record([](FilingRecord& r) { r.upo.clear(), r.status = 301; }); },
       "jeszcze przetwarza"},
      {"rejected", [&] { record([](FilingRecord& r) { r.upo.clear(), r.status = 422; }); }, "odrzuciła"},
      {"kept aside as not matching",
       [&] {
         // The mismatch text is stored in the record itself, and the refusal must repeat it after
         // "UPO niezgodne:".
         record([](FilingRecord& r) {
           r.upo.clear();
           r.mismatch = "UPO mówi, że dokumentu nie przyjęto";
         });
       },
       "UPO niezgodne: UPO mówi"},
      {"declaration gone", [&] { fs::remove(dir / kXml); }, "brak pliku deklaracji"},
      {"declaration of another taxpayer", [&] { test::WriteBytes(dir / kXml, Declaration("5260001246")); },
       "inny NIP (5260001246)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework calls SetUp once per test, not once per row; without this call the file
    // removed by one case would still be gone in the next, which would then be refused for the
    // wrong reason.
    SetUp();
    c.arrange();
    try {
      UpoPageOf(dir, kXml);
      // Reached only when nothing was thrown. The failure is recorded without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "not refused";
    } catch (const FilingError& e) {
      // The error text is in code page 1250 and the expected reasons are in UTF-8, so it is
      // converted before searching. Both the common opening with the declaration's name and the
      // case's own reason must be in it.
      const std::string message = Cp1250ToUtf8(e.what());
      EXPECT_NE(message.find("Brak przyjętego UPO deklaracji " + kXml), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace vat7
