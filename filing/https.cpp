#include "filing/https.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/cp1250.h"
#include "common/files.h"
#include "detail/system_proxy.h"

#ifdef _WIN32
#include <malloc.h>  // _msize
#else
#include <malloc.h>  // malloc_usable_size

#include <csignal>
#endif

namespace vat7 {
namespace {

using Kind = NetworkError::Kind;
using std::chrono::milliseconds;

// The longest answer taken: the gateway's answers are a few kilobytes, a receipt some tens.
constexpr std::size_t kMaxAnswer = 64u << 20;
// How often a transfer under way looks at its cancel flag.
constexpr int kCancelLookMs = 100;

std::atomic<std::uint64_t> newConnections{0};

[[noreturn]] void Fail(Kind kind, bool reached, std::string_view utf8Message) {
  throw NetworkError(kind, reached, Utf8ToCp1250Lossy(utf8Message));
}

std::string Seconds(milliseconds ms) {
  const long long tenths = (ms.count() + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "," + std::to_string(tenths % 10);
  return text + " s";
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// ---------------------------------------------------------------------------------------
// libcurl's memory: every block it frees is wiped first. The request's body passes through
// its upload buffer (and the proxy's user:password through its strings); nothing of them
// stays in freed memory.

std::size_t BlockSize(void* block) {
#ifdef _WIN32
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

void WipingFree(void* block) {
  if (!block) return;
  OPENSSL_cleanse(block, BlockSize(block));
  std::free(block);
}

void* PlainMalloc(std::size_t size) { return std::malloc(size); }
void* PlainCalloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

// A block that grows is copied into a new one and the old one wiped (realloc would leave
// it behind as it was).
void* WipingRealloc(void* block, std::size_t size) {
  if (!block) return std::malloc(size);
  const std::size_t held = BlockSize(block);
  if (size <= held && size != 0) return block;
  void* grown = std::malloc(size == 0 ? 1 : size);
  if (!grown) return nullptr;
  std::memcpy(grown, block, std::min(held, size));
  WipingFree(block);
  return grown;
}

char* PlainStrdup(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

void PrepareCurl() {
  static std::once_flag once;
  static CURLcode started = CURLE_OK;
  std::call_once(once, [] {
#ifndef _WIN32
    // A peer that closed the connection must end in a named error, never the program by
    // SIGPIPE. Only a default disposition is changed; a handler of the program stays.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
      std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
    // The Windows curl carries Schannel beside OpenSSL (its build offers SSPI, the proxy's
    // Negotiate and NTLM with the user's own credentials, only so); the program's TLS is
    // OpenSSL's, whatever CURL_SSL_BACKEND in the environment says.
    const CURLsslset chosen = curl_global_sslset(CURLSSLBACKEND_OPENSSL, nullptr, nullptr);
    if (chosen != CURLSSLSET_OK) {
      started = CURLE_SSL_ENGINE_INITFAILED;
      return;
    }
#endif
    started = curl_global_init_mem(CURL_GLOBAL_DEFAULT, PlainMalloc, WipingFree, WipingRealloc, PlainStrdup,
                                   PlainCalloc);
  });
  if (started != CURLE_OK)
    Fail(Kind::kOther, false,
         std::string("Nie można przygotować połączeń sieciowych: ") + curl_easy_strerror(started));
}

// ---------------------------------------------------------------------------------------
// Trust

// The certificates of a PEM file the user named (a test gateway's CA), read through the
// program's own file access so that any name works on every platform.
std::vector<std::shared_ptr<X509>> ReadCaFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::shared_ptr<X509>> certificates;
  if (in.good() || in.eof()) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
      X509_INFO* info = sk_X509_INFO_value(infos, i);
      if (info->x509 && X509_up_ref(info->x509) == 1) certificates.emplace_back(info->x509, X509_free);
    }
    if (infos) sk_X509_INFO_pop_free(infos, X509_INFO_free);
    BIO_free(bio);
  }
  ERR_clear_error();
  if (certificates.empty())
    throw FilingError(Utf8ToCp1250Lossy("Nie można wczytać certyfikatów urzędu certyfikacji z pliku " +
                                        Utf8FromPath(file) +
                                        " (brak pliku albo nie ma w nim certyfikatów PEM)"));
  return certificates;
}

#ifndef _WIN32
// The system's roots together with a gateway's extra CA, read into one store that every
// connection made with that trust shares, instead of libcurl reading the whole system
// bundle again for each new connection (some tenths of a second of processor each, more
// when an office's workers connect at once). A store serves one trust only (the extra CA
// file as it was: its name, time and size), so the certificates of one gateway's CA are
// never trusted by a connection made without them. A store is read anew after an hour, so
// that roots the system changed reach new connections. Null when the system's roots
// cannot be read here: libcurl then reads them itself and names what failed.
std::shared_ptr<X509_STORE> SharedTrust(CURL* easy, const std::string& trust,
                                        const std::vector<std::shared_ptr<X509>>& extraCa) {
  struct Kept {
    std::shared_ptr<X509_STORE> store;
    std::chrono::steady_clock::time_point read;
  };
  static std::mutex mutex;
  static auto* const kept = new std::map<std::string, Kept>;
  constexpr auto kFresh = std::chrono::hours(1);
  constexpr std::size_t kMostKept = 8;

  const std::lock_guard lock(mutex);
  const auto now = std::chrono::steady_clock::now();
  if (const auto found = kept->find(trust); found != kept->end() && now - found->second.read < kFresh)
    return found->second.store;

  // Where libcurl itself would read the roots from: its built-in bundle and folder.
  char* bundle = nullptr;
  char* folder = nullptr;
  curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle);
  curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder);
  if (!bundle && !folder) return nullptr;
  std::shared_ptr<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
  bool read = store != nullptr;
  if (read && bundle) read = X509_STORE_load_file(store.get(), bundle) == 1;
  if (read && folder) read = X509_STORE_load_path(store.get(), folder) == 1;
  for (const std::shared_ptr<X509>& certificate : extraCa)
    if (read) X509_STORE_add_cert(store.get(), certificate.get());  // one there already is refused harmlessly
  ERR_clear_error();
  if (!read) return nullptr;
  // The flags libcurl gives the store it fills: a trusted certificate ends the chain, an
  // intermediate one included.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  if (kept->size() >= kMostKept) kept->clear();
  (*kept)[trust] = Kept{store, now};
  return store;
}
#endif

// What libcurl's TLS context gets besides its own settings.
struct TlsSetup {
  std::string host;  // the gateway's name or IP address
  std::vector<std::shared_ptr<X509>> extraCa;
  X509_STORE* trust = nullptr;  // the shared store of roots and extra CA; null: libcurl's own
};

// Called by libcurl for each new connection's context, before the handshake: the context
// verifies with the shared store of the system's roots and the extra CA, or, where there
// is none, the extra CA's certificates join the roots libcurl loaded into the context's
// own store; the host is checked by OpenSSL against the subjectAltName only (libcurl's own
// check would fall back to the subject's CN for a certificate without subjectAltName). A
// mismatch fails the chain's verification, so the handshake ends untrusted.
CURLcode SetUpTls(CURL*, void* sslContext, void* data) {
  auto* context = static_cast<SSL_CTX*>(sslContext);
  const auto* setup = static_cast<const TlsSetup*>(data);
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  if (setup->trust) {
    SSL_CTX_set1_cert_store(context, setup->trust);
  } else {
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const std::shared_ptr<X509>& certificate : setup->extraCa)
      X509_STORE_add_cert(store, certificate.get());  // one there already is refused harmlessly
  }
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
  X509_VERIFY_PARAM_set_hostflags(param,
                                  X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  bool set = X509_VERIFY_PARAM_set1_ip_asc(param, setup->host.c_str()) == 1;
  if (!set) set = X509_VERIFY_PARAM_set1_host(param, setup->host.c_str(), setup->host.size()) == 1;
  ERR_clear_error();
  return set ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// ---------------------------------------------------------------------------------------
// Proxy

// An address without its user:password part, for the messages.
std::string ShownProxy(std::string_view address) {
  const std::size_t scheme = address.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t end = address.find('/', start);
  const std::string_view authority = address.substr(start, end == std::string_view::npos ? end : end - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address.substr(0, start)) + std::string(authority);
  return std::string(address.substr(0, start)) + std::string(authority.substr(at + 1));
}

// Whether the environment's no_proxy list names host as libcurl reads it: "*" for every
// host; otherwise names separated by commas (or blanks), each matching itself and the
// names under it (a leading dot changes nothing), and addresses matching themselves.
bool Bypassed(const std::string& host, const std::string& list) {
  const std::string name = Lower(host);
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find_first_of(", \t", at);
    if (end == std::string::npos) end = list.size();
    std::string entry = Lower(std::string_view(list).substr(at, end - at));
    at = end + 1;
    if (entry == "*") return true;
    while (entry.starts_with('.')) entry.erase(0, 1);
    if (entry.starts_with('[') && entry.ends_with(']')) entry = entry.substr(1, entry.size() - 2);
    if (entry.empty()) continue;
    if (name == entry) return true;
    if (name.size() > entry.size() && name.ends_with(entry) && name[name.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

// The proxy a request to host goes through ("" none) for the setting of Gateway::proxy
// and the environment's proxy.
std::string ProxyFor(const std::string& setting, const ProxyEnvironment& environment, const std::string& url,
                     const std::string& host) {
  if (setting == kNoProxy) return {};
  if (!setting.empty()) return setting;
  if (!environment.bypass.empty() && Bypassed(host, environment.bypass)) return {};
  std::string proxy = environment.proxy;
#ifdef _WIN32
  if (proxy.empty()) proxy = detail::WindowsProxyFor(url, host);
#else
  (void)url;
#endif
  return proxy;
}

// ---------------------------------------------------------------------------------------
// The transfer

// The request's body as libcurl reads it, and the answer as it comes.
struct Transfer {
  std::string_view body;
  std::size_t offset = 0;
  bool bodyRead = false;  // libcurl took some of the body to send
  std::string answer;
  bool tooLong = false;
};

std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const std::size_t n = std::min(size * count, transfer->body.size() - transfer->offset);
  std::memcpy(buffer, transfer->body.data() + transfer->offset, n);
  transfer->offset += n;
  if (n > 0) transfer->bodyRead = true;
  return n;
}

// libcurl sends the request again from its start when a kept connection turned out closed.
int SeekBody(void* data, curl_off_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(data);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > transfer->body.size())
    return CURL_SEEKFUNC_CANTSEEK;
  transfer->offset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::size_t WriteAnswer(char* bytes, std::size_t size, std::size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const std::size_t n = size * count;
  if (transfer->answer.size() + n > kMaxAnswer) {
    transfer->tooLong = true;
    return 0;
  }
  transfer->answer.append(bytes, n);
  return n;
}

// The trust a thread's connections were made with: the extra CA file as it was.
std::string TrustKey(const Gateway& gateway) {
  std::string key = Utf8FromPath(gateway.extraCa);
  if (!gateway.extraCa.empty()) {
    std::error_code ignored;
    key += '\n' +
           std::to_string(
               std::filesystem::last_write_time(gateway.extraCa, ignored).time_since_epoch().count()) +
           '\n' + std::to_string(std::filesystem::file_size(gateway.extraCa, ignored));
  }
  return key;
}

// A pair of handles: its connection (and TLS session) stays open in them from one request
// to the next.
class KeptHandles {
 public:
  ~KeptHandles() { Close(); }

  // The handles for requests with trust (the gateway's extra CA file as it is now: its
  // name, time and size); new ones (and new connections) when it changed. The extra CA
  // file is read with new handles only: while the trust is the same, its certificates are
  // those read then.
  void For(const Gateway& gateway, const std::string& trust) {
    if (easy_ && trust == trust_) {
      // A file that can no longer be opened fails the request as its first reading would.
      if (!gateway.extraCa.empty() && !std::ifstream(gateway.extraCa, std::ios::binary))
        ReadCaFile(gateway.extraCa);
      curl_easy_reset(easy_);  // keeps the open connection and the TLS session
      return;
    }
    // Read before the handles change: a file that cannot be read leaves them as they were.
    std::vector<std::shared_ptr<X509>> extraCa;
    if (!gateway.extraCa.empty()) extraCa = ReadCaFile(gateway.extraCa);
    Close();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) {
      Close();
      Fail(Kind::kOther, false, "Nie można przygotować połączenia z bramką (brak pamięci)");
    }
    trust_ = trust;
    extraCa_ = std::move(extraCa);
#ifndef _WIN32
    store_ = SharedTrust(easy_, trust_, extraCa_);
#endif
  }
  CURL* Easy() const { return easy_; }
  CURLM* Multi() const { return multi_; }
  // The extra CA's certificates of the handles' trust.
  const std::vector<std::shared_ptr<X509>>& ExtraCa() const { return extraCa_; }
  // The store the handles' connections verify with; null: the one libcurl fills.
  X509_STORE* Trust() const { return store_.get(); }

 private:
  void Close() {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    easy_ = nullptr;
    multi_ = nullptr;
    trust_.clear();
    extraCa_.clear();
    store_.reset();
  }

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  std::string trust_;
  std::vector<std::shared_ptr<X509>> extraCa_;
  std::shared_ptr<X509_STORE> store_;
};

// The handles not in use: a request takes one (the connection of an earlier request with
// it) and gives it back, so that each of the requests running at once (an office's
// workers) keeps a connection open. No thread-local object: a thread's exit never runs
// libcurl (the C runtime's thread-local destructors are not dependable on every platform,
// mingw-w64's with threads it did not start among them). The pool lives until the process
// ends, its handles with it.
class HandlePool {
 public:
  std::unique_ptr<KeptHandles> Take() {
    const std::lock_guard lock(mutex_);
    if (free_.empty()) return std::make_unique<KeptHandles>();
    std::unique_ptr<KeptHandles> handles = std::move(free_.back());
    free_.pop_back();
    return handles;
  }
  void Give(std::unique_ptr<KeptHandles> handles) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(handles));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<KeptHandles>> free_;
};

HandlePool& Pool() {
  static HandlePool* const pool = new HandlePool;
  return *pool;
}

// The handles of one request, given back to the pool when it ends, however it ends.
struct Lease {
  std::unique_ptr<KeptHandles> handles = Pool().Take();
  ~Lease() { Pool().Give(std::move(handles)); }
  Lease() = default;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
};

struct Outcome {
  CURLcode code = CURLE_OK;
  bool cancelled = false;
};

bool Cancelled(const Gateway& gateway) { return gateway.cancel && gateway.cancel(); }

// Runs the prepared transfer to its end, or until the caller cancels it.
Outcome Perform(const Gateway& gateway, KeptHandles& handles) {
  CURLM* multi = handles.Multi();
  CURL* easy = handles.Easy();
  Outcome outcome;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK)
    Fail(Kind::kOther, false, "Nie można rozpocząć połączenia z bramką");
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      outcome.code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      outcome.code = CURLE_GOT_NOTHING;
      while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) outcome.code = message->data.result;
      break;
    }
    if (Cancelled(gateway)) {
      outcome.cancelled = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kCancelLookMs, nullptr);
  }
  curl_multi_remove_handle(multi, easy);  // a transfer under way ends, its connection closed
  return outcome;
}

long InfoLong(CURL* easy, CURLINFO info) {
  long value = 0;
  curl_easy_getinfo(easy, info, &value);
  return value;
}

curl_off_t InfoOff(CURL* easy, CURLINFO info) {
  curl_off_t value = 0;
  curl_easy_getinfo(easy, info, &value);
  return value;
}

// What the failed transfer tells, put into words.
struct Failure {
  const Gateway& gateway;
  const Transfer& transfer;
  CURL* easy;
  std::string where;              // host:port of the gateway
  std::string proxy;              // the proxy's address as shown; empty: none used
  std::string details;            // libcurl's words
  bool proxyCredentials = false;  // the proxy's address gave a user and password

  bool Reached() const {
    // Any byte of the request may have left once libcurl began to send it (headers
    // first); unsure means it may have.
    return transfer.bodyRead || InfoOff(easy, CURLINFO_PRETRANSFER_TIME_T) > 0 ||
           InfoLong(easy, CURLINFO_REQUEST_SIZE) > 0 || InfoOff(easy, CURLINFO_SIZE_UPLOAD_T) > 0;
  }
  bool Connected() const {
    return InfoOff(easy, CURLINFO_APPCONNECT_TIME_T) > 0 || InfoOff(easy, CURLINFO_PRETRANSFER_TIME_T) > 0;
  }
  std::string Step() const {
    if (!Connected())
      return InfoOff(easy, CURLINFO_CONNECT_TIME_T) > 0 && proxy.empty()
                 ? "nawiązywanie połączenia szyfrowanego"
                 : "łączenie";
    if (transfer.offset < transfer.body.size()) return "wysyłanie";
    return "oczekiwanie na odpowiedź";
  }
  std::string Why() const { return details.empty() ? "" : " (" + details + ")"; }

  [[noreturn]] void Throw(const Outcome& outcome) const {
    const bool reached = Reached();
    if (outcome.cancelled)
      Fail(Kind::kCancelled, reached,
           "Połączenie z bramką " + where + " przerwane na życzenie użytkownika (" + Step() + ")");
    const CURLcode code = outcome.code;
    if (!proxy.empty()) ThrowIfProxy(code);
    switch (code) {
      case CURLE_COULDNT_RESOLVE_HOST:
        Fail(Kind::kNameNotResolved, false,
             "Nie znaleziono adresu bramki " + ParseHttpsUrl(gateway.url).host + " (nazwa nieznana w sieci)");
      case CURLE_COULDNT_CONNECT:
        if (InfoLong(easy, CURLINFO_OS_ERRNO) == kRefusedErrno)
          Fail(Kind::kRefused, false, "Bramka " + where + " odmówiła połączenia");
        Fail(Kind::kOther, false, "Nie można połączyć się z bramką " + where + Why());
      case CURLE_OPERATION_TIMEDOUT: {
        const milliseconds limit =
            Connected() ? gateway.requestTimeout : std::min(gateway.connectTimeout, gateway.requestTimeout);
        Fail(Kind::kTimeout, reached,
             "Bramka " + where + " nie odpowiedziała w ciągu " + Seconds(limit) + " (" + Step() + ")");
      }
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS: {
        const long verified = InfoLong(easy, CURLINFO_SSL_VERIFYRESULT);
        if (code != CURLE_SSL_CONNECT_ERROR || verified != X509_V_OK)
          Fail(Kind::kUntrusted, false,
               "Certyfikat serwera " + where + " nie jest zaufany: " +
                   (verified != X509_V_OK ? X509_verify_cert_error_string(verified) : details));
        Fail(Kind::kOther, false, "Nie udało się nawiązać połączenia szyfrowanego z " + where + Why());
      }
      case CURLE_WRITE_ERROR:
        if (transfer.tooLong) Fail(Kind::kHttp, true, "Odpowiedź bramki " + where + " jest za długa");
        break;
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_BAD_CONTENT_ENCODING:
      case CURLE_HTTP2:
      case CURLE_UNSUPPORTED_PROTOCOL:
        Fail(Kind::kHttp, reached,
             "Bramka " + where + " odpowiedziała nieprawidłowym komunikatem HTTP" + Why());
      case CURLE_RECV_ERROR:
        // A malformed chunked answer ends the transfer as a failed receive, without any
        // error of the system.
        if (InfoLong(easy, CURLINFO_OS_ERRNO) == 0 && Lower(details).find("chunk") != std::string::npos)
          Fail(Kind::kHttp, reached,
               "Bramka " + where + " odpowiedziała nieprawidłowym komunikatem HTTP" + Why());
        [[fallthrough]];
      case CURLE_SEND_ERROR:
      case CURLE_GOT_NOTHING:
      case CURLE_PARTIAL_FILE:
      case CURLE_SSL_SHUTDOWN_FAILED:
        Fail(Kind::kCut, reached, "Połączenie z bramką " + where + " zostało zerwane (" + Step() + ")");
      default:
        break;
    }
    Fail(Kind::kOther, reached,
         "Błąd połączenia z bramką " + where + ": " + (details.empty() ? curl_easy_strerror(code) : details));
  }

  // The proxy's own failures: its name unknown, nothing listening there or no answer in
  // time, or its refusal to open the tunnel.
  void ThrowIfProxy(CURLcode code) const {
    const long answered = InfoLong(easy, CURLINFO_HTTP_CONNECTCODE);
    if (answered == 407 && proxyCredentials)
      Fail(Kind::kProxy, false,
           "Serwer proxy " + proxy +
               " nie przyjął użytkownika i hasła podanych w zmiennej środowiskowej https_proxy (HTTP 407)");
    if (answered == 407)
      Fail(Kind::kProxy, false,
           "Serwer proxy " + proxy +
               " żąda uwierzytelnienia (HTTP 407): podaj użytkownika i hasło w adresie serwera proxy w "
               "zmiennej środowiskowej https_proxy");
    if (answered != 0 && answered / 100 != 2)
      Fail(Kind::kProxy, false,
           "Serwer proxy " + proxy +
               (answered / 100 == 5 ? " nie połączył się z bramką " : " odmówił połączenia z bramką ") +
               where + " (HTTP " + std::to_string(answered) + ")");
    if (code == CURLE_COULDNT_RESOLVE_PROXY)
      Fail(Kind::kProxy, false, "Nie znaleziono adresu serwera proxy " + proxy + " (nazwa nieznana w sieci)");
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_PROXY)
      Fail(Kind::kProxy, false, "Nie można połączyć się z serwerem proxy " + proxy + Why());
    if (code == CURLE_OPERATION_TIMEDOUT && InfoOff(easy, CURLINFO_CONNECT_TIME_T) == 0)
      Fail(Kind::kProxy, false,
           "Serwer proxy " + proxy + " nie odpowiedział w ciągu " +
               Seconds(std::min(gateway.connectTimeout, gateway.requestTimeout)));
  }

#ifdef _WIN32
  static constexpr long kRefusedErrno = 10061;  // WSAECONNREFUSED
#else
  static constexpr long kRefusedErrno = ECONNREFUSED;
#endif
};

void SetUp(CURL* easy, const Gateway& gateway, const std::string& proxy, curl_slist* headers,
           Transfer& transfer, TlsSetup& tls, char* errors) {
  const auto set = [easy](CURLoption option, auto value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
      Fail(Kind::kOther, false,
           "Biblioteka libcurl nie przyjęła ustawienia połączenia nr " +
               std::to_string(static_cast<int>(option)));
  };
  set(CURLOPT_URL, gateway.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, errors);
  // TLS
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  // Where the handles share a store of the roots and the extra CA (SharedTrust), libcurl
  // reads no roots of its own; otherwise it loads them for each new connection, and the
  // extra CA joins them in that connection's own store, never in one kept for the next.
  set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  if (tls.trust) {
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  set(CURLOPT_SSL_CTX_FUNCTION, SetUpTls);
  set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&tls));
  // Deadlines; a long-kept connection is tested by libcurl before it is used again.
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, gateway.connectTimeout.count())));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, gateway.requestTimeout.count())));
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  // The proxy: only the tunnel; its no_proxy list was read already (ProxyFor).
  set(CURLOPT_PROXY, proxy.c_str());
  set(CURLOPT_NOPROXY, "");
  if (!proxy.empty()) {
    set(CURLOPT_HTTPPROXYTUNNEL, 1L);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
#ifdef _WIN32
    // A proxy address without credentials: the logged-on user's, when the library can.
    if (ShownProxy(proxy) == proxy && (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSPI)) {
      set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
      set(CURLOPT_PROXYUSERPWD, ":");
    }
#endif
  }
  // The request
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
  set(CURLOPT_READFUNCTION, ReadBody);
  set(CURLOPT_READDATA, static_cast<void*>(&transfer));
  set(CURLOPT_SEEKFUNCTION, SeekBody);
  set(CURLOPT_SEEKDATA, static_cast<void*>(&transfer));
  set(CURLOPT_HTTPHEADER, headers);
  set(CURLOPT_USERAGENT, "vat7");
  set(CURLOPT_WRITEFUNCTION, WriteAnswer);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
}

class Headers {
 public:
  explicit Headers(std::string_view soapAction) {
    for (const std::string& line : {std::string("Content-Type: text/xml; charset=utf-8"),
                                    "SOAPAction: \"" + std::string(soapAction) + "\"", std::string("Expect:"),
                                    std::string("Accept:")}) {
      curl_slist* more = curl_slist_append(list_, line.c_str());
      if (!more) Fail(Kind::kOther, false, "Nie można przygotować żądania (brak pamięci)");
      list_ = more;
    }
  }
  ~Headers() { curl_slist_free_all(list_); }
  Headers(const Headers&) = delete;
  Headers& operator=(const Headers&) = delete;
  curl_slist* List() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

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

Gateway GatewayFromSetting(std::string_view setting, std::string_view testAddress) {
  Gateway gateway;
  if (setting == "production") {
    gateway.url = kProductionGateway;
  } else if (setting == "test") {
    if (testAddress.empty())
      throw FilingError(
          Utf8ToCp1250Lossy(std::string("Adres bramki testowej nie jest ustawiony: podaj go w zmiennej "
                                        "środowiskowej ") +
                            kTestGatewayVariable));
    if (!testAddress.starts_with("https://"))
      throw FilingError(
          Utf8ToCp1250Lossy(std::string("Zmienna ") + kTestGatewayVariable + " musi podawać adres https://"));
    gateway.url = testAddress;
  } else if (setting.starts_with("https://")) {
    gateway.url = setting;
  } else {
    throw FilingError(Utf8ToCp1250Lossy("Nieznana bramka: " + std::string(setting) +
                                        " (production, test albo adres https://)"));
  }
  ParseHttpsUrl(gateway.url);
  return gateway;
}

ProxyEnvironment ProxyEnvironmentFrom(const std::function<const char*(const char* name)>& variable) {
  const auto first = [&variable](std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (const char* value = variable(name); value && *value) return std::string(value);
    return std::string();
  };
  return {first({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}), first({"no_proxy", "NO_PROXY"})};
}

std::string ProxyFromSetting(std::string_view setting) {
  if (setting.empty() || setting == kNoProxy) return std::string(setting);
  constexpr std::string_view kScheme = "http://";
  std::string_view rest = setting.starts_with(kScheme) ? setting.substr(kScheme.size()) : std::string_view();
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos)
    // The address is not repeated: it holds the password.
    throw FilingError(Utf8ToCp1250Lossy(
        "Adres serwera proxy nie może zawierać użytkownika ani hasła: podaj taki adres w zmiennej "
        "środowiskowej https_proxy i wybierz serwer proxy systemowy"));
  const std::size_t colon = authority.rfind(':');
  const bool bracketed = authority.starts_with('[');
  const bool hasPort =
      colon != std::string_view::npos && colon > 0 && (!bracketed || authority[colon - 1] == ']');
  const std::string_view port = hasPort ? authority.substr(colon + 1) : std::string_view();
  const bool ok = !rest.empty() && hasPort && colon > 0 && !port.empty() &&
                  port.find_first_not_of("0123456789") == std::string_view::npos &&
                  (slash == std::string_view::npos || rest.substr(slash) == "/");
  if (!ok)
    throw FilingError(Utf8ToCp1250Lossy("Nieprawidłowy serwer proxy: " + std::string(setting) +
                                        " (adres http://host:port albo none)"));
  return std::string(setting);
}

std::uint64_t NewConnections() { return newConnections.load(); }

std::string PostSoap(const Gateway& gateway, std::string_view soapAction, std::string_view body) {
  const HttpsAddress address = ParseHttpsUrl(gateway.url);
  const std::string where = address.host + ":" + address.port;
  if (Cancelled(gateway))
    Fail(Kind::kCancelled, false, "Połączenie z bramką " + where + " przerwane na życzenie użytkownika");
  const std::string proxy =
      ProxyFor(ProxyFromSetting(gateway.proxy), gateway.environmentProxy, gateway.url, address.host);
  PrepareCurl();
  const Lease lease;
  KeptHandles& handles = *lease.handles;
  handles.For(gateway, TrustKey(gateway));
  TlsSetup tls{address.host, handles.ExtraCa(), handles.Trust()};

  Transfer transfer;
  transfer.body = body;
  const Headers headers(soapAction);
  char errors[CURL_ERROR_SIZE] = {};
  SetUp(handles.Easy(), gateway, proxy, headers.List(), transfer, tls, errors);
  const Outcome outcome = Perform(gateway, handles);
  newConnections += static_cast<std::uint64_t>(InfoLong(handles.Easy(), CURLINFO_NUM_CONNECTS));
  const std::string shownProxy = proxy.empty() ? "" : ShownProxy(proxy);
  const Failure failure{gateway, transfer, handles.Easy(), where, shownProxy, errors, shownProxy != proxy};
  if (outcome.cancelled || outcome.code != CURLE_OK) failure.Throw(outcome);

  const long status = InfoLong(handles.Easy(), CURLINFO_RESPONSE_CODE);
  if (status == 200) return std::move(transfer.answer);
  const char* type = nullptr;
  curl_easy_getinfo(handles.Easy(), CURLINFO_CONTENT_TYPE, &type);
  const bool soapFault = status == 500 && type && Lower(type).find("xml") != std::string::npos;
  if (soapFault && !transfer.answer.empty()) return std::move(transfer.answer);
  Fail(Kind::kHttp, true,
       "Bramka " + where + " odpowiedziała błędem HTTP " + std::to_string(status) +
           " zamiast komunikatu SOAP");
}

}  // namespace vat7
