// The HTTPS client of the gateway against a TLS server in the test process: what a
// trusted server answers comes back whole; every failure is named, of its kind, and says
// whether the request may have reached the server; a request ends within its deadline or
// soon after a cancel, whatever the server does; one connection serves a thread's requests.

#include "filing/https.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/cp1250.h"
#include "fixture.h"
#include "post_failure.h"
#include "tls_server.h"

namespace vat7 {
namespace {

using namespace std::chrono_literals;
using Behaviour = test::TlsServer::Behaviour;
using Kind = NetworkError::Kind;
using Clock = std::chrono::steady_clock;

const std::string kBody = "<soapenv:Envelope>zażółć</soapenv:Envelope>";

std::string HttpAnswer(const std::string& statusLine, const std::string& type, const std::string& body) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The gateway at url, trusting the certificates of ca besides the system's, two seconds to
// connect and for the whole request.
Gateway At(const std::string& url, const std::filesystem::path& ca = {}) {
  Gateway gateway;
  gateway.url = url;
  gateway.extraCa = ca;
  gateway.connectTimeout = gateway.requestTimeout = 2000ms;
  return gateway;
}

// The machine's own proxy settings stay out of these exchanges: a Gateway made here
// carries no environment's proxy (Gateway::environmentProxy).
class HttpsTest : public ::testing::Test {
 protected:
  Gateway Trusting(const test::TlsServer& server, const std::string& host = "127.0.0.1") {
    server.WriteCertificate(dir_.path() / "ca.pem");
    return At(server.Url(host), dir_.path() / "ca.pem");
  }
  // The failure of a POST that must fail.
  static NetworkError Failure(const Gateway& gateway) { return test::PostFailure(gateway, kBody); }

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
      {Behaviour::kSilent, "", true, "127.0.0.1", Kind::kTimeout, true, "nie odpowiedziała w ciągu 1,5 s"},
      {Behaviour::kNoHandshake, "", true, "127.0.0.1", Kind::kTimeout, false, "nie odpowiedziała"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    test::TlsServer server(c.behaviour, c.answer);
    Gateway gateway = Trusting(server, c.host);
    if (!c.trusted) gateway.extraCa.clear();
    // Long enough for a handshake on a loaded machine (the system's roots are read for
    // each new connection, slowly under the thread sanitizer); the silent servers are
    // waited for this long.
    gateway.requestTimeout = 1500ms;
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
      Failure(At("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x"));
  EXPECT_EQ(refused.kind, Kind::kRefused);
  EXPECT_FALSE(refused.mayHaveReached);
  EXPECT_NE(std::string(refused.what()).find(Cp("odmówiła połączenia")), std::string::npos);

  const NetworkError unknown = Failure(At("https://nie-ma-takiej-bramki.invalid/x"));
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

// Writes bytes one at a time, a pause after each, until the client goes or the test ends.
test::TlsServer::Script Trickle(std::string bytes, std::chrono::milliseconds pause) {
  return [bytes, pause](SSL* ssl, const std::atomic<bool>& stop) {
    for (const char c : bytes) {
      if (stop || SSL_write(ssl, &c, 1) <= 0) return;
      std::this_thread::sleep_for(pause);
    }
    while (!stop) std::this_thread::sleep_for(10ms);
  };
}

// A head, then chunks of body without end.
void EndlessBody(SSL* ssl, const std::atomic<bool>& stop) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
  if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) <= 0) return;
  const std::string chunk = "400\r\n" + std::string(1024, 'x') + "\r\n";
  while (!stop && SSL_write(ssl, chunk.data(), static_cast<int>(chunk.size())) > 0)
    std::this_thread::sleep_for(1ms);
}

TEST_F(HttpsTest, AServerThatNeverFinishesItsAnswerEndsAtTheRequestsDeadline) {
  const struct {
    const char* what;
    test::TlsServer::Script script;
  } cases[] = {
      {"one byte a second", Trickle(HttpAnswer("200 OK", "text/xml", std::string(100, 'a')), 1000ms)},
      {"one byte every 50 ms", Trickle(HttpAnswer("200 OK", "text/xml", std::string(1000, 'a')), 50ms)},
      {"an endless body", EndlessBody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TlsServer server(Behaviour::kScript, "", c.script);
    Gateway gateway = Trusting(server);
    gateway.requestTimeout = 1500ms;
    const auto start = Clock::now();
    const NetworkError e = Failure(gateway);
    const auto took = Clock::now() - start;
    EXPECT_EQ(e.kind, Kind::kTimeout) << Cp1250ToUtf8(e.what());
    EXPECT_TRUE(e.mayHaveReached);
    EXPECT_NE(Cp1250ToUtf8(e.what()).find("nie odpowiedziała w ciągu 1,5 s"), std::string::npos)
        << Cp1250ToUtf8(e.what());
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 4s);  // the deadline, not the server's pace, ends it
  }
}

TEST_F(HttpsTest, EightyThousandOneByteChunksMakeTheWholeBody) {
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string body;
  for (int i = 0; i < 80000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    body += c;
    answer += std::string("1\r\n") + c + "\r\n";
  }
  answer += "0\r\n\r\n";
  test::TlsServer server(Behaviour::kAnswer, answer);
  EXPECT_EQ(PostSoap(Trusting(server), "urn:requestUPO", kBody), body);
}

TEST_F(HttpsTest, MalformedAnswersAreErrorsAfterTheRequestLeft) {
  const struct {
    std::string answer;
    Kind kind;
    std::string words;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: abc\r\n\r\n<a/>", Kind::kHttp,
       "nieprawidłowym komunikatem HTTP"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: -5\r\n\r\n<a/>", Kind::kHttp,
       "nieprawidłowym komunikatem HTTP"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: "
       "chunked\r\n\r\nzz\r\n<a/>\r\n0\r\n\r\n",
       Kind::kHttp, "nieprawidłowym komunikatem HTTP"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100\r\n\r\n<a/>", Kind::kCut, "zerwane"},
      {"HTTP/1.1 100 Continue\r\n\r\n", Kind::kCut, "zerwane"},
      {"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", Kind::kHttp,
       "HTTP 404"},
      {"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n", Kind::kHttp,
       "HTTP 302"},
      {"garbage\r\n\r\n", Kind::kHttp, "nieprawidłowym komunikatem HTTP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.substr(0, 40));
    test::TlsServer server(Behaviour::kAnswer, c.answer);
    const NetworkError e = Failure(Trusting(server));
    EXPECT_EQ(e.kind, c.kind) << Cp1250ToUtf8(e.what());
    EXPECT_TRUE(e.mayHaveReached);
    EXPECT_NE(Cp1250ToUtf8(e.what()).find(c.words), std::string::npos) << Cp1250ToUtf8(e.what());
  }
  // An interim answer before the real one is passed over.
  test::TlsServer interim(Behaviour::kAnswer,
                          "HTTP/1.1 100 Continue\r\n\r\n" + HttpAnswer("200 OK", "text/xml", "<a/>"));
  EXPECT_EQ(PostSoap(Trusting(interim), "urn:requestUPO", kBody), "<a/>");
}

TEST_F(HttpsTest, ACertificateThatNamesTheHostInItsSubjectOnlyIsNotTrusted) {
  const struct {
    test::TlsServer::Names names;
    std::string host;
  } cases[] = {
      {test::TlsServer::Names::kCnAddressOnly, "127.0.0.1"},
      {test::TlsServer::Names::kCnLocalhostOnly, "localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    test::TlsServer server(Behaviour::kAnswer, HttpAnswer("200 OK", "text/xml", "<a/>"), {}, c.names);
    const NetworkError e = Failure(Trusting(server, c.host));
    EXPECT_EQ(e.kind, Kind::kUntrusted) << Cp1250ToUtf8(e.what());
    EXPECT_FALSE(e.mayHaveReached);
    EXPECT_NE(Cp1250ToUtf8(e.what()).find("nie jest zaufany:"), std::string::npos) << Cp1250ToUtf8(e.what());
    EXPECT_NE(Cp1250ToUtf8(e.what()).find("mismatch"), std::string::npos) << Cp1250ToUtf8(e.what());
    EXPECT_EQ(server.Request(), "");
  }
}

TEST_F(HttpsTest, ACancelAbandonsTheRequestWithinASecond) {
  const struct {
    Behaviour behaviour;
    bool reached;
  } cases[] = {
      {Behaviour::kSilent, true},        // waiting for the answer
      {Behaviour::kNoHandshake, false},  // connecting
  };
  for (const auto& c : cases) {
    test::TlsServer server(c.behaviour);
    Gateway gateway = Trusting(server);
    gateway.connectTimeout = gateway.requestTimeout = 60s;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    gateway.cancel = [cancel] { return cancel->load(); };
    // The cancel comes once the handshake has long ended, however slowly a loaded machine
    // (or the thread sanitizer) reads the system's roots for the new connection.
    Clock::time_point cancelledAt;
    std::thread canceller([cancel, &cancelledAt] {
      std::this_thread::sleep_for(1500ms);
      cancelledAt = Clock::now();
      *cancel = true;
    });
    const NetworkError e = Failure(gateway);
    const auto ended = Clock::now();
    canceller.join();
    const auto took = ended - cancelledAt;
    EXPECT_EQ(e.kind, Kind::kCancelled) << Cp1250ToUtf8(e.what());
    EXPECT_EQ(e.mayHaveReached, c.reached);
    EXPECT_NE(Cp1250ToUtf8(e.what()).find("przerwane na życzenie użytkownika"), std::string::npos);
    EXPECT_LT(took, 1000ms);
    // Cancelled once, every later request of the caller ends at once, nothing sent.
    const int before = server.Connections();
    const NetworkError again = Failure(gateway);
    EXPECT_EQ(again.kind, Kind::kCancelled);
    EXPECT_FALSE(again.mayHaveReached);
    EXPECT_EQ(server.Connections(), before);
  }
}

TEST_F(HttpsTest, OneConnectionServesAThreadsRequests) {
  test::TlsServer server(Behaviour::kKeepAlive, HttpAnswer("200 OK", "text/xml", "<a/>"));
  const Gateway gateway = Trusting(server);
  const std::uint64_t before = NewConnections();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PostSoap(gateway, "urn:requestUPO", kBody), "<a/>");
  EXPECT_EQ(server.Requests(), 5);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(NewConnections() - before, 1u);
  // Another thread has a connection of its own (this server serves one at a time).
  test::TlsServer other(Behaviour::kKeepAlive, HttpAnswer("200 OK", "text/xml", "<b/>"));
  Gateway otherGateway = Trusting(other);
  std::thread([&] {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PostSoap(otherGateway, "urn:requestUPO", kBody), "<b/>");
  }).join();
  EXPECT_EQ(other.Connections(), 1);
  EXPECT_EQ(NewConnections() - before, 2u);
}

// The roots and an extra CA are read once into a store that the connections of that trust
// share: a connection made without the extra CA, on another thread's handles or after the
// file changed, never trusts what only that file held.
TEST_F(HttpsTest, AnExtraCaIsTrustedOnlyByTheConnectionsMadeWithIt) {
  test::TlsServer server(Behaviour::kAnswer, HttpAnswer("200 OK", "text/xml", "<a/>"));
  Gateway trusting = Trusting(server);
  EXPECT_EQ(PostSoap(trusting, "urn:requestUPO", kBody), "<a/>");

  Gateway plain = trusting;
  plain.extraCa.clear();
  const NetworkError untrusted = Failure(plain);
  EXPECT_EQ(untrusted.kind, Kind::kUntrusted) << Cp1250ToUtf8(untrusted.what());
  std::thread([&] {
    const NetworkError other = Failure(plain);
    EXPECT_EQ(other.kind, Kind::kUntrusted) << Cp1250ToUtf8(other.what());
  }).join();

  // The same file, now holding another server's certificate: this server is no longer
  // trusted, though a store of its certificate was read before.
  test::TlsServer other(Behaviour::kAnswer, HttpAnswer("200 OK", "text/xml", "<b/>"));
  other.WriteCertificate(trusting.extraCa);
  std::filesystem::last_write_time(trusting.extraCa, std::filesystem::last_write_time(trusting.extraCa) + 2s);
  const NetworkError changed = Failure(trusting);
  EXPECT_EQ(changed.kind, Kind::kUntrusted) << Cp1250ToUtf8(changed.what());
  Gateway otherGateway = At(other.Url("127.0.0.1"), trusting.extraCa);
  EXPECT_EQ(PostSoap(otherGateway, "urn:requestUPO", kBody), "<b/>");
}

TEST(GatewaySetting, NamesTheAddressAndNeverPlainHttp) {
  EXPECT_EQ(GatewayFromSetting("production", "").url,
            "https://bramka.e-deklaracje.mf.gov.pl/uslugi/dokumenty");
  EXPECT_EQ(GatewayFromSetting("https://10.0.0.1:8443/a", "").url, "https://10.0.0.1:8443/a");
  EXPECT_EQ(GatewayFromSetting("test", "https://test.example/uslugi/dokumenty").url,
            "https://test.example/uslugi/dokumenty");
  EXPECT_THROW(GatewayFromSetting("test", "http://test.example/"), FilingError);
  try {
    GatewayFromSetting("test", "");
    ADD_FAILURE() << "an unset test gateway is no address";
  } catch (const FilingError& e) {
    EXPECT_NE(std::string(e.what()).find(kTestGatewayVariable), std::string::npos);
  }
  for (const char* wrong :
       {"http://bramka.e-deklaracje.mf.gov.pl/uslugi/dokumenty", "bramka", "https://", "https://h:x/"})
    EXPECT_THROW(GatewayFromSetting(wrong, "https://test.example/"), FilingError) << wrong;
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
