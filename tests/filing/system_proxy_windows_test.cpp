// The current user's proxy settings of Windows, as the filing's network uses them when
// neither the environment nor the user names a proxy. The test writes the Internet
// settings' connection value of the current user (as the system's proxy dialog does),
// points it at a listener of its own that refuses every tunnel, and restores the value it
// found. Run on Windows and under wine, whose WinHTTP reads the same value.

#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/cp1250.h"
#include "filing/https.h"
#include "post_failure.h"

namespace vat7 {
namespace {

constexpr const wchar_t* kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* kValue = L"DefaultConnectionSettings";

// The binary connection settings: a header (the format's mark 0x46, a counter, flags: 1
// direct, 2 a named proxy), then the proxy list and the bypass list, each its length
// before its bytes, then an empty automatic configuration address.
std::vector<BYTE> ConnectionSettings(const std::string& proxy, const std::string& bypass) {
  std::vector<BYTE> blob;
  const auto word = [&](DWORD value) {
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(value >> (8 * i)));
  };
  const auto text = [&](const std::string& value) {
    word(static_cast<DWORD>(value.size()));
    blob.insert(blob.end(), value.begin(), value.end());
  };
  word(0x46);
  word(1);
  word(proxy.empty() ? 1 : 3);
  text(proxy);
  text(bypass);
  text("");
  for (int i = 0; i < 32; ++i) blob.push_back(0);
  return blob;
}

// The user's settings as they were, put back when the test ends.
class SavedSettings {
 public:
  SavedSettings() {
    RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    DWORD size = 0;
    if (RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size);
      RegQueryValueExW(key_, kValue, nullptr, nullptr, saved_->data(), &size);
    }
  }
  ~SavedSettings() {
    if (saved_)
      RegSetValueExW(key_, kValue, 0, REG_BINARY, saved_->data(), static_cast<DWORD>(saved_->size()));
    else
      RegDeleteValueW(key_, kValue);
    RegCloseKey(key_);
  }
  void Set(const std::vector<BYTE>& blob) {
    ASSERT_EQ(RegSetValueExW(key_, kValue, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
  }

 private:
  HKEY key_ = nullptr;
  std::optional<std::vector<BYTE>> saved_;
};

// A proxy on 127.0.0.1 that reads each request's head, keeps its first line, and refuses
// with 403.
class RefusingProxy {
 public:
  RefusingProxy() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    int size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RefusingProxy() {
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  int Port() const { return port_; }
  std::string FirstLine() {
    const std::lock_guard lock(mutex_);
    return firstLine_;
  }

 private:
  void Serve() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string head;
      char buffer[512];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      {
        const std::lock_guard lock(mutex_);
        firstLine_ = head.substr(0, head.find("\r\n"));
      }
      const std::string refusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      send(client, refusal.data(), static_cast<int>(refusal.size()), 0);
      closesocket(client);
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string firstLine_;
};

// A port on 127.0.0.1 where nothing listens: a direct connection is refused there.
int FreePort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(probe);
  WSACleanup();
  return ntohs(address.sin_port);
}

NetworkError FailureOf(const Gateway& gateway) { return test::PostFailure(gateway, "<x/>"); }

TEST(WindowsSystemProxy, TheUsersProxySettingCarriesTheTunnelUnlessItsBypassListNamesTheHost) {
  for (const char* variable :
       {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    _putenv_s(variable, "");
  SavedSettings settings;
  RefusingProxy proxy;
  const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
  Gateway gateway;
  gateway.connectTimeout = std::chrono::milliseconds(5000);
  gateway.requestTimeout = std::chrono::milliseconds(10000);

  struct Case {
    const char* what;
    std::string proxy;
    std::string bypass;
    bool throughProxy;
  };
  const Case cases[] = {
      {"a named proxy", proxyAddress, "", true},
      {"a proxy for https among others", "http=127.0.0.1:9;https=" + proxyAddress, "", true},
      {"the gateway on the bypass list", proxyAddress, "*.invalid;<local>", false},
      {"a direct connection", "", "", false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings.Set(ConnectionSettings(c.proxy, c.bypass));
    // A fresh gateway address for each case: the settings' answer is kept per address.
    gateway.url =
        "https://gateway.invalid:" + std::to_string(FreePort()) + "/uslugi/" + std::to_string(++index);
    const NetworkError error = FailureOf(gateway);
    const std::string message = Cp1250ToUtf8(error.what());
    if (c.throughProxy) {
      EXPECT_EQ(error.kind, NetworkError::Kind::kProxy) << message;
      EXPECT_NE(message.find(proxyAddress), std::string::npos) << message;
      EXPECT_EQ(proxy.FirstLine().rfind("CONNECT gateway.invalid:", 0), 0u) << proxy.FirstLine();
      EXPECT_FALSE(error.mayHaveReached);
    } else {
      EXPECT_NE(error.kind, NetworkError::Kind::kProxy) << message;
      EXPECT_EQ(message.find(proxyAddress), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace vat7
