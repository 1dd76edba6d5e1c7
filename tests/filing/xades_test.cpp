/*
 * Signs sample declarations with SignXades and checks the result from three sides: the xmlsec1
 * command must verify it, its elements must match the frame of the description's example, and
 * single values read back with libxml2 must match the certificate, the time and the declaration.
 * The fixture supplies the signing with a PKCS#12 file and the call of the command, while Parse,
 * Paths and FirstValues turn signatures into comparable data. Most signatures use the fixed
 * kSigningTime so that the expected text is known; the token test signs at the current time.
 */
#include "filing/xades.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <functional>
#include <map>
#include <set>

#include "filing/errors.h"
#include "filing_checks.h"
#include "fixture.h"
#include "softhsm_token.h"
#include "test_pki.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::SharedPki;

// Elements are matched by these URIs, not by prefix, so a document's own choice of prefixes does
// not affect the comparison.
constexpr std::string_view kDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kXades = "http://uri.etsi.org/01903/v1.3.2#";

// 2019-01-02T10:58:08Z, the signing time of the description's example.
const system_clock::time_point kSigningTime =
    sys_days(year(2019) / 1 / 2) + hours(10) + minutes(58) + seconds(8);

// The document owns its nodes: an xmlNode pointer taken from a Doc is valid only while that Doc
// lives.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Text that is not well formed gives an empty Doc. White space between elements is kept as text
// nodes, which matters wherever a test steps through siblings or children. XML_PARSE_NONET keeps
// the parser off the network.
Doc Parse(std::string_view text) {
  return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET));
}

// A missing attribute and an empty one both give an empty text. xmlGetProp returns a copy, which
// has to be freed here.
std::string Attr(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  std::string out = value != nullptr ? reinterpret_cast<char*>(value) : "";
  xmlFree(value);
  return out;
}

// Joins the text of the node and all its descendants, with entities resolved, so an escaped
// ampersand in the file comes back as a plain one.
std::string Content(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string out(reinterpret_cast<char*>(text));
  xmlFree(text);
  return out;
}

// Every element of the ds and xades namespaces, as its path of prefixed names with the
// Algorithm, Type and MimeType attributes that tell what it does; below an ds:Object
// that holds a document nothing is listed.
void Paths(const xmlNode* node, const std::string& prefix, std::set<std::string>& out) {
  for (; node != nullptr; node = node->next) {
    // Skipping an element skips its whole subtree too. The example's Deklaracja has no namespace
    // and ends the walk here.
    if (node->type != XML_ELEMENT_NODE || node->ns == nullptr) continue;
    const std::string ns = reinterpret_cast<const char*>(node->ns->href);
    if (ns != kDsig && ns != kXades) continue;
    std::string path =
        prefix + "/" + (ns == kDsig ? "ds:" : "xades:") + reinterpret_cast<const char*>(node->name);
    // The order comes from this list and not from the document, so attribute order cannot make two
    // paths differ. Id and URI values are left out, since two signatures may name their parts
    // differently.
    for (const char* attribute : {"Algorithm", "Type", "MimeType"})
      if (!Attr(node, attribute).empty())
        path += std::string("[@") + attribute + "=" + Attr(node, attribute) + "]";
    out.insert(path);
    Paths(node->children, path, out);
  }
}

std::set<std::string> Paths(xmlDoc* doc) {
  std::set<std::string> out;
  Paths(xmlDocGetRootElement(doc), "", out);
  return out;
}

// The example of section 2.10 with its long values cut and its declaration left out:
// the frame our signature must have.
constexpr std::string_view kDescriptionExample = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#" Id="Signature_1d">
 <ds:SignedInfo Id="SignedInfo_45">
  <ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>
  <ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>
  <ds:Reference Id="Reference1_23" URI="#Object1">
   <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/></ds:Transforms>
   <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>
   <ds:DigestValue>YGIgUoV2t0FQvwjKfQR8+LgnJI65/0wC7fT01zfKq/g=</ds:DigestValue>
  </ds:Reference>
  <ds:Reference Id="SignedProperties-Reference_2c" Type="http://uri.etsi.org/01903#SignedProperties" URI="#SignedProperties_4a">
   <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>
   <ds:DigestValue>1sMXpTNuym5qe8V8/RmbBjY8CrUrrS0dRBmVWw1NN4k=</ds:DigestValue>
  </ds:Reference>
 </ds:SignedInfo>
 <ds:SignatureValue Id="SignatureValue_56">vG8cSl/iTQO8n2DI6W97rwh</ds:SignatureValue>
 <ds:KeyInfo Id="KeyInfo_20"><ds:X509Data><ds:X509Certificate>MIIHnjCCBYagAwIBAgIQD68l5nExbQdPrYVPMkWfZzANBgkqhkiG9w0BAQsFADBl</ds:X509Certificate></ds:X509Data></ds:KeyInfo>
 <ds:Object>
  <xades:QualifyingProperties xmlns:xades="http://uri.etsi.org/01903/v1.3.2#" Id="QualifyingProperties_47" Target="#Signature_1d">
   <xades:SignedProperties Id="SignedProperties_4a">
    <xades:SignedSignatureProperties Id="SignedSignatureProperties_0e">
     <xades:SigningTime>2019-01-02T10:58:08Z</xades:SigningTime>
     <xades:SigningCertificate><xades:Cert>
      <xades:CertDigest>
       <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>
       <ds:DigestValue>7lfp0hh0GqIHTGwuQlafIau/Ll4/fwwj52H2uUQYLX8=</ds:DigestValue>
      </xades:CertDigest>
      <xades:IssuerSerial>
       <ds:X509IssuerName>2.5.4.97=#0C10564154504C2D35313730333539343538,CN=Certum QCA 2017,O=Asseco Data Systems S.A.,C=PL</ds:X509IssuerName>
       <ds:X509SerialNumber>21841844405</ds:X509SerialNumber>
      </xades:IssuerSerial>
     </xades:Cert></xades:SigningCertificate>
    </xades:SignedSignatureProperties>
    <xades:SignedDataObjectProperties Id="SignedDataObjectProperties_4f">
     <xades:DataObjectFormat ObjectReference="#Reference1_23">
      <xades:Description>MIME-Version: 1.0</xades:Description>
      <xades:MimeType>text/xml</xades:MimeType>
     </xades:DataObjectFormat>
    </xades:SignedDataObjectProperties>
   </xades:SignedProperties>
   <xades:UnsignedProperties Id="UnsignedProperties_51"/>
  </xades:QualifyingProperties>
 </ds:Object>
 <ds:Object Id="Object1" MimeType="text/xml"><Deklaracja/></ds:Object>
</ds:Signature>)";

// GoogleTest builds a new fixture object for each test, so dir_ starts empty and files of one test
// are not seen by another.
class SignXadesTest : public ::testing::Test {
 protected:
  std::string SignedWithFile(const std::string& declaration) {
    const std::unique_ptr<Signer> signer = OpenPkcs12(SharedPki().p12, Secret(SharedPki().password));
    return SignXades(declaration, *signer, kSigningTime);
  }

  // The xmlsec1 command's verdict on document, the test CA the only one trusted.
  int Verify(const std::string& document, std::string& output, const fs::path& ca = SharedPki().caPem) {
    // The command reads from disk, so the document is written first, under one name that all calls
    // within a test share. The tests take a result of 0 as verified.
    const fs::path file = dir_.path() / "signed.xml";
    test::WriteBytes(file, document);
    return test::XmlsecVerify(file, ca, output);
  }

  test::TempDir dir_;
};

TEST_F(SignXadesTest, XmlsecVerifiesTheSignatureOfBothVariants) {
  for (const std::string& declaration : {test::NaturalPerson17(), test::CompanyDeclaration16()}) {
    std::string output;
    EXPECT_EQ(Verify(SignedWithFile(declaration), output), 0) << output;
    EXPECT_NE(output.find("OK"), std::string::npos) << output;
  }
}

TEST_F(SignXadesTest, XmlsecRejectsAChangedDeclarationOrProperty) {
  const std::string signed_ = SignedWithFile(test::NaturalPerson17());
  const struct {
    const char* what;
    const char* from;
    const char* to;
  } cases[] = {
      {"an amount of the declaration", "<P_19>10000</P_19>", "<P_19>10001</P_19>"},
      {"the signing time", "2019-01-02T10:58:08Z", "2019-01-02T10:58:09Z"},
      {"the document's mime type", "MimeType=\"text/xml\">", "MimeType=\"text/plain\">"},
  };
  for (const auto& c : cases) {
    // Starting from a fresh copy keeps it to one change per case. The replacements leave the XML
    // well formed, so it is the digests that must give them away: the amount and the mime type lie
    // in the object that the first reference covers, the signing time in the signed properties
    // that the second covers.
    std::string changed = signed_;
    const std::size_t at = changed.find(c.from);
    // Without this check a passage missing from the signature would make replace throw instead of
    // naming the case.
    ASSERT_NE(at, std::string::npos) << c.what;
    changed.replace(at, std::string_view(c.from).size(), c.to);
    std::string output;
    EXPECT_NE(Verify(changed, output), 0) << c.what << "\n" << output;
  }
  // Nor does it trust a CA other than the one that issued the certificate.
  const auto otherKey = test::MakeRsaKey();
  const auto otherCa =
      test::MakeCertificate({"Other CA", "9", hours(-1), hours(24), true}, otherKey.get(), nullptr, nullptr);
  test::WriteCertificatePem(dir_.path() / "other.pem", otherCa.get());
  std::string output;
  // The signature is the unchanged one here, so the refusal can come only from the certificate's
  // chain.
  EXPECT_NE(Verify(signed_, output, dir_.path() / "other.pem"), 0) << output;
}

TEST_F(SignXadesTest, HasTheFrameOfTheDescriptionsExample) {
  const Doc ours = Parse(SignedWithFile(test::NaturalPerson17()));
  const Doc example = Parse(kDescriptionExample);
  ASSERT_TRUE(ours);
  ASSERT_TRUE(example);
  // The sets are compared for equality, so a missing element, an extra one or a different
  // algorithm in our signature fails the test.
  std::set<std::string> expected = Paths(example.get());
  // What the example has beyond the signature's content: a description of its file and
  // empty unsigned properties.
  expected.erase(
      "/ds:Signature/ds:Object/xades:QualifyingProperties/xades:SignedProperties/"
      "xades:SignedDataObjectProperties/xades:DataObjectFormat/xades:Description");
  expected.erase("/ds:Signature/ds:Object/xades:QualifyingProperties/xades:UnsignedProperties");
  EXPECT_EQ(Paths(ours.get()), expected);
}

TEST_F(SignXadesTest, CarriesTheCertificateTheTimeAndTheDeclaration) {
  const std::string declaration = test::NaturalPerson17();
  const std::string text = SignedWithFile(declaration);
  // The XML declaration is exactly 38 characters long.
  EXPECT_EQ(text.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  const Doc doc = Parse(text);
  ASSERT_TRUE(doc);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  std::map<std::string, xmlNode*> byName;
  std::vector<xmlNode*> objects;
  std::function<void(xmlNode*)> walk = [&](xmlNode* node) {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const std::string name = reinterpret_cast<const char*>(node->name);
      // The walk visits a parent before its children and keeps the first node of each local name,
      // so "Reference" is the declaration's reference and not the one to the signed properties.
      if (!byName.count(name)) byName[name] = node;
      // Both objects are needed, in order: the first holds the qualifying properties, the second
      // the declaration.
      if (name == "Object") objects.push_back(node);
      walk(node->children);
    }
  };
  walk(root);

  const std::string der = test::DerOf(SharedPki().signer.get());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
  // The 32 bytes of the digest give 4 * ((32 + 2) / 3) = 44 characters, and EVP_EncodeBlock adds a
  // terminating null, so 45 of the 64 bytes are used.
  unsigned char base64[64];
  EVP_EncodeBlock(base64, digest, sizeof digest);
  // Base64 turns every started group of three bytes into four characters: 1000 bytes would give 4
  // * 334 = 1336. The null that EVP_EncodeBlock appends falls on the string's own terminator. Its
  // output has no line breaks, so the certificate in the signature must have none either.
  std::string certBase64(4 * ((der.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(certBase64.data()),
                  reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));

  EXPECT_EQ(Content(byName["X509Certificate"]), certBase64);
  EXPECT_EQ(Content(byName["SigningTime"]), "2019-01-02T10:58:08Z");
  // The last child is the DigestValue only if no white space follows it; an indented signature
  // would have a text node here.
  EXPECT_EQ(Content(byName["CertDigest"]->last), reinterpret_cast<char*>(base64));
  EXPECT_EQ(Content(byName["X509SerialNumber"]), test::kSignerSerial);
  EXPECT_NE(Content(byName["X509IssuerName"]).find("CN=vat7 Test CA"), std::string::npos);
  EXPECT_EQ("#" + Attr(root, "Id"), Attr(byName["QualifyingProperties"], "Target"));
  // The signed properties' reference must follow the first one directly, again with no white space
  // between them.
  EXPECT_EQ("#" + Attr(byName["SignedProperties"], "Id"), Attr(byName["Reference"]->next, "URI"));

  // The declaration in ds:Object Id="Dokument", as written and still matching its schema.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(Attr(objects[1], "Id"), "Dokument");
  EXPECT_EQ(Attr(byName["Reference"], "URI"), "#Dokument");
  // Steps over text or comments that may stand before the declaration's root element.
  xmlNode* embedded = objects[1]->children;
  while (embedded != nullptr && embedded->type != XML_ELEMENT_NODE) embedded = embedded->next;
  ASSERT_NE(embedded, nullptr);
  const std::string alone = test::ElementAsDocument(embedded);
  EXPECT_EQ(test::SchemaProblem(test::FormSchema(), alone), "");
  // Both sides go through ElementAsDocument, so the comparison is between two outputs of the same
  // helper and not with the input's bytes.
  const Doc original = Parse(declaration);
  EXPECT_EQ(alone, test::ElementAsDocument(xmlDocGetRootElement(original.get())));
}

// The value of every element, the first of each name, in document order.
std::map<std::string, std::string> FirstValues(xmlDoc* doc) {
  std::map<std::string, std::string> values;
  std::function<void(xmlNode*)> walk = [&](xmlNode* node) {
    for (; node != nullptr; node = node->next)
      if (node->type == XML_ELEMENT_NODE) {
        // emplace leaves an existing key alone, which is what keeps the first value of a name. An
        // element with children gets their joined text.
        values.emplace(reinterpret_cast<const char*>(node->name), Content(node));
        walk(node->children);
      }
  };
  walk(xmlDocGetRootElement(doc));
  return values;
}

TEST_F(SignXadesTest, WritesTheIssuerAndSerialAsTheDescriptionsExampleDoes) {
  // The issuer of the example's certificate, with an attribute RFC 2253 has no keyword for.
  const auto& pki = SharedPki();
  test::CertificateFields caFields{"Certum QCA 2017", "5", hours(-1), hours(24), true};
  // The name is built from the country down, while RFC 2253 writes it from the last part to the
  // first, so the expected text below runs the other way. The organizationIdentifier has no
  // keyword there and appears as its OID with the DER value in hex: 0C for UTF8String, 10 for a
  // length of sixteen, then the sixteen bytes.
  caFields.subject = {{"C", "PL"},
                      {"O", "Asseco Data Systems S.A."},
                      {"CN", "Certum QCA 2017"},
                      {"organizationIdentifier", "VATPL-5170359458"}};
  const auto ca = test::MakeCertificate(caFields, pki.caKey.get(), nullptr, nullptr);
  // The shared keys are used again under new names; the CA above was made with the same caKey that
  // signs this certificate.
  const auto cert =
      test::MakeCertificate({"Jan Próbny", "21841844405"}, pki.signerKey.get(), ca.get(), pki.caKey.get());
  test::WritePkcs12(dir_.path() / "certum.p12", pki.signerKey.get(), cert.get(), "x");
  const std::unique_ptr<Signer> signer = OpenPkcs12(dir_.path() / "certum.p12", Secret("x"));
  const Doc doc = Parse(SignXades(test::NaturalPerson17(), *signer, kSigningTime));
  ASSERT_TRUE(doc);
  std::map<std::string, std::string> values = FirstValues(doc.get());
  EXPECT_EQ(
      values["X509IssuerName"],
      "2.5.4.97=#0C10564154504C2D35313730333539343538,CN=Certum QCA 2017,O=Asseco Data Systems S.A.,C=PL");
  // This serial is larger than 4294967295, so it would not survive a 32-bit integer.
  EXPECT_EQ(values["X509SerialNumber"], "21841844405");

  // The test CA's name needs RFC 2253's escapes, and XML's around them.
  const Doc ours = Parse(SignedWithFile(test::NaturalPerson17()));
  ASSERT_TRUE(ours);
  // Parsing has already resolved the XML entities; the backslashes that remain are RFC 2253's
  // escapes, which the ampersand does not need.
  EXPECT_EQ(FirstValues(ours.get())["X509IssuerName"], "CN=vat7 Test CA,O=Próba & \\<Test\\>,C=PL");
}

TEST_F(SignXadesTest, XmlsecVerifiesASignatureMadeOnTheToken) {
  auto& hsm = test::SoftHsm::Shared();
  const unsigned long slot = hsm.AddToken("vat7-xades", test::kTokenPin);
  // Key and certificate are stored under the same "0b", as PKCS#11 pairs a private key with its
  // certificate by equal ids. They are the shared signer's, so Verify's default CA fits.
  hsm.AddKey("vat7-xades", test::kTokenPin, SharedPki().signerKey.get(), "0b");
  hsm.AddCertificate("vat7-xades", test::kTokenPin, SharedPki().signer.get(), "0b");
  const std::unique_ptr<Signer> signer = OpenPkcs11(test::kSoftHsmModule, slot, Secret(test::kTokenPin));
  std::string output;
  EXPECT_EQ(Verify(SignXades(test::NaturalPerson17(), *signer, system_clock::now()), output), 0) << output;
}

TEST_F(SignXadesTest, RefusesWhatIsNoDeclarationToEmbed) {
  const std::unique_ptr<Signer> signer = OpenPkcs12(SharedPki().p12, Secret(SharedPki().password));
  // In turn: a tag left open, a document with a DTD and an entity of its own, and one that
  // declares an encoding other than the signature's UTF-8. The last two are well formed, so a mere
  // parse check would let them pass.
  for (const std::string_view document :
       {std::string_view("<Deklaracja>"), std::string_view("<!DOCTYPE d [<!ENTITY e \"x\">]><d>&e;</d>"),
        std::string_view("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><d/>")})
    EXPECT_THROW(SignXades(document, *signer, kSigningTime), FilingError) << document;
}

}  // namespace
}  // namespace vat7
