#pragma once
// SoftHSM2 tokens made by the test: a token store in a temporary folder (SOFTHSM2_CONF
// points at it for the whole test program), tokens initialised with softhsm2-util, keys
// imported with softhsm2-util and certificates written with OpenSC's pkcs11-tool.

#include <openssl/types.h>

#include <filesystem>
#include <string>

namespace vat7::test {

class SoftHsm {
 public:
  // The one store of the test program.
  static SoftHsm& Shared();
  ~SoftHsm();

  // A new token; returns the slot SoftHSM2 gave it.
  unsigned long AddToken(const std::string& label, const std::string& pin);
  // The key (with CKA_ID id, hex) and, when cert is given, its certificate with the same id.
  void AddKey(const std::string& label, const std::string& pin, EVP_PKEY* key, const std::string& idHex);
  void AddCertificate(const std::string& label, const std::string& pin, X509* cert, const std::string& idHex);

 private:
  SoftHsm();
  std::filesystem::path dir_;
};

// The PIN of the test tokens, and the module.
inline constexpr const char* kTokenPin = "246810";
inline constexpr const char* kSoftHsmModule = VAT7_SOFTHSM2_MODULE;

}  // namespace vat7::test
