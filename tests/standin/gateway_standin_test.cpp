// The fixture of the gateway stand-in: it starts the server (or attaches to a running one),
// reads ready.json and requests.jsonl back. Talked to with curl, a client apart from any
// code of the program.

#include "gateway_standin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "host_shell.h"

namespace vat7::test {
namespace {

// On Windows the tests run only when VAT7_STANDIN_STATE is set and not empty; elsewhere they can
// always run. Tests ask this before they construct a GatewayStandin.
bool CanRun() {
#ifdef _WIN32
  const char* state = std::getenv("VAT7_STANDIN_STATE");
  return state != nullptr && *state != '\0';
#else
  return true;
#endif
}

// Single quotes keep the shell from expanding anything in text, which must therefore hold no
// single quote of its own.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// POSTs body with curl; returns curl's exit status, the HTTP code and the answer in out.
int Post(const GatewayStandin& standin, const std::string& url, const std::string& action,
         const std::string& body, std::string& out) {
  // The body travels in a file, so its quotes never meet the shell, and --data-binary sends the
  // bytes unchanged. dir is removed on return, after curl has ended.
  TempDir dir;
  WriteBytes(dir.path() / "request.xml", body);
  // Without -f curl exits with 0 even when the HTTP code is an error, so -w appends a last line
  // such as "HTTP 200" to the answer for callers to search. Its own messages are thrown away,
  // which leaves the exit status as the sign of a failed transfer.
  const std::string command = "curl -sS --max-time 20 --cacert " + Quoted(HostPath(standin.Ca())) +
                              " -H 'Content-Type: text/xml; charset=UTF-8' -H " +
                              Quoted("SOAPAction: " + action) + " --data-binary @" +
                              Quoted(HostPath(dir.path() / "request.xml")) + " -w '\\nHTTP %{http_code}' " +
                              Quoted(url) + " 2>/dev/null";
  return RunHostShell(command, out);
}

std::string Envelope(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"https://bramka.e-deklaracje.mf.gov.pl/xsd\"><soapenv:Body>" +
         inner + "</soapenv:Body></soapenv:Envelope>";
}

TEST(GatewayStandin, ServesTheTestPkiOnTwoPortsAndRecordsEveryRequest) {
  if (!CanRun()) GTEST_SKIP() << "the Windows tests need VAT7_STANDIN_STATE (scripts/test-windows)";
  ASSERT_TRUE(HostHasProgram("curl"));
  GatewayStandin standin;
  // The scenario is the first segment of the path, so the URL alone selects it.
  EXPECT_EQ("https://127.0.0.1:" + std::to_string(standin.Port()) + "/s412/uslugi/dokumenty",
            standin.Url("s412"));
  EXPECT_NE(standin.Port(), standin.UntrustedPort());
  for (const auto& file :
       {standin.Ca(), standin.Pkcs12(), standin.ExpiredPkcs12(), standin.SignerCertificate()})
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  EXPECT_FALSE(standin.Pkcs12Password().empty());

  std::string out;
  const std::string ask = Envelope(
      "<xsd:requestUPO><xsd:refId>0123456789abcdef0123456789abcdef</xsd:refId>"
      "</xsd:requestUPO>");
  ASSERT_EQ(0, Post(standin, standin.Url("ok"), "urn:requestUPO", ask, out));
  EXPECT_NE(std::string::npos, out.find("<ns:status>300</ns:status>")) << out;
  EXPECT_NE(std::string::npos, out.find("HTTP 200")) << out;
  // The document is base64: PGEvPg== decodes to four bytes, and the sha256 checked below is taken
  // over those, not over the encoded text.
  const std::string send =
      Envelope("<xsd:sendUnsignDocument><xsd:document>PGEvPg==</xsd:document></xsd:sendUnsignDocument>");
  ASSERT_EQ(0, Post(standin, standin.Url("delay0"), "urn:sendUnsignDocument", send, out));
  EXPECT_NE(std::string::npos, out.find("<ns:status>301</ns:status>")) << out;
  // curl's own code for a server certificate it cannot verify.
  EXPECT_EQ(60, Post(standin, standin.UntrustedUrl("ok"), "urn:requestUPO", ask, out));

  const auto requests = standin.Requests();
  // Two and not three: curl gave up the last POST during the TLS handshake, before any HTTP
  // request was sent.
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("requestUPO", requests[0].operation);
  EXPECT_EQ("0123456789abcdef0123456789abcdef", requests[0].refId);
  EXPECT_EQ(300, requests[0].status);
  EXPECT_EQ("Brak dokumentu", requests[0].statusText);
  EXPECT_EQ("trusted", requests[0].port);
  const auto& sent = requests[1];
  EXPECT_EQ("sendUnsignDocument", sent.operation);
  EXPECT_EQ("delay0", sent.scenario);
  EXPECT_EQ(32u, sent.refId.size());
  EXPECT_EQ("29114363f749a0226b6988dda3ca2492a954117ab6b5f382706c20300dabc079", sent.sha256);  // of "<a/>"
  EXPECT_EQ("authorization", sent.kind);
  // Differs from the 301 the send was answered with: the record already holds the outcome, here
  // 409 with one error naming DaneAutoryzujace.
  EXPECT_EQ(409, sent.finalStatus);
  ASSERT_EQ(1u, sent.errors.size());
  EXPECT_NE(std::string::npos, sent.errors[0].find("DaneAutoryzujace")) << sent.errors[0];
  EXPECT_TRUE(sent.answered);
}

TEST(GatewayStandin, MakesTheTokenOnlyWhenAsked) {
  if (!CanRun()) GTEST_SKIP() << "the Windows tests need VAT7_STANDIN_STATE (scripts/test-windows)";
  {
    GatewayStandin standin;
    if (standin.Shared()) GTEST_SKIP() << "a shared stand-in has the token it was started with";
    EXPECT_TRUE(standin.Pkcs11Module().empty());
    EXPECT_TRUE(standin.Pin().empty());
  }
  StandinOptions options;
  options.token = true;
  GatewayStandin standin(options);
  EXPECT_TRUE(std::filesystem::is_regular_file(standin.SoftHsm2Conf()));
  EXPECT_TRUE(std::filesystem::is_regular_file(standin.Pkcs11Module()));
  EXPECT_FALSE(standin.Pin().empty());
  EXPECT_EQ("vat7-test", standin.TokenLabel());
}

TEST(GatewayStandin, StateDirectoryGoesWithTheFixture) {
  // On Windows this always skips: either CanRun fails or the variable is set.
  if (!CanRun() || std::getenv("VAT7_STANDIN_STATE") != nullptr) GTEST_SKIP() << "a shared stand-in stays";
  std::filesystem::path state;
  {
    GatewayStandin standin;
    // Kept outside the block because the check that matters comes after the destructor has run.
    state = standin.StateDir();
    EXPECT_TRUE(std::filesystem::exists(state / "ready.json"));
  }
  EXPECT_FALSE(std::filesystem::exists(state));
}

TEST(GatewayStandin, LinuxPathsOfReadyJsonUnderWindowsAreOnTheZDrive) {
#ifdef _WIN32
  EXPECT_EQ(std::filesystem::path(u8"Z:\\tmp\\a b\\ca.pem"), StandinPath("/tmp/a b/ca.pem"));
#else
  EXPECT_EQ(std::filesystem::path("/tmp/a b/ca.pem"), StandinPath("/tmp/a b/ca.pem"));
#endif
}

}  // namespace
}  // namespace vat7::test
