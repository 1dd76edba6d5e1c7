#include "filing/https.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include "common/cp1250.h"
#include "common/files.h"

#ifdef _WIN32
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>
// after the socket headers, which must come before windows.h
#include <wincrypt.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace vat7 {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = NetworkError::Kind;

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
int LastSocketError() { return WSAGetLastError(); }
bool IsRefused(int code) { return code == WSAECONNREFUSED; }
bool IsInProgress(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }
void CloseSocket(Socket s) { closesocket(s); }
int PollSockets(pollfd* fds, unsigned long count, int ms) { return WSAPoll(fds, count, ms); }
void PrepareNetwork() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}
bool SetNonBlocking(Socket s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
int LastSocketError() { return errno; }
bool IsRefused(int code) { return code == ECONNREFUSED; }
bool IsInProgress(int code) { return code == EINPROGRESS || code == EINTR; }
void CloseSocket(Socket s) { close(s); }
int PollSockets(pollfd* fds, unsigned long count, int ms) { return poll(fds, count, ms); }
void PrepareNetwork() {
  // OpenSSL writes to the socket with send() without MSG_NOSIGNAL: a peer that closed the
  // connection would end the program with SIGPIPE instead of a named error. Only a
  // default disposition is changed; a handler of the program stays.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
      std::signal(SIGPIPE, SIG_IGN);
  });
}
bool SetNonBlocking(Socket s) {
  const int flags = fcntl(s, F_GETFL, 0);
  return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
#endif

[[noreturn]] void Fail(Kind kind, bool reached, std::string_view utf8Message) {
  throw NetworkError(kind, reached, Utf8ToCp1250Lossy(utf8Message));
}

std::string Seconds(std::chrono::milliseconds ms) {
  const long long tenths = (ms.count() + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "," + std::to_string(tenths % 10);
  return text + " s";
}

// The socket of one exchange; closed with it.
class Connection {
 public:
  Connection() = default;
  ~Connection() {
    if (socket_ != kNoSocket) CloseSocket(socket_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Socket socket_ = kNoSocket;
};

// Waits until the socket is ready for events or the time is over; false on timeout.
bool WaitFor(Socket s, short events, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{};
    fd.fd = s;
    fd.events = events;
    const int ready = PollSockets(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000000)));
    if (ready > 0) return true;
    if (ready < 0 && LastSocketError() != EINTR) return true;  // the next call names the error
  }
}

// One attempt to connect to one address: 0 when connected, else the socket error (-1
// for a timeout).
int ConnectOne(Connection& connection, const addrinfo* address, std::chrono::milliseconds limit) {
  const Socket s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
  if (s == kNoSocket) return LastSocketError();
  connection.socket_ = s;
  if (!SetNonBlocking(s)) return LastSocketError();
  if (::connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) return 0;
  const int started = LastSocketError();
  if (!IsInProgress(started)) return started;
  if (!WaitFor(s, POLLOUT, limit)) return -1;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return LastSocketError();
  return error;
}

std::string SocketErrorText(int code) {
#ifdef _WIN32
  return "błąd gniazda " + std::to_string(code);
#else
  return std::strerror(code);
#endif
}

void Connect(Connection& connection, const HttpsAddress& address, std::chrono::milliseconds limit) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string where = address.host + ":" + address.port;
  if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0 || !found)
    Fail(Kind::kNameNotResolved, false,
         "Nie znaleziono adresu bramki " + address.host + " (nazwa nieznana w sieci)");
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  int last = 0;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    Connection attempt;
    last = ConnectOne(attempt, a, limit);
    if (last == 0) {
      std::swap(connection.socket_, attempt.socket_);
      return;
    }
  }
  if (last == -1)
    Fail(Kind::kTimeout, false,
         "Bramka " + where + " nie odpowiedziała w ciągu " + Seconds(limit) + " (łączenie)");
  if (IsRefused(last)) Fail(Kind::kRefused, false, "Bramka " + where + " odmówiła połączenia");
  Fail(Kind::kOther, false, "Nie można połączyć się z bramką " + where + ": " + SocketErrorText(last));
}

std::string OpenSslErrors() {
  std::string text;
  for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

#ifdef _WIN32
// Windows keeps its trusted roots in the "ROOT" system store, not in files OpenSSL knows.
void AddWindowsRoots(X509_STORE* store) {
  HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
  if (!system) return;
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(system, nullptr); c;
       c = CertEnumCertificatesInStore(system, c)) {
    const unsigned char* der = c->pbCertEncoded;
    X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded));
    if (!certificate) continue;
    X509_STORE_add_cert(store, certificate);  // a duplicate is refused harmlessly
    X509_free(certificate);
  }
  CertCloseStore(system, 0);
}
#endif

// The certificates of a PEM file the user named (a test gateway's CA), read through the
// program's own file access so that any name works on every platform.
void AddCaFile(X509_STORE* store, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int added = 0;
  if (in.good() || in.eof()) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
      X509_INFO* info = sk_X509_INFO_value(infos, i);
      if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    if (infos) sk_X509_INFO_pop_free(infos, X509_INFO_free);
    BIO_free(bio);
  }
  ERR_clear_error();
  if (added == 0)
    throw FilingError(Utf8ToCp1250Lossy("Nie można wczytać certyfikatów urzędu certyfikacji z pliku " +
                                        Utf8FromPath(file) +
                                        " (brak pliku albo nie ma w nim certyfikatów PEM)"));
}

using ContextPtr = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
using SslPtr = std::unique_ptr<SSL, decltype(&SSL_free)>;

ContextPtr MakeContext(const Gateway& gateway) {
  ContextPtr context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) Fail(Kind::kOther, false, "Nie można przygotować połączenia TLS: " + OpenSslErrors());
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
#ifdef _WIN32
  AddWindowsRoots(SSL_CTX_get_cert_store(context.get()));
#else
  SSL_CTX_set_default_verify_paths(context.get());
#endif
  if (!gateway.extraCa.empty()) AddCaFile(SSL_CTX_get_cert_store(context.get()), gateway.extraCa);
  return context;
}

// What a context trusts besides the system's roots: the extra CA file as it is now.
struct Trust {
  std::filesystem::path::string_type file;
  std::filesystem::file_time_type changed{};
  std::uintmax_t size = 0;
  bool operator==(const Trust&) const = default;
};

Trust TrustOf(const Gateway& gateway) {
  Trust trust{gateway.extraCa.native()};
  if (!gateway.extraCa.empty()) {
    std::error_code ignored;
    trust.changed = std::filesystem::last_write_time(gateway.extraCa, ignored);
    trust.size = std::filesystem::file_size(gateway.extraCa, ignored);
  }
  return trust;
}

// Loading the system's roots parses the whole bundle (some 30 ms here), twice per
// declaration if every request made its own context: requests with the same trust share
// one, made again after a while so that a long-running window sees the system's roots
// change. A context is safe to use from several threads once it is set up.
std::shared_ptr<SSL_CTX> SharedContext(const Gateway& gateway) {
  static constexpr std::chrono::minutes kRenewAfter{10};
  static std::mutex mutex;
  static std::shared_ptr<SSL_CTX> context;
  static Trust trust;
  static std::chrono::steady_clock::time_point made;
  const Trust wanted = TrustOf(gateway);
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(mutex);
  if (!context || trust != wanted || now - made > kRenewAfter) {
    context = std::shared_ptr<SSL_CTX>(MakeContext(gateway).release(), SSL_CTX_free);
    trust = wanted;
    made = now;
  }
  return context;
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

SslPtr MakeSsl(SSL_CTX* context, Socket s, const HttpsAddress& address) {
  SslPtr ssl(SSL_new(context), SSL_free);
  if (!ssl || SSL_set_fd(ssl.get(), static_cast<int>(s)) != 1)
    Fail(Kind::kOther, false, "Nie można przygotować połączenia TLS: " + OpenSslErrors());
  if (IsIpAddress(address.host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), address.host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl.get(), address.host.c_str());
    SSL_set1_host(ssl.get(), address.host.c_str());
  }
  return ssl;
}

// What a step of TLS is: its words for the messages.
enum class Step { kHandshake, kWrite, kRead };

const char* StepName(Step step) {
  switch (step) {
    case Step::kHandshake:
      return "nawiązywanie połączenia szyfrowanego";
    case Step::kWrite:
      return "wysyłanie";
    case Step::kRead:
      return "oczekiwanie na odpowiedź";
  }
  return "";
}

struct Exchange {
  SSL* ssl;
  Socket socket;
  const Gateway& gateway;
  std::string where;
  bool reached = false;  // a byte of the request was written
};

[[noreturn]] void FailUntrusted(Exchange& x) {
  const long result = SSL_get_verify_result(x.ssl);
  std::string why = result != X509_V_OK ? X509_verify_cert_error_string(result) : OpenSslErrors();
  Fail(Kind::kUntrusted, false, "Certyfikat serwera " + x.where + " nie jest zaufany: " + why);
}

// Waits as OpenSSL asks after a call that returned r; throws on a failure. Returns false
// for the end of the stream (a read that found the connection closed).
bool WaitOrFail(Exchange& x, int r, Step step) {
  const int error = SSL_get_error(x.ssl, r);
  short events = 0;
  if (error == SSL_ERROR_WANT_READ) events = POLLIN;
  if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
  if (events != 0) {
    if (!WaitFor(x.socket, events, x.gateway.ioTimeout))
      Fail(Kind::kTimeout, x.reached,
           "Bramka " + x.where + " nie odpowiedziała w ciągu " + Seconds(x.gateway.ioTimeout) + " (" +
               StepName(step) + ")");
    return true;
  }
  if (error == SSL_ERROR_ZERO_RETURN && step == Step::kRead) return false;
  if (step == Step::kHandshake && SSL_get_verify_result(x.ssl) != X509_V_OK) FailUntrusted(x);
  if (error == SSL_ERROR_SSL && step == Step::kHandshake) {
    const unsigned long e = ERR_peek_error();
    if (ERR_GET_REASON(e) == SSL_R_CERTIFICATE_VERIFY_FAILED) FailUntrusted(x);
    Fail(Kind::kOther, false,
         "Nie udało się nawiązać połączenia szyfrowanego z " + x.where + ": " + OpenSslErrors());
  }
  ERR_clear_error();
  Fail(Kind::kCut, x.reached, "Połączenie z bramką " + x.where + " zostało zerwane (" + StepName(step) + ")");
}

void Handshake(Exchange& x) {
  for (;;) {
    ERR_clear_error();
    const int r = SSL_connect(x.ssl);
    if (r == 1) return;
    WaitOrFail(x, r, Step::kHandshake);
  }
}

void WriteAll(Exchange& x, std::string_view bytes) {
  while (!bytes.empty()) {
    ERR_clear_error();
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const int r = SSL_write(x.ssl, bytes.data(), chunk);
    if (r > 0) {
      x.reached = true;
      bytes.remove_prefix(static_cast<std::size_t>(r));
      continue;
    }
    WaitOrFail(x, r, Step::kWrite);
  }
}

constexpr std::size_t kMaxAnswer = 64u << 20;

// A parsed HTTP answer as far as it has come.
struct Answer {
  int status = 0;
  std::string contentType;
  std::size_t headerEnd = 0;  // the offset of the body; 0 while the head is incomplete
  bool chunked = false;
  long long contentLength = -1;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ParseHead(const std::string& data, Answer& answer) {
  const std::size_t end = data.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  answer.headerEnd = end + 4;
  const std::size_t lineEnd = data.find("\r\n");
  const std::string statusLine = data.substr(0, lineEnd);
  const std::size_t space = statusLine.find(' ');
  if (!statusLine.starts_with("HTTP/1.") || space == std::string::npos) return true;
  answer.status = std::atoi(statusLine.c_str() + space + 1);
  for (std::size_t at = lineEnd + 2; at < end;) {
    const std::size_t next = data.find("\r\n", at);
    const std::string line = data.substr(at, next - at);
    at = next + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    if (name == "content-length") answer.contentLength = std::atoll(value.c_str());
    if (name == "transfer-encoding" && Lower(value).find("chunked") != std::string::npos)
      answer.chunked = true;
    if (name == "content-type") answer.contentType = Lower(value);
  }
  return true;
}

// The body of a chunked answer when all its chunks came; nullopt while incomplete.
std::optional<std::string> Dechunk(std::string_view data) {
  std::string body;
  for (;;) {
    const std::size_t lineEnd = data.find("\r\n");
    if (lineEnd == std::string_view::npos) return std::nullopt;
    const unsigned long long size = std::strtoull(std::string(data.substr(0, lineEnd)).c_str(), nullptr, 16);
    data.remove_prefix(lineEnd + 2);
    if (size == 0) return body;
    if (size > kMaxAnswer || data.size() < size + 2) return std::nullopt;
    body.append(data.substr(0, size));
    data.remove_prefix(size + 2);
  }
}

// The body once the answer is complete; nullopt while more must come. closed: the
// server ended the stream cleanly.
std::optional<std::string> CompleteBody(const std::string& data, Answer& answer, bool closed) {
  if (answer.headerEnd == 0 && !ParseHead(data, answer)) return std::nullopt;
  const std::string_view body = std::string_view(data).substr(answer.headerEnd);
  if (answer.chunked) return Dechunk(body);
  if (answer.contentLength >= 0) {
    if (body.size() < static_cast<std::size_t>(answer.contentLength)) return std::nullopt;
    return std::string(body.substr(0, static_cast<std::size_t>(answer.contentLength)));
  }
  if (closed) return std::string(body);
  return std::nullopt;
}

std::string ReadAnswer(Exchange& x, Answer& answer) {
  std::string data;
  char buffer[16384];
  for (;;) {
    ERR_clear_error();
    const int r = SSL_read(x.ssl, buffer, sizeof buffer);
    if (r > 0) {
      data.append(buffer, static_cast<std::size_t>(r));
      if (data.size() > kMaxAnswer) Fail(Kind::kHttp, true, "Odpowiedź bramki " + x.where + " jest za długa");
      if (auto body = CompleteBody(data, answer, false)) return *body;
      continue;
    }
    bool open = true;
    try {
      open = WaitOrFail(x, r, Step::kRead);
    } catch (const NetworkError& e) {
      // A server that closes without TLS's closing message after a complete answer.
      if (e.kind != Kind::kCut) throw;
      if (auto body = CompleteBody(data, answer, false)) return *body;
      throw;
    }
    if (!open) {
      if (auto body = CompleteBody(data, answer, true)) return *body;
      Fail(Kind::kCut, true, "Połączenie z bramką " + x.where + " zostało zerwane przed końcem odpowiedzi");
    }
  }
}

std::string Request(const HttpsAddress& address, std::string_view soapAction, std::string_view body) {
  const bool ipv6 = address.host.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + address.host + "]" : address.host;
  if (address.port != "443") host += ":" + address.port;
  std::string request = "POST " + address.path + " HTTP/1.1\r\nHost: " + host +
                        "\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"" +
                        std::string(soapAction) + "\"\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\nUser-Agent: vat7\r\n\r\n";
  request += body;
  return request;
}

}  // namespace

HttpsAddress ParseHttpsUrl(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme))
    throw FilingError(
        Utf8ToCp1250Lossy("Adres bramki musi zaczynać się od https:// (" + std::string(url) + ")"));
  std::string_view rest = url.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  HttpsAddress address{"", "443", slash == std::string_view::npos ? "/" : std::string(rest.substr(slash))};
  std::string_view host = authority;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      host = {};
    else {
      host = authority.substr(1, close - 1);
      if (authority.size() > close + 1 && authority[close + 1] == ':')
        address.port = authority.substr(close + 2);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    address.port = authority.substr(colon + 1);
  }
  address.host = host;
  const bool digits =
      !address.port.empty() && address.port.find_first_not_of("0123456789") == std::string::npos;
  if (address.host.empty() || !digits || authority.find('@') != std::string_view::npos)
    throw FilingError(Utf8ToCp1250Lossy("Nieprawidłowy adres bramki: " + std::string(url)));
  return address;
}

Gateway GatewayFromSetting(std::string_view setting) {
  Gateway gateway;
  if (setting == "production") {
    gateway.url = kProductionGateway;
  } else if (setting == "test") {
    const char* value = std::getenv(kTestGatewayVariable);
    if (!value || !*value)
      throw FilingError(
          Utf8ToCp1250Lossy(std::string("Adres bramki testowej nie jest ustawiony: podaj go w zmiennej "
                                        "środowiskowej ") +
                            kTestGatewayVariable));
    if (!std::string_view(value).starts_with("https://"))
      throw FilingError(
          Utf8ToCp1250Lossy(std::string("Zmienna ") + kTestGatewayVariable + " musi podawać adres https://"));
    gateway.url = value;
  } else if (setting.starts_with("https://")) {
    gateway.url = setting;
  } else {
    throw FilingError(Utf8ToCp1250Lossy("Nieznana bramka: " + std::string(setting) +
                                        " (production, test albo adres https://)"));
  }
  ParseHttpsUrl(gateway.url);
  return gateway;
}

std::string PostSoap(const Gateway& gateway, std::string_view soapAction, std::string_view body) {
  const HttpsAddress address = ParseHttpsUrl(gateway.url);
  PrepareNetwork();
  const std::shared_ptr<SSL_CTX> context = SharedContext(gateway);
  Connection connection;
  Connect(connection, address, gateway.connectTimeout);
  SslPtr ssl = MakeSsl(context.get(), connection.socket_, address);
  Exchange x{ssl.get(), connection.socket_, gateway, address.host + ":" + address.port};
  Handshake(x);
  WriteAll(x, Request(address, soapAction, body));
  Answer answer;
  std::string answerBody = ReadAnswer(x, answer);
  if (answer.status == 200) return answerBody;
  const bool soapFault = answer.status == 500 && answer.contentType.find("xml") != std::string::npos;
  if (soapFault && !answerBody.empty()) return answerBody;
  Fail(Kind::kHttp, true,
       "Bramka " + x.where + " odpowiedziała błędem HTTP " + std::to_string(answer.status) +
           " zamiast komunikatu SOAP");
}

}  // namespace vat7
