/*
 * The tests follow the steps that add authorization data to a finished declaration: the taxpayer's
 * identity is read from the XML, the typed income becomes a decimal, and both go into a new
 * element at the end of the root. Results are parsed with libxml2 and checked against schemas, and
 * one is compared with a published example. Input that cannot be used must give a FilingError, or
 * no amount at all, instead of a doubtful document.
 */
#include "filing/authorization.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <memory>
#include <regex>

#include "common/cp1250.h"
#include "filing/errors.h"
#include "filing_checks.h"

namespace vat7 {
namespace {

using test::GatewayDir;
using test::SchemaProblem;

// Freeing the document frees the tree below it, so node pointers taken from a Doc are valid only
// while it lives.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The length is passed along because a string_view need not end in a null byte. Text that does not
// parse gives an empty Doc, which callers have to test. XML_PARSE_NONET keeps the parser from
// fetching anything over the network.
Doc Parse(std::string_view text) {
  return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET));
}

// libxml2 stores the name without its prefix, so callers compare the namespace separately.
std::string Local(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }
std::string Ns(const xmlNode* node) {
  return node->ns != nullptr ? reinterpret_cast<const char*>(node->ns->href) : std::string();
}

// Line breaks and indentation are text nodes among the children, so they are filtered out. The
// returned pointers still belong to the document.
std::vector<xmlNode*> ChildElements(const xmlNode* parent) {
  std::vector<xmlNode*> children;
  for (xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE) children.push_back(child);
  return children;
}

// xmlNodeGetContent returns a new buffer that the caller owns, so it is copied first and then
// released with xmlFree.
std::string Content(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string out(reinterpret_cast<char*>(text));
  xmlFree(text);
  return out;
}

TEST(IdentityFromDeclaration, ReadsTheTaxpayerOfBothVariantsAsTheProgramWritesThem) {
  // Variant 17 puts the person in the types namespace (etd:), variant 16 in the form's own.
  for (const std::string& declaration : {test::NaturalPerson17(), test::NaturalPerson16()}) {
    const AuthorizationIdentity identity = IdentityFromDeclaration(declaration);
    EXPECT_EQ(identity.nip, "1112223344");
    EXPECT_EQ(identity.firstName, "Józef");
    EXPECT_EQ(identity.surname, "Kowalski-Żółć");
    EXPECT_EQ(identity.birthDate, "1970-03-09");
  }
}

TEST(IdentityFromDeclaration, RefusesWhatAuthorizationDataCannotSign) {
  // Each row spoils one thing in an otherwise usable declaration, and the expected words show that
  // the message names that very thing. The replaced texts have the same length as the originals,
  // and "1970-02-30" has the right shape but is no calendar day.
  const struct {
    const char* what;
    std::string declaration;
    const char* words;  // UTF-8, part of the message
  } cases[] = {
      {"a company", test::CompanyDeclaration16(), "nie jest osobą fizyczną"},
      {"no date of birth", test::NaturalPerson17Without("DUr"), "brak daty urodzenia"},
      {"no first name", test::NaturalPerson17Without("PIm"), "brak imienia"},
      {"no NIP", test::NaturalPerson17Without("NIP"), "brak NIP"},
      {"no surname", test::NaturalPerson17Without("Naz"), "brak nazwiska"},
      {"a NIP the schema refuses",
       [] {
         std::string d = test::NaturalPerson17();
         d.replace(d.find("1112223344"), 10, "1002223344");
         return d;
       }(),
       "NIP"},
      {"a date that is no day",
       [] {
         std::string d = test::NaturalPerson17();
         d.replace(d.find("1970-03-09"), 10, "1970-02-30");
         return d;
       }(),
       "data urodzenia"},
      {"not XML", "<Deklaracja><Podmiot1>", "nie jest poprawnym dokumentem XML"},
  };
  for (const auto& c : cases) {
    try {
      IdentityFromDeclaration(c.declaration);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const FilingError& error) {
      // The exception carries its text in code page 1250 while the expected words are UTF-8, so
      // the message is converted before the search.
      EXPECT_NE(Cp1250ToUtf8(error.what()).find(c.words), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

TEST(IncomeAmount, TakesTheRegistersFormsAndGivesTheSchemasDecimal) {
  // The digits after a dot decide its meaning: "123.50" has decimals, "1.234" has a thousands
  // group. A comma starts one or two decimals, so "1,234" is refused, not rounded. Blanks may
  // separate groups of three, as in "12 345,00", but not "12 34". The largest whole part has 14
  // digits; 15 give no amount.
  const struct {
    const char* typed;
    const char* expected;  // nullptr: no amount
  } cases[] = {
      {"123,5", "123.50"},
      {"123.50", "123.50"},
      {"1.234,56", "1234.56"},
      {"1.234", "1234.00"},
      {"1.234.567", "1234567.00"},
      {"12 345,00", "12345.00"},
      {"  4500 ", "4500.00"},
      {"0", "0.00"},
      {"007,1", "7.10"},
      {"99999999999999,99", "99999999999999.99"},
      {"100000000000000", nullptr},
      {"-5", nullptr},
      {"+5", nullptr},
      {"1,234", nullptr},
      {"1.2345", nullptr},
      {"12.34.5", nullptr},
      {"1.234.56", nullptr},
      {"1,2,3", nullptr},
      {"12,", nullptr},
      {",5", nullptr},
      {"1e3", nullptr},
      {"", nullptr},
      {"abc", nullptr},
      {"12 34", nullptr},
  };
  for (const auto& c : cases) {
    // The result is read through value_or, so a wrong outcome is printed instead of dereferencing
    // an empty optional.
    const std::optional<std::string> amount = IncomeAmount(c.typed);
    if (c.expected == nullptr)
      EXPECT_FALSE(amount) << '"' << c.typed << "\" gave " << amount.value_or("");
    else
      EXPECT_EQ(amount.value_or("(none)"), c.expected) << '"' << c.typed << '"';
  }
}

TEST(WithAuthorizationData, AddsTheElementLastInTheRootAndKeepsTheDeclarationValid) {
  const std::string declaration = test::NaturalPerson17();
  const std::string amount = *IncomeAmount("45.678,9");
  const std::string document =
      WithAuthorizationData(declaration, IdentityFromDeclaration(declaration), amount);

  // Every byte of the declaration before the root's end tag stays as written.
  const std::size_t endTag = declaration.rfind("</Deklaracja>");
  // Comparing raw bytes up to the end tag would also catch a document that was parsed and written
  // out anew with the same meaning.
  EXPECT_EQ(document.substr(0, endTag), declaration.substr(0, endTag));
  // The XML declaration is exactly 38 characters long.
  EXPECT_EQ(document.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

  const Doc doc = Parse(document);
  ASSERT_TRUE(doc);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  const std::vector<xmlNode*> children = ChildElements(root);
  ASSERT_FALSE(children.empty());
  xmlNode* data = children.back();
  EXPECT_EQ(Local(data), "DaneAutoryzujace");
  EXPECT_EQ(Ns(data), "http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/");
  std::vector<std::string> fields;
  for (xmlNode* field : ChildElements(data)) fields.push_back(Local(field) + "=" + Content(field));
  EXPECT_EQ(fields,
            (std::vector<std::string>{"NIP=1112223344", "ImiePierwsze=Józef", "Nazwisko=Kowalski-Żółć",
                                      "DataUrodzenia=1970-03-09", "Kwota=45678.90"}));

  // The element on its own matches its schema; without it the declaration matches the form's.
  EXPECT_EQ(SchemaProblem(GatewayDir() / "DaneAutoryzujace.xsd", test::ElementAsDocument(data)), "");
  // The form's schema must reject the extended document; otherwise the later success, after the
  // element is removed, would prove nothing.
  EXPECT_NE(SchemaProblem(test::FormSchema(), doc.get()), "");
  // Unlinking takes the element out of the tree, so freeing the document no longer reaches it and
  // it needs its own xmlFreeNode. The pointer must not be used afterwards.
  xmlUnlinkNode(data);
  xmlFreeNode(data);
  EXPECT_EQ(SchemaProblem(test::FormSchema(), doc.get()), "");
}

// The description's example of a document with authorization data (its canonical form),
// cut to its frame: the element, its namespace, its place and the form of the amount.
constexpr std::string_view kDescriptionExample =
    R"(<?xml version="1.0" encoding="UTF-8"?><tns:Deklaracja xmlns:tns="http://crd.gov.pl/wzor/2018/12/10/6355/" )"
    R"(xmlns:etd="http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/"><tns:Podmiot1 )"
    R"(rola="Podatnik"><etd:OsobaFizyczna><etd:PESEL>80010111110</etd:PESEL><etd:ImiePierwsze>BBBB)"
    R"(</etd:ImiePierwsze><etd:Nazwisko>AAAA</etd:Nazwisko><etd:DataUrodzenia>1980-01-01</etd:DataUrodzenia>)"
    R"(</etd:OsobaFizyczna></tns:Podmiot1><tns:Pouczenia>1</tns:Pouczenia><podp:DaneAutoryzujace xmlns:)"
    R"(podp="http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/"><podp:PESEL>80010111110</p)"
    R"(odp:PESEL><podp:ImiePierwsze>BBBB</podp:ImiePierwsze><podp:Nazwisko>AAAA</podp:Nazwisko><podp:)"
    R"(DataUrodzenia>1980-01-01</podp:DataUrodzenia><podp:Kwota>123.50</podp:Kwota></podp:DaneAutoryz)"
    R"(ujace></tns:Deklaracja>)";

TEST(WithAuthorizationData, BuildsWhatTheDescriptionsExampleShows) {
  const std::string example(kDescriptionExample);
  // The example is cut at the element's start tag and at the root's end tag, which gives the
  // element alone and, joined again, the declaration without it.
  const std::size_t start = example.find("<podp:DaneAutoryzujace");
  const std::size_t end = example.rfind("</tns:Deklaracja>");
  ASSERT_NE(start, std::string::npos);
  // The example's own element matches the schema the tests check ours with.
  EXPECT_EQ(SchemaProblem(GatewayDir() / "DaneAutoryzujace.xsd", example.substr(start, end - start)), "");

  // The same declaration without the element, given back to the program (a prefixed
  // root and no line breaks), with the example's person under a NIP and its amount.
  const std::string declaration = example.substr(0, start) + example.substr(end);
  const AuthorizationIdentity identity{"1112223344", "BBBB", "AAAA", "1980-01-01"};
  const std::string ours = WithAuthorizationData(declaration, identity, *IncomeAmount("123,5"));
  std::string expected = example;
  // 36 is the length of the replaced element: 12 for the start tag, 11 digits and 13 for the end
  // tag.
  expected.replace(expected.find("<podp:PESEL>80010111110</podp:PESEL>"), 36,
                   "<podp:NIP>1112223344</podp:NIP>");
  // Apart from the indentation and line ends ours carries, the documents are equal.
  const std::string compact = std::regex_replace(ours, std::regex(">\\s+<"), "><");
  EXPECT_EQ(compact, expected);
}

TEST(WithAuthorizationData, RefusesADocumentItCannotExtendSafely) {
  // Identity and amount are well formed, so the document is the only reason left for a refusal: a
  // root without a separate end tag, content after the root, an encoding other than UTF-8, or a
  // root that is never closed.
  const AuthorizationIdentity identity{"1112223344", "A", "B", "1980-01-01"};
  for (const std::string_view document : {
           std::string_view("<Deklaracja/>"),
           std::string_view("<Deklaracja><a/></Deklaracja><!-- after -->"),
           std::string_view("<?xml version=\"1.0\" encoding=\"windows-1250\"?><Deklaracja></Deklaracja>"),
           std::string_view("<Deklaracja>"),
       }) {
    EXPECT_THROW(WithAuthorizationData(document, identity, "1.00"), FilingError) << document;
  }
}

}  // namespace
}  // namespace vat7
