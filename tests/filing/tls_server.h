#pragma once
// A one-connection-at-a-time HTTPS server on 127.0.0.1 inside the test process, with a
// certificate made for the test (self-signed, for the IP address 127.0.0.1 in its
// subjectAltName, or a bad one with names in its subject only), that answers as the test
// says: an answer, a cut connection after the request, silence, or what a script writes.

#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace vat7::test {

class TlsServer {
 public:
  enum class Behaviour {
    kAnswer,       // reads the request, sends answer
    kCut,          // reads the request, closes without a byte
    kSilent,       // reads the request, answers nothing until the test ends
    kNoHandshake,  // accepts the connection, never speaks TLS
    kScript,       // reads the request, then the script writes (till the test ends, if it will)
    kKeepAlive,    // answers each request on the connection the same, until the client closes
  };
  // What the certificate names: the IP address 127.0.0.1 in its subjectAltName, or the
  // subject's CN only (no subjectAltName), "127.0.0.1" or "localhost".
  enum class Names { kAddress, kCnAddressOnly, kCnLocalhostOnly };
  // Writes the answer; stop: the test is ending.
  using Script = std::function<void(SSL* ssl, const std::atomic<bool>& stop)>;

  TlsServer(Behaviour behaviour, std::string answer = {}, Script script = {}, Names names = Names::kAddress)
      : behaviour_(behaviour), answer_(std::move(answer)), script_(std::move(script)) {
    MakeCertificate(names);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // A client that dies mid-answer (a fault injected into it) must not end the test
    // process: the server's write then fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TlsServer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    // A client that keeps its connection open must not hold the server's thread in a read.
    if (const int client = client_.load(); client >= 0) shutdown(client, SHUT_RDWR);
    close(listener_);
    thread_.join();
    SSL_CTX_free(context_);
    X509_free(certificate_);
    EVP_PKEY_free(key_);
  }

  int Port() const { return port_; }
  std::string Url(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_) + "/uslugi/dokumenty";
  }
  // The certificate as a PEM file (to be named as the extra CA).
  void WriteCertificate(const std::filesystem::path& file) const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate_);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::ofstream(file, std::ios::binary).write(data, size);
    BIO_free(bio);
  }
  // The request as it came (head and body), once the server read it; the last one.
  std::string Request() {
    std::lock_guard lock(mutex_);
    return request_;
  }
  int Connections() const { return connections_; }
  int Requests() const { return requests_; }

 private:
  void MakeCertificate(Names names) {
    key_ = EVP_EC_gen("P-256");
    certificate_ = X509_new();
    X509_set_version(certificate_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate_), 86400);
    X509_set_pubkey(certificate_, key_);
    X509_NAME* name = X509_get_subject_name(certificate_);
    const char* commonName = names == Names::kCnAddressOnly     ? "127.0.0.1"
                             : names == Names::kCnLocalhostOnly ? "localhost"
                                                                : "vat7 test";
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(certificate_, name);
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, certificate_, certificate_, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      if (nid == NID_subject_alt_name && names != Names::kAddress) continue;
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      X509_add_ext(certificate_, extension, -1);
      X509_EXTENSION_free(extension);
    }
    X509_sign(certificate_, key_, EVP_sha256());
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, certificate_);
    SSL_CTX_use_PrivateKey(context_, key_);
  }

  void Serve() {
    while (!stop_) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      ++connections_;
      client_ = client;
      if (stop_) shutdown(client, SHUT_RDWR);
      if (behaviour_ == Behaviour::kNoHandshake) {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(client);
        return;
      }
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, client);
      if (SSL_accept(ssl) == 1) {
        if (behaviour_ == Behaviour::kKeepAlive) {
          while (!stop_ && ReadRequest(ssl) &&
                 SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size())) > 0) {
          }
        } else {
          Answer(ssl);
        }
      }
      SSL_free(ssl);
      client_ = -1;
      close(client);
    }
  }

  // Reads one request whole; false when the connection ended first.
  bool ReadRequest(SSL* ssl) {
    std::string data;
    char buffer[4096];
    for (;;) {
      const std::size_t head = data.find("\r\n\r\n");
      if (head != std::string::npos) {
        const std::size_t at = data.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
        if (data.size() >= head + 4 + length) break;
      }
      const int r = SSL_read(ssl, buffer, sizeof buffer);
      if (r <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(r));
    }
    std::lock_guard lock(mutex_);
    request_ = data;
    ++requests_;
    return true;
  }

  void Answer(SSL* ssl) {
    if (!ReadRequest(ssl)) return;
    if (behaviour_ == Behaviour::kCut) return;
    if (behaviour_ == Behaviour::kScript) {
      script_(ssl, stop_);
      return;
    }
    if (behaviour_ == Behaviour::kSilent) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size()));
    SSL_shutdown(ssl);
  }

  Behaviour behaviour_;
  std::string answer_;
  Script script_;
  std::atomic<int> connections_{0};
  std::atomic<int> client_{-1};
  std::atomic<int> requests_{0};
  EVP_PKEY* key_ = nullptr;
  X509* certificate_ = nullptr;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};

}  // namespace vat7::test
