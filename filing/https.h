#pragma once
// The one network exchange of the filing: a SOAP request POSTed over HTTPS to the tax
// authority's gateway and its answer read back. Own code over OpenSSL, HTTP/1.1 with
// Connection: close. TLS is never optional and never weakened: TLS 1.2 or newer, the
// server's certificate verified against the system's roots (and an extra CA only when the
// user names its file), the host name (or IP address) checked.

#include <chrono>
#include <filesystem>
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

struct Gateway {
  std::string url;                // "https://host[:port]/path"
  std::filesystem::path extraCa;  // a PEM file of CA certificates trusted besides the system's; empty: none
  std::chrono::milliseconds connectTimeout{20000};
  std::chrono::milliseconds ioTimeout{60000};  // the longest wait for any one read or write
};

// "production" -> kProductionGateway; "test" -> the address in VAT7_TEST_GATEWAY (a
// FilingError naming the variable when it is unset or not https); an address starting
// "https://" -> that address. Anything else, "http://" among it, is a FilingError.
Gateway GatewayFromSetting(std::string_view setting);

// A failure of the exchange itself (no answer of the gateway came back). The message is
// Polish, code page 1250, and names what failed.
class NetworkError : public FilingError {
 public:
  enum class Kind {
    kNameNotResolved,  // the gateway's host name was not found
    kRefused,          // nothing listens there
    kUntrusted,        // the server's certificate was not trusted (the message says why)
    kTimeout,          // connecting, or one read or write, took longer than allowed
    kCut,              // the connection ended before the whole answer came
    kHttp,             // an HTTP answer that carries no SOAP message
    kOther,
  };
  NetworkError(Kind errorKind, bool reached, const std::string& cp1250Message)
      : FilingError(cp1250Message), kind(errorKind), mayHaveReached(reached) {}

  Kind kind;
  // True once any byte of the request was written: the gateway may have received and
  // registered the document, so it must be sent again byte for byte (never re-signed).
  bool mayHaveReached;
};

// POSTs body (UTF-8 SOAP 1.1 envelope) with the SOAPAction header and returns the body
// of the answer: of a "200 OK", and of a "500" that carries a SOAP fault (a text/xml
// body). Throws NetworkError for every failure, FilingError for an address that is no
// https URL.
std::string PostSoap(const Gateway& gateway, std::string_view soapAction, std::string_view body);

// The parts of an https URL; port 443 when none is given. Throws FilingError.
struct HttpsAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
  std::string port;
  std::string path;  // "/" at least
};
HttpsAddress ParseHttpsUrl(std::string_view url);

}  // namespace vat7
