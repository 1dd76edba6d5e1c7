/*
 * Drives the SoftHSM2 and OpenSC command-line tools to fill a disposable token store. The first
 * call of Shared builds the folder, writes the configuration and sets the environment variable,
 * which has to precede the tool runs. AddToken must come before AddKey and AddCertificate, which
 * find the token by its label; the same idHex ties a certificate to its key.
 */
#include "softhsm_token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "filing_checks.h"
#include "fixture.h"
#include "host_shell.h"
#include "test_pki.h"

namespace vat7::test {

namespace fs = std::filesystem;

namespace {

// Joins stderr to stdout so that a failing tool's own message ends up in the exception.
std::string Run(const std::string& command) {
  std::string out;
  const int status = RunHostShell(command + " 2>&1", out);
  if (status != 0)
    throw std::runtime_error("failed (" + std::to_string(status) + "): " + command + "\n" + out);
  return out;
}

}  // namespace

SoftHsm::SoftHsm() {
  std::random_device random;
  dir_ = fs::temp_directory_path() / ("vat7-softhsm-" + std::to_string(random()));
  fs::create_directories(dir_ / "tokens");
  WriteBytes(dir_ / "softhsm2.conf", "directories.tokendir = " + (dir_ / "tokens").string() +
                                         "\nobjectstore.backend = file\nlog.level = ERROR\n");
  // Read by the module at C_Initialize and by the tools this test starts.
  setenv("SOFTHSM2_CONF", (dir_ / "softhsm2.conf").c_str(), 1);
}

SoftHsm::~SoftHsm() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

SoftHsm& SoftHsm::Shared() {
  static SoftHsm store;
  return store;
}

unsigned long SoftHsm::AddToken(const std::string& label, const std::string& pin) {
  const std::string out = Run("softhsm2-util --init-token --free --label " + ShellQuoted(label) +
                              " --so-pin 13579 --pin " + ShellQuoted(pin));
  // The slot number is read from the tool's output: from "reassigned to slot 1234" stoul takes
  // 1234 and stops at the first non-digit.
  const std::string marker = "reassigned to slot ";
  const std::size_t at = out.find(marker);
  if (at == std::string::npos) throw std::runtime_error("no slot in: " + out);
  return std::stoul(out.substr(at + marker.size()));
}

void SoftHsm::AddKey(const std::string& label, const std::string& pin, EVP_PKEY* key,
                     const std::string& idHex) {
  // The tool imports from a file, so the key lies here unencrypted until the import is done; label
  // becomes part of the file name.
  const fs::path file = dir_ / (label + "-" + idHex + "-key.pem");
  WritePrivateKeyPkcs8(file, key);
  Run("softhsm2-util --import " + ShellQuoted(file.string()) + " --token " + ShellQuoted(label) +
      " --label " + ShellQuoted(label + "-key") + " --id " + idHex + " --pin " + ShellQuoted(pin));
  fs::remove(file);
}

void SoftHsm::AddCertificate(const std::string& label, const std::string& pin, X509* cert,
                             const std::string& idHex) {
  const fs::path file = dir_ / (label + "-" + idHex + "-cert.der");
  WriteCertificateDer(file, cert);
  Run(std::string("pkcs11-tool --module ") + kSoftHsmModule + " --token-label " + ShellQuoted(label) +
      " --login --pin " + ShellQuoted(pin) + " --write-object " + ShellQuoted(file.string()) +
      " --type cert --id " + idHex + " --label " + ShellQuoted(label + "-cert"));
}

}  // namespace vat7::test
