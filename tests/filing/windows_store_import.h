#pragma once
// Windows tests: a PKCS#12 file imported into the current user's personal store ("My")
// with its key, as a user's double click on it does, and removed again (the certificate
// and its key container) when the test is done with it.

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <filesystem>
#include <string>

namespace vat7::test {

// The current user's store is one for every test process of a wine prefix, and ctest runs
// tests at once: a test holds it (a named mutex) from its import to the removal.
class StoreLock {
 public:
  StoreLock();
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  HANDLE mutex_;
};

class StoreImport {
 public:
  // The file's certificate with its key (a failed import is a test failure).
  StoreImport(const std::filesystem::path& p12, const std::string& password);
  // A DER certificate without a key.
  explicit StoreImport(const std::string& der);
  ~StoreImport();
  StoreImport(const StoreImport&) = delete;
  StoreImport& operator=(const StoreImport&) = delete;

  // The certificate taken out of the store, through a store opened anew.
  void RemoveCertificate();
  // The key container deleted (the certificate stays, naming it).
  void RemoveKey();

 private:
  StoreLock lock_;  // first: taken before the import, let go after the removal
  const CERT_CONTEXT* added_ = nullptr;
  std::string der_;
  std::wstring container_, provider_;
  DWORD providerType_ = 0;
};

// The SHA-1 thumbprint of a PEM certificate as OpenSSL computes it, 40 upper-case
// hexadecimal digits; empty when the file holds none.
std::string PemThumbprint(const std::filesystem::path& pem);

}  // namespace vat7::test
