#pragma once
// The one network exchange of the filing: a SOAP request POSTed over HTTPS to the tax
// authority's gateway and its answer read back, by libcurl. TLS is never optional and
// never weakened: https only, no redirects, TLS 1.2 or newer, the server's certificate
// verified against the system's roots (and an extra CA only when the user names its
// file), the host name (or IP address) checked against the certificate's subjectAltName
// alone. Connections to the gateway stay open between requests, one for each request
// running at once (one TLS handshake for a run of requests). A proxy, when one is used,
// only carries the TLS tunnel: it sees the gateway's host name, never the document.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "filing/errors.h"

namespace vat7 {

// The production address of the gateway, from its WSDL.
inline constexpr std::string_view kProductionGateway =
    "https://bramka.e-deklaracje.mf.gov.pl/uslugi/dokumenty";
// The environment variable that names the test gateway's address (the gateway's interface
// description names none: it is a setting).
inline constexpr const char* kTestGatewayVariable = "VAT7_TEST_GATEWAY";

// The proxy setting that uses none at all; "" is the system's (ProxyFromSetting).
inline constexpr std::string_view kNoProxy = "none";

// The proxy the environment names, as the programs read it when a filing starts (cli/
// and app/ read it; nothing of the filing reads the environment itself).
struct ProxyEnvironment {
  std::string proxy;   // the first set of https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY; "" none
  std::string bypass;  // no_proxy, else NO_PROXY: the hosts reached without a proxy
};

// The environment's proxy as variable (std::getenv in a program) gives its variables: of
// each group the first that is set and not empty, as libcurl takes them.
ProxyEnvironment ProxyEnvironmentFrom(const std::function<const char*(const char* name)>& variable);

struct Gateway {
  std::string url;                // "https://host[:port]/path"
  std::filesystem::path extraCa;  // a PEM file of CA certificates trusted besides the system's; empty: none
  // Connecting: the name resolved, the TCP connection (to the proxy and through it) and the
  // TLS handshake.
  std::chrono::milliseconds connectTimeout{15000};
  // The whole request, connecting included, however slowly the server sends its answer.
  std::chrono::milliseconds requestTimeout{120000};
  // "" the system's proxy (environmentProxy: the environment's, unless its bypass list
  // names the gateway's host; on Windows, when the environment names none, the current
  // user's proxy settings), "none" no proxy, or "http://host:port". The system's address
  // may carry user:password (from the environment, never stored).
  std::string proxy;
  // What the environment named when the caller made this value (ProxyEnvironmentFrom).
  ProxyEnvironment environmentProxy;
  // Asked before the request and ten times a second while it runs (on the request's
  // thread; it must be safe to call there): once it says true, the request under way is
  // abandoned, and every request after it fails at once, as a cut connection does
  // (NetworkError kCancelled). Empty: never.
  std::function<bool()> cancel;
};

// "production" -> kProductionGateway; "test" -> testAddress, the caller's reading of
// kTestGatewayVariable (a FilingError naming the variable when it is empty or not https);
// an address starting "https://" -> that address. Anything else, "http://" among it, is a
// FilingError.
Gateway GatewayFromSetting(std::string_view setting, std::string_view testAddress);

// The proxy setting of a user's explicit choice (a command's --proxy, a dialog's field):
// "" (the system's), "none", or "http://host:port" as given. A FilingError for anything
// else, and for an address that holds a user name or password: those belong in the
// environment (https_proxy), never on a command line or in the settings.
std::string ProxyFromSetting(std::string_view setting);

// A failure of the exchange itself (no answer of the gateway came back). The message is
// Polish, code page 1250, and names what failed.
class NetworkError : public FilingError {
 public:
  enum class Kind {
    kNameNotResolved,  // the gateway's host name was not found
    kRefused,          // nothing listens there
    kUntrusted,        // the server's certificate was not trusted (the message says why)
    kTimeout,          // connecting, or the whole request, took longer than allowed
    kCut,              // the connection ended before the whole answer came
    kHttp,             // an HTTP answer that carries no SOAP message, or a malformed one
    kProxy,            // the proxy could not be reached, refused, or asked for credentials
    kCancelled,        // the caller abandoned the request (Gateway::cancel)
    kOther,
  };
  NetworkError(Kind errorKind, bool reached, const std::string& cp1250Message)
      : FilingError(cp1250Message), kind(errorKind), mayHaveReached(reached) {}

  Kind kind;
  // True once any byte of the request may have been written: the gateway may have
  // received and registered the document, so it must be sent again byte for byte (never
  // re-signed).
  bool mayHaveReached;
};

// POSTs body (UTF-8 SOAP 1.1 envelope) with the SOAPAction header and returns the body
// of the answer: of a "200 OK", and of a "500" that carries a SOAP fault (a text/xml
// body). Throws NetworkError for every failure, FilingError for an address that is no
// https URL, a proxy setting that is none, or an extra CA file without certificates. body
// is read where it lies (never copied into a string of this program); the buffers libcurl
// copied it into are wiped when libcurl frees them.
std::string PostSoap(const Gateway& gateway, std::string_view soapAction, std::string_view body);

// The TCP connections (each with its TLS handshake) PostSoap has opened in this process so
// far; a run of requests one after another opens one while the server keeps it open.
std::uint64_t NewConnections();

// The parts of an https URL; port 443 when none is given. Throws FilingError.
struct HttpsAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
  std::string port;
  std::string path;  // "/" at least
};
HttpsAddress ParseHttpsUrl(std::string_view url);

}  // namespace vat7
