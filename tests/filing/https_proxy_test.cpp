// The gateway's HTTPS exchange through a proxy: the system's (the environment's as a
// program reads it, with its no_proxy list) or the one chosen, a real proxy (tinyproxy, started by the test)
// and a small one of the test's own that shows what a proxy sees; only the tunnel goes through it; a proxy
// that is down, unknown, refuses or asks for credentials is named as the proxy's fault, its address shown
// without user or password.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "common/cp1250.h"
#include "filing/https.h"
#include "fixture.h"
#include "post_failure.h"
#include "tls_server.h"

namespace vat7 {
namespace {

using namespace std::chrono_literals;
using Behaviour = test::TlsServer::Behaviour;
using Kind = NetworkError::Kind;

const std::string kBody = "<soapenv:Envelope>zażółć</soapenv:Envelope>";
const std::string kAnswer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 4\r\n\r\n<a/>";

int Listener(int& port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(s, 8);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return s;
}

// A port nothing listens on (just freed).
int FreePort() {
  int port = 0;
  close(Listener(port));
  return port;
}

// tinyproxy on a free port of 127.0.0.1, with its own configuration and log in dir.
class TinyProxy {
 public:
  // connectPort: the only port it tunnels to (0: every port).
  TinyProxy(const std::filesystem::path& dir, int connectPort = 0) : log_(dir / "tinyproxy.log") {
    port_ = FreePort();
    const std::filesystem::path conf = dir / "tinyproxy.conf";
    std::string text = "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nTimeout 10\nLogFile \"" +
                       log_.string() + "\"\nLogLevel Info\nMaxClients 8\nAllow 127.0.0.1\n";
    if (connectPort != 0) text += "ConnectPort " + std::to_string(connectPort) + "\n";
    test::WriteBytes(conf, text);
    pid_ = fork();
    if (pid_ == 0) {
      execl(VAT7_TINYPROXY, VAT7_TINYPROXY, "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it accepts a connection.
    for (int i = 0; i < 250 && !Accepts(); ++i) std::this_thread::sleep_for(20ms);
  }
  ~TinyProxy() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Log() const { return std::filesystem::exists(log_) ? test::ReadBytes(log_) : ""; }

 private:
  bool Accepts() const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
  }

  std::filesystem::path log_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A proxy of the test's own, one connection at a time: it reads the CONNECT request and
// either opens the tunnel and relays it (keeping every byte the client sent), or answers
// with refusal and closes.
class RecordingProxy {
 public:
  explicit RecordingProxy(std::string refusal = {}) : refusal_(std::move(refusal)) {
    listener_ = Listener(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RecordingProxy() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string Url(const std::string& credentials = "") const {
    return "http://" + credentials + "127.0.0.1:" + std::to_string(port_);
  }
  // Every byte clients sent to it.
  std::string Seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Keep(const char* bytes, ssize_t n) {
    const std::lock_guard lock(mutex_);
    seen_.append(bytes, static_cast<std::size_t>(n));
  }

  void Serve() {
    while (!stop_) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string head;
      char buffer[16384];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
        Keep(buffer, n);
      }
      if (!refusal_.empty() || !head.starts_with("CONNECT ")) {
        send(client, refusal_.data(), refusal_.size(), MSG_NOSIGNAL);
        close(client);
        continue;
      }
      const std::string target = head.substr(8, head.find(' ', 8) - 8);
      const int server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(target.rfind(':') + 1))));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        send(client, established.data(), established.size(), MSG_NOSIGNAL);
        Relay(client, server, buffer, sizeof buffer);
      }
      close(server);
      close(client);
    }
  }

  void Relay(int client, int server, char* buffer, std::size_t size) {
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stop_) {
      if (poll(fds, 2, 50) < 0) return;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(fds[i].fd, buffer, size, 0);
        if (n <= 0) return;
        if (i == 0) Keep(buffer, n);
        if (send(fds[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
      }
    }
  }

  std::string refusal_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string seen_;
  std::thread thread_;
};

class HttpsProxyTest : public ::testing::Test {
 protected:
  // The gateway with the environment's proxy as a program reads it from the variables
  // the test has set so far (environment_; the process's own environment is left alone).
  Gateway Trusting(const test::TlsServer& server) {
    server.WriteCertificate(dir_.path() / "ca.pem");
    Gateway gateway;
    gateway.url = server.Url();
    gateway.extraCa = dir_.path() / "ca.pem";
    gateway.connectTimeout = 3000ms;
    gateway.requestTimeout = 5000ms;
    gateway.environmentProxy = EnvironmentProxy();
    return gateway;
  }
  ProxyEnvironment EnvironmentProxy() const {
    return ProxyEnvironmentFrom([this](const char* name) -> const char* {
      const auto found = environment_.find(name);
      return found == environment_.end() ? nullptr : found->second.c_str();
    });
  }
  void SetVariable(const char* name, const std::string& value) { environment_[name] = value; }
  void UnsetVariable(const char* name) { environment_.erase(name); }
  static NetworkError Failure(const Gateway& gateway) { return test::PostFailure(gateway, kBody); }

  test::TempDir dir_;
  std::map<std::string, std::string> environment_;
};

TEST_F(HttpsProxyTest, TheSystemsProxyAndTheChosenOneCarryOnlyTheTunnel) {
  test::TlsServer server(Behaviour::kAnswer, kAnswer);
  TinyProxy proxy(dir_.path());
  Gateway gateway = Trusting(server);
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(server.Port()) + " HTTP/1.1";

  const auto tunnels = [&] {
    const std::string log = proxy.Log();
    std::size_t count = 0;
    for (std::size_t at = log.find(connect); at != std::string::npos; at = log.find(connect, at + 1)) ++count;
    return count;
  };

  SetVariable("https_proxy", proxy.Url());
  gateway.environmentProxy = EnvironmentProxy();
  EXPECT_EQ(PostSoap(gateway, "urn:requestUPO", kBody), "<a/>");
  EXPECT_EQ(tunnels(), 1u) << proxy.Log();
  UnsetVariable("https_proxy");
  gateway.environmentProxy = EnvironmentProxy();

  gateway.proxy = proxy.Url();
  EXPECT_EQ(PostSoap(gateway, "urn:requestUPO", kBody), "<a/>");
  EXPECT_EQ(tunnels(), 2u) << proxy.Log();
  EXPECT_EQ(proxy.Log().find("Envelope"), std::string::npos);
  EXPECT_EQ(proxy.Log().find("POST"), std::string::npos);
}

TEST_F(HttpsProxyTest, TheProxySeesTheHostNameButNeverTheDocument) {
  test::TlsServer server(Behaviour::kAnswer, kAnswer);
  RecordingProxy proxy;
  Gateway gateway = Trusting(server);
  gateway.proxy = proxy.Url();
  EXPECT_EQ(PostSoap(gateway, "urn:sendDocument", kBody), "<a/>");
  const std::string seen = proxy.Seen();
  EXPECT_TRUE(seen.starts_with("CONNECT 127.0.0.1:" + std::to_string(server.Port()) + " HTTP/1.1\r\n"))
      << seen;
  for (const char* secret : {"Envelope", "zażółć", "sendDocument", "POST"})
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
  EXPECT_TRUE(server.Request().ends_with(kBody));
}

TEST_F(HttpsProxyTest, NoProxyAndNoneGoStraightToTheGateway) {
  test::TlsServer server(Behaviour::kAnswer, kAnswer);
  const std::string down = "http://127.0.0.1:" + std::to_string(FreePort());
  SetVariable("https_proxy", down);
  const struct {
    const char* noProxy;  // nullptr: unset
    const char* variable;
    const char* setting;
  } cases[] = {
      {"127.0.0.1", "NO_PROXY", ""},
      {"bramka.example, 127.0.0.1", "no_proxy", ""},
      {"*", "no_proxy", ""},
      {nullptr, "", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + (c.noProxy ? c.noProxy : "") + " " + c.setting);
    if (c.noProxy) SetVariable(c.variable, c.noProxy);
    Gateway gateway = Trusting(server);
    gateway.proxy = c.setting;
    EXPECT_EQ(PostSoap(gateway, "urn:requestUPO", kBody), "<a/>");
    UnsetVariable("no_proxy");
    UnsetVariable("NO_PROXY");
  }
  // A list that does not name the host leaves the proxy in use.
  SetVariable("no_proxy", "bramka.example,.127.0.0.10");
  EXPECT_EQ(Failure(Trusting(server)).kind, Kind::kProxy);
}

TEST_F(HttpsProxyTest, AProxysOwnFailureIsNamedAsItsFaultWithoutItsCredentials) {
  test::TlsServer server(Behaviour::kAnswer, kAnswer);
  TinyProxy refusing(dir_.path(), 443);
  RecordingProxy asking(
      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"biuro\"\r\n"
      "Content-Length: 0\r\n\r\n");
  const std::string down = "http://127.0.0.1:" + std::to_string(FreePort());
  const struct {
    std::string environment;  // https_proxy
    std::string setting;      // Gateway::proxy
    std::string words;        // UTF-8, part of the message
  } cases[] = {
      {"", down, "Nie można połączyć się z serwerem proxy " + down},
      {down, "", "Nie można połączyć się z serwerem proxy " + down},
      {"", "http://nie-ma-takiego-proxy.invalid:3128",
       "Nie znaleziono adresu serwera proxy http://nie-ma-takiego-proxy.invalid:3128"},
      {"", refusing.Url(), "Serwer proxy " + refusing.Url() + " odmówił połączenia z bramką"},
      {asking.Url("jan:tajne@"), "",
       "Serwer proxy " + asking.Url() + " nie przyjął użytkownika i hasła podanych w zmiennej środowiskowej"},
      {"", asking.Url(), "Serwer proxy " + asking.Url() + " żąda uwierzytelnienia (HTTP 407)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    if (!c.environment.empty()) SetVariable("https_proxy", c.environment);
    Gateway gateway = Trusting(server);
    gateway.proxy = c.setting;
    const NetworkError e = Failure(gateway);
    UnsetVariable("https_proxy");
    const std::string message = Cp1250ToUtf8(e.what());
    EXPECT_EQ(e.kind, Kind::kProxy) << message;
    EXPECT_FALSE(e.mayHaveReached);
    EXPECT_NE(message.find(c.words), std::string::npos) << message;
    EXPECT_EQ(message.find("tajne"), std::string::npos) << message;
    EXPECT_EQ(message.find("jan"), std::string::npos) << message;
    EXPECT_EQ(server.Request(), "");
  }
  EXPECT_NE(refusing.Log().find("Refused CONNECT method on port " + std::to_string(server.Port())),
            std::string::npos);
}

// The environment's proxy as the programs read it: of each group the first variable that
// is set and not empty, in libcurl's order.
TEST(ProxyEnvironment, TakesTheFirstVariableSetOfEachGroup) {
  const struct {
    std::map<std::string, std::string> variables;
    std::string proxy;
    std::string bypass;
  } cases[] = {
      {{}, "", ""},
      {{{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}, {"all_proxy", "http://c:3"}},
       "http://a:1",
       ""},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://b:2"}, {"ALL_PROXY", "http://d:4"}}, "http://b:2", ""},
      {{{"all_proxy", "http://c:3"}, {"ALL_PROXY", "http://d:4"}}, "http://c:3", ""},
      {{{"ALL_PROXY", "http://d:4"}, {"http_proxy", "http://e:5"}}, "http://d:4", ""},
      {{{"no_proxy", "a.example"}, {"NO_PROXY", "b.example"}}, "", "a.example"},
      {{{"no_proxy", ""}, {"NO_PROXY", "*"}}, "", "*"},
  };
  for (const auto& c : cases) {
    const ProxyEnvironment read = ProxyEnvironmentFrom([&c](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(read.proxy, c.proxy) << c.proxy;
    EXPECT_EQ(read.bypass, c.bypass) << c.bypass;
  }
}

TEST(ProxySetting, TakesNoneAnAddressOrNothingAndNeverAPassword) {
  for (const char* good :
       {"", "none", "http://proxy.biuro:3128", "http://10.0.0.1:8080", "http://[::1]:3128/"})
    EXPECT_EQ(ProxyFromSetting(good), good);
  for (const char* wrong : {"proxy:3128", "https://proxy:3128", "http://proxy", "http://:3128",
                            "http://proxy:x", "brak", "http://proxy:3128/path", "socks5://proxy:1080"})
    EXPECT_THROW(ProxyFromSetting(wrong), FilingError) << wrong;
  try {
    ProxyFromSetting("http://jan:tajne@proxy:3128");
    ADD_FAILURE() << "a password in the proxy's address";
  } catch (const FilingError& e) {
    const std::string message = Cp1250ToUtf8(e.what());
    EXPECT_EQ(message.find("tajne"), std::string::npos) << message;
    EXPECT_NE(message.find("https_proxy"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace vat7
