/*
 * Feeds receipts to ReadUpo and checks the UpoSummary it returns or the FilingError it throws. One
 * signed sample is the source of nearly all inputs: Receipt cuts the bare Potwierdzenie element
 * out of it, and Changed swaps one passage of that element, so a test differs from an accepted
 * receipt in a single known place. The accepted and the refused receipt are also held against
 * Potwierdzenie.xsd, which shows that the samples themselves are valid.
 */
#include "filing/upo.h"

#include <gtest/gtest.h>

#include "filing/errors.h"
#include "filing_checks.h"

namespace vat7 {
namespace {

// The receipt of the description's example (section 4.4.3) inside the gateway's
// enveloping signature, the signature's long values cut.
constexpr std::string_view kSignedReceipt =
    R"(<?xml version="1.0" encoding="UTF-8"?><ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#" )"
    R"(Id="id-382d03774dad9ae0d1638f9790619ba3"><ds:SignedInfo><ds:CanonicalizationMethod )"
    R"(Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments"/></ds:SignedInfo>)"
    R"(<ds:SignatureValue Id="value-id-382d03774dad9ae0d1638f9790619ba3">0SLUyw+QpPe5F</ds:SignatureValue>)"
    R"(<ds:Object Id="o-id-1"><Potwierdzenie wersjaSchemy="6-0">
    <NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>
    <NumerReferencyjny>3be2b2540e9b5d106833000a78e3404d </NumerReferencyjny>
    <SkrotDokumentu>PEgwjvxWhV3tPDdcdAw+gAFUzOw=
[BF684DD6F58FD734FC29AA31C2A771A0]</SkrotDokumentu>
    <SkrotZlozonejStruktury>AFA5EAE7F455A262A4CF6890BA7986DD</SkrotZlozonejStruktury>
    <NazwaStrukturyLogicznej>http://crd.gov.pl/wzor/2016/01/18/3120/schemat.xsd dla VAT-7
wariant 16 schemat 1-0E</NazwaStrukturyLogicznej>
    <DataWplyniecia>2018-07-02T08:01:21.000+02:00</DataWplyniecia>
    <StempelCzasu>MjAxOC0wNy0wMlQwODowMToyMS4wMDArMDI6MDA=</StempelCzasu>
    <NIP1>1111111111</NIP1>
    <KodUrzedu>1438</KodUrzedu>
    <KodFormularza>VAT-7</KodFormularza>
    <Przyjeto>true</Przyjeto>
</Potwierdzenie></ds:Object></ds:Signature>)";

// The start marker has no closing bracket because the tag carries an attribute. The cut stops
// before the closing ds:Object tag, so the result has neither signature nor XML declaration. A
// missing start marker makes substr throw std::out_of_range.
std::string Receipt(std::string_view signedReceipt) {
  const std::size_t from = signedReceipt.find("<Potwierdzenie");
  const std::size_t to = signedReceipt.find("</ds:Object>");
  return std::string(signedReceipt.substr(from, to - from));
}

TEST(ReadUpo, ReadsTheDescriptionsReceiptInsideTheGatewaysSignature) {
  // The receipt itself is what Potwierdzenie.xsd describes.
  EXPECT_EQ(test::SchemaProblem(test::GatewayDir() / "Potwierdzenie.xsd", Receipt(kSignedReceipt)), "");
  for (const std::string& upo : {std::string(kSignedReceipt), Receipt(kSignedReceipt)}) {
    const UpoSummary summary = ReadUpo(upo);
    // The sample has a space before the closing tag, so this also checks trimming.
    EXPECT_EQ(summary.refId, "3be2b2540e9b5d106833000a78e3404d");
    EXPECT_EQ(summary.received, "2018-07-02T08:01:21.000+02:00");
    EXPECT_EQ(summary.formCode, "VAT-7");
    EXPECT_EQ(summary.taxOffice, "1438");
    EXPECT_EQ(summary.taxpayerId, "1111111111");
    // In the sample a line break parts the two digests; it must come out as one space.
    EXPECT_EQ(summary.documentDigest, "PEgwjvxWhV3tPDdcdAw+gAFUzOw= [BF684DD6F58FD734FC29AA31C2A771A0]");
    EXPECT_TRUE(summary.errors.empty());
    EXPECT_TRUE(summary.accepted);
  }
}

// If from is not in the receipt, find gives npos and replace throws std::out_of_range, so a
// mistyped passage cannot slip through as an unchanged receipt.
std::string Changed(std::string_view from, std::string_view to) {
  std::string receipt = Receipt(kSignedReceipt);
  receipt.replace(receipt.find(from), from.size(), to);
  return receipt;
}

TEST(ReadUpo, ReadsARefusalWithItsErrors) {
  const std::string refused =
      Changed("<Przyjeto>true</Przyjeto>",
              "<Przyjeto>false</Przyjeto><Blad>Pierwszy błąd</Blad><Blad>  Drugi\n błąd </Blad>");
  EXPECT_EQ(test::SchemaProblem(test::GatewayDir() / "Potwierdzenie.xsd", refused), "");
  const UpoSummary summary = ReadUpo(refused);
  EXPECT_FALSE(summary.accepted);
  // Errors keep their document order, and white space is collapsed: the line break and space
  // inside the second one become a single space.
  EXPECT_EQ(summary.errors, (std::vector<std::string>{"Pierwszy błąd", "Drugi błąd"}));
  // XML Schema's boolean also allows 1 for true, here with spaces around it.
  EXPECT_TRUE(ReadUpo(Changed("<Przyjeto>true</Przyjeto>", "<Przyjeto> 1 </Przyjeto>")).accepted);
  EXPECT_EQ(ReadUpo(Changed("<NIP1>1111111111</NIP1>", "<PESEL1>80010111110</PESEL1>")).taxpayerId,
            "80010111110");
}

TEST(ReadUpo, RefusesWhatIsNoReceipt) {
  for (const std::string& upo : {
           // The first four are well formed but lack a needed element or hold a value that is no
           // boolean; then come an unclosed tag and a foreign root.
           Changed("<Przyjeto>true</Przyjeto>", ""),
           Changed("<Przyjeto>true</Przyjeto>", "<Przyjeto>yes</Przyjeto>"),
           Changed("<NumerReferencyjny>3be2b2540e9b5d106833000a78e3404d </NumerReferencyjny>", ""),
           Changed("<DataWplyniecia>2018-07-02T08:01:21.000+02:00</DataWplyniecia>", ""),
           std::string("<Potwierdzenie>"),
           std::string("<html/>"),
       })
    EXPECT_THROW(ReadUpo(upo), FilingError) << upo;
}

}  // namespace
}  // namespace vat7
