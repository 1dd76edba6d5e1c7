#pragma once
// A local stand-in of the tax authority's filing gateway, for the tests of filing: the
// HTTPS server of gateway_standin/standin.py (Debian's python3 with python3-lxml, the
// xmlsec1, openssl and pkcs11-tool commands). It checks every request the way the gateway
// does, answers with the gateway's statuses and keeps one line per request in
// requests.jsonl (hashes and outcomes, never the document).
//
// The scenario is chosen by the address (Url("ok"), Url("s412"), ...):
//   ok         accepted (200 and the receipt) after the processing answers 301, 302
//   s401 s403 s412 s414 s422 (any s4NN)  a document that passes the checks is rejected at
//              requestUPO with that status, after the processing answers
//   resend101  the first send of a document gets 101 (no refId), then as ok
//   cut        the first send of a document is read, filed and the connection closed
//              without an answer; then as ok (the resend of the same bytes gets a refId of
//              its own, the duplicate text and the original's receipt)
//   cutupo     as ok, the first requestUPO of each refId cut without an answer
//   slow       as ok, every answer after 5 s
//   delayN     every answer N ms after its request came (the checks counted in them),
//              the receipt ready at the first requestUPO
//   mixed      the outcome chosen per document by the last digit of the taxpayer's NIP (or
//              PESEL when it has no NIP), so that one office's run meets every kind:
//              0 1 as s412; 2 never done (requestUPO answers 302, 303 in turn for ever);
//              3 as cut; 4 as resend101; 5-9 (and none) as ok. Its lines carry the outcome
//              chosen (StandinRequest::mixed: "s412", "endless", "cut", "resend101", "ok")
//   empty200 html fault norefid  the first send of a document registered and answered
//              with an empty 200, an HTML page, a SOAP Fault, or an answer without refId;
//              then as ok (the resend of the same bytes is a duplicate)
//   digits     as ok, every send answered with a status text of 200,000 digits
//   upofalse upootherref upobroken  as ok, the receipt not accepted, naming another
//              reference number, or its signature broken
//   trickle    the first send of a document registered, its valid answer's headers written
//              at once and its body one byte a second; then as ok (a duplicate)
//   endlessbody the first send of a document registered, answered 200 with a chunked body
//              that never ends (a chunk every 100 ms until the client goes); then as ok
//   trickleN endlessbodyN (N 1-9) the same for the first N sends of a document
//   chunks     as ok, every answer written as one-byte chunks, at least 80,000 of them
// A failed check gives its own status in every scenario: 401 (form schema, variant 17;
// authorization data schema), 403 (signature), 404 (expired certificate), 407 (certificate
// not of the test CA), 408 (not XML), 409 (wrong kind of document for the operation),
// 412 (authorization data differ from the declaration), 422 (not a natural person), and
// 100 at once for an envelope that fails the gateway's schema or a wrong SOAPAction.
// A byte-identical document sent again to the same scenario is a duplicate (section 4.4.2).
//
// Started in a fresh temporary state directory and killed in the destructor; when the
// environment variable VAT7_STANDIN_STATE names the state directory of a stand-in already
// running (the Windows tests under wine, started by scripts/test-windows), that one is
// used and left running.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"

namespace vat7::test {

// One line of requests.jsonl.
struct StandinRequest {
  std::string time;       // ISO 8601, UTC
  std::string scenario;   // "ok", "s412", ...
  std::string port;       // "trusted" or "untrusted"
  std::string operation;  // "sendDocument", "sendUnsignDocument", "requestUPO"; empty for a SOAP Fault
  std::string refId;      // given (sends) or asked for (requestUPO); empty when none
  int status =
      0;  // the status answered (a cut send: the one it would have had); 0: a SOAP Fault, a cut requestUPO
  std::string statusText;
  std::string sha256;               // of the decoded document (requestUPO: of the document of refId)
  std::string kind;                 // "signed" or "authorization" (the operation's kind); empty when unknown
  std::vector<std::string> errors;  // the failed checks (document values left out)
  bool answered = true;             // false: cut without an answer
  std::string duplicateOf;          // the original's refId when the document is a duplicate
  int finalStatus = 0;              // sends: the status requestUPO ends with
  std::string form;                 // sends: "vat7_17" (checked), "unchecked" or empty (not reached)
  std::string mixed;                // scenario mixed: the outcome chosen ("s412", "endless", "cut", ...)
};

struct StandinOptions {
  bool token = false;                  // also make the SoftHSM2 token (about a second more)
  std::string processing = "301,302";  // statuses requestUPO answers before the outcome
};

class GatewayStandin {
 public:
  // Starts the stand-in (or attaches to VAT7_STANDIN_STATE's); throws std::runtime_error
  // with the stand-in's own output when it does not come up. Attached, the options are
  // those the running stand-in was started with.
  explicit GatewayStandin(const StandinOptions& options = {});
  ~GatewayStandin();
  GatewayStandin(const GatewayStandin&) = delete;
  GatewayStandin& operator=(const GatewayStandin&) = delete;

  bool Shared() const { return shared_; }
  // https://127.0.0.1:PORT/<scenario>/uslugi/dokumenty; the untrusted port has a server
  // certificate of another CA (the client must refuse it).
  std::string Url(std::string_view scenario) const;
  std::string UntrustedUrl(std::string_view scenario) const;
  int Port() const { return port_; }
  int UntrustedPort() const { return untrustedPort_; }

  const std::filesystem::path& StateDir() const { return state_; }
  const std::filesystem::path& Ca() const { return ca_; }  // the test CA (the client's --ca)
  const std::filesystem::path& Pkcs12() const { return p12_; }
  const std::filesystem::path& ExpiredPkcs12() const { return expiredP12_; }  // same key, expired certificate
  const std::filesystem::path& SignerCertificate() const { return signerCert_; }  // PEM
  const std::string& Pkcs12Password() const { return p12Password_; }              // of both files
  // The token, empty unless made: the program that loads the module needs the
  // environment variable SOFTHSM2_CONF set to SoftHsm2Conf().
  const std::filesystem::path& SoftHsm2Conf() const { return softhsm2Conf_; }
  const std::filesystem::path& Pkcs11Module() const { return pkcs11Module_; }
  const std::string& Pin() const { return pin_; }
  const std::string& TokenLabel() const { return tokenLabel_; }

  // The requests since this fixture started or attached, in order.
  std::vector<StandinRequest> Requests() const;

 private:
  void Start(const StandinOptions& options);
  void Stop();
  void ReadReady();

  bool shared_ = false;
  std::unique_ptr<TempDir> temp_;
  long pid_ = 0;
  std::uintmax_t requestsFrom_ = 0;
  int port_ = 0;
  int untrustedPort_ = 0;
  std::filesystem::path state_, ca_, p12_, expiredP12_, signerCert_, softhsm2Conf_, pkcs11Module_;
  std::string p12Password_, pin_, tokenLabel_;
};

// A path of ready.json as the tests see it: under Windows (wine) "Z:" and the Linux path
// with backslashes, elsewhere unchanged.
std::filesystem::path StandinPath(const std::string& linuxPath);

}  // namespace vat7::test
