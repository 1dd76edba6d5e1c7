// The HTTPS client of the gateway against a TLS server in the test process: what a
// trusted server answers comes back whole; every failure is named, of its kind, and says
// whether the request may have reached the server.

#include "filing/https.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "common/cp1250.h"
#include "fixture.h"
#include "tls_server.h"

namespace vat7 {
namespace {

using namespace std::chrono_literals;
using Behaviour = test::TlsServer::Behaviour;
using Kind = NetworkError::Kind;

const std::string kBody = "<soapenv:Envelope>zażółć</soapenv:Envelope>";

std::string HttpAnswer(const std::string& statusLine, const std::string& type, const std::string& body) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class HttpsTest : public ::testing::Test {
 protected:
  Gateway Trusting(const test::TlsServer& server, const std::string& host = "127.0.0.1") {
    server.WriteCertificate(dir_.path() / "ca.pem");
    return {server.Url(host), dir_.path() / "ca.pem", 2000ms, 2000ms};
  }
  // The failure of a POST that must fail.
  NetworkError Failure(const Gateway& gateway) {
    try {
      PostSoap(gateway, "urn:requestUPO", kBody);
    } catch (const NetworkError& e) {
      return e;
    }
    ADD_FAILURE() << "no failure";
    return NetworkError(Kind::kOther, false, "");
  }

  test::TempDir dir_;
};

TEST_F(HttpsTest, TrustedServerAnswersWithTheBodyAndGetsTheRequestWhole) {
  test::TlsServer server(Behaviour::kAnswer, HttpAnswer("200 OK", "text/xml", "<answer>ą</answer>"));
  EXPECT_EQ(PostSoap(Trusting(server), "urn:sendDocument", kBody), "<answer>ą</answer>");
  const std::string request = server.Request();
  EXPECT_TRUE(request.starts_with("POST /uslugi/dokumenty HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nSOAPAction: \"urn:sendDocument\"\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
  EXPECT_TRUE(request.ends_with("\r\n\r\n" + kBody)) << request;
}

TEST_F(HttpsTest, ChunkedAnswersAndSoapFaultsComeBackAsBodies) {
  const struct {
    std::string answer, body;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n<a>12\r\n4\r\n</a>\r\n0\r\n\r\n",
       "<a>12</a>"},
      {HttpAnswer("500 Internal Server Error", "text/xml; charset=utf-8", "<Fault/>"), "<Fault/>"},
  };
  for (const auto& c : cases) {
    test::TlsServer server(Behaviour::kAnswer, c.answer);
    EXPECT_EQ(PostSoap(Trusting(server), "urn:requestUPO", kBody), c.body);
  }
}

TEST_F(HttpsTest, EveryFailureIsNamedWithItsKind) {
  const struct {
    Behaviour behaviour;
    std::string answer;
    bool trusted;
    std::string host;
    Kind kind;
    bool reached;
    std::string words;  // UTF-8, part of the message
  } cases[] = {
      {Behaviour::kAnswer, HttpAnswer("404 Not Found", "text/html", "<html/>"), true, "127.0.0.1",
       Kind::kHttp, true, "HTTP 404"},
      {Behaviour::kAnswer, "", false, "127.0.0.1", Kind::kUntrusted, false, "nie jest zaufany: self-signed"},
      {Behaviour::kAnswer, "", true, "localhost", Kind::kUntrusted, false, "nie jest zaufany"},
      {Behaviour::kCut, "", true, "127.0.0.1", Kind::kCut, true, "zerwane"},
      {Behaviour::kSilent, "", true, "127.0.0.1", Kind::kTimeout, true, "nie odpowiedziała w ciągu 0,3 s"},
      {Behaviour::kNoHandshake, "", true, "127.0.0.1", Kind::kTimeout, false, "nie odpowiedziała"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    test::TlsServer server(c.behaviour, c.answer);
    Gateway gateway = Trusting(server, c.host);
    if (!c.trusted) gateway.extraCa.clear();
    gateway.ioTimeout = 300ms;
    const NetworkError e = Failure(gateway);
    EXPECT_EQ(e.kind, c.kind) << Cp1250ToUtf8(e.what());
    EXPECT_EQ(e.mayHaveReached, c.reached);
    EXPECT_NE(Cp1250ToUtf8(e.what()).find(c.words), std::string::npos) << Cp1250ToUtf8(e.what());
    if (!c.reached) EXPECT_EQ(server.Request(), "");
  }
}

TEST_F(HttpsTest, NothingListeningIsRefusedAndAnUnknownNameIsNotResolved) {
  // A port just freed: nothing listens there.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  const NetworkError refused =
      Failure({"https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", {}, 2000ms, 2000ms});
  EXPECT_EQ(refused.kind, Kind::kRefused);
  EXPECT_FALSE(refused.mayHaveReached);
  EXPECT_NE(std::string(refused.what()).find(Cp("odmówiła połączenia")), std::string::npos);

  const NetworkError unknown = Failure({"https://nie-ma-takiej-bramki.invalid/x", {}, 2000ms, 2000ms});
  EXPECT_EQ(unknown.kind, Kind::kNameNotResolved);
  EXPECT_FALSE(unknown.mayHaveReached);
  EXPECT_NE(std::string(unknown.what()).find("nie-ma-takiej-bramki.invalid"), std::string::npos);
}

TEST_F(HttpsTest, AnExtraCaFileThatHoldsNoCertificateIsAnError) {
  test::TlsServer server(Behaviour::kAnswer, HttpAnswer("200 OK", "text/xml", "<a/>"));
  Gateway gateway = Trusting(server);
  test::WriteBytes(gateway.extraCa, "no certificate here");
  EXPECT_THROW(PostSoap(gateway, "urn:requestUPO", kBody), FilingError);
  gateway.extraCa = dir_.path() / "missing.pem";
  EXPECT_THROW(PostSoap(gateway, "urn:requestUPO", kBody), FilingError);
}

TEST(GatewaySetting, NamesTheAddressAndNeverPlainHttp) {
  EXPECT_EQ(GatewayFromSetting("production").url, "https://bramka.e-deklaracje.mf.gov.pl/uslugi/dokumenty");
  EXPECT_EQ(GatewayFromSetting("https://10.0.0.1:8443/a").url, "https://10.0.0.1:8443/a");
  setenv(kTestGatewayVariable, "https://test.example/uslugi/dokumenty", 1);
  EXPECT_EQ(GatewayFromSetting("test").url, "https://test.example/uslugi/dokumenty");
  setenv(kTestGatewayVariable, "http://test.example/", 1);
  EXPECT_THROW(GatewayFromSetting("test"), FilingError);
  unsetenv(kTestGatewayVariable);
  try {
    GatewayFromSetting("test");
    ADD_FAILURE() << "an unset test gateway is no address";
  } catch (const FilingError& e) {
    EXPECT_NE(std::string(e.what()).find(kTestGatewayVariable), std::string::npos);
  }
  for (const char* wrong :
       {"http://bramka.e-deklaracje.mf.gov.pl/uslugi/dokumenty", "bramka", "https://", "https://h:x/"})
    EXPECT_THROW(GatewayFromSetting(wrong), FilingError) << wrong;
}

TEST(HttpsUrl, SplitsHostPortAndPath) {
  const struct {
    std::string url, host, port, path;
  } cases[] = {
      {"https://bramka.example/uslugi/dokumenty", "bramka.example", "443", "/uslugi/dokumenty"},
      {"https://127.0.0.1:8443/ok/uslugi/dokumenty", "127.0.0.1", "8443", "/ok/uslugi/dokumenty"},
      {"https://[::1]:9000/a", "::1", "9000", "/a"},
      {"https://host", "host", "443", "/"},
  };
  for (const auto& c : cases) {
    const HttpsAddress address = ParseHttpsUrl(c.url);
    EXPECT_EQ(address.host, c.host) << c.url;
    EXPECT_EQ(address.port, c.port) << c.url;
    EXPECT_EQ(address.path, c.path) << c.url;
  }
}

}  // namespace
}  // namespace vat7
