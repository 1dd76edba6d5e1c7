/*
 * Opens signers from PKCS#12 files and from PKCS#11 tokens, has them sign one fixed text and
 * compares certificate and signature with what the shared test PKI gives directly. The token tests
 * draw on one set of SoftHSM2 tokens, which is filled at the first use and then kept for the rest
 * of the run. Failures are checked by the kind of the SigningError, and the PIN or password tried
 * must not turn up in its message. The last two tests cover use from several threads and two
 * signers open on one module.
 */
#include "filing/signer.h"

#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include <thread>
#include <vector>

#include "common/cp1250.h"
#include "filing/errors.h"
#include "fixture.h"
#include "softhsm_token.h"
#include "test_pki.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;
using Kind = SigningError::Kind;
using test::SharedPki;

// Signer and reference both sign these bytes. RSA with PKCS#1 v1.5 padding has no random part, so
// equal keys give equal signatures and the tests can compare them directly.
constexpr std::string_view kData = "<ds:SignedInfo>the bytes that are signed</ds:SignedInfo>";

// The kind of the SigningError that call throws; kOther with a failure when none.
template <typename Call>
Kind KindThrown(Call call, std::string* message = nullptr) {
  // An exception of another type is not caught here: it leaves the helper and fails the test.
  try {
    call();
  } catch (const SigningError& error) {
    if (message != nullptr) *message = error.what();
    return error.kind;
  }
  // The recorded failure is what counts. Without it, a case that expects kOther would pass
  // although nothing was thrown.
  ADD_FAILURE() << "no SigningError";
  return Kind::kOther;
}

TEST(OpenPkcs12, SignsWithTheFilesKeyAndGivesItsCertificate) {
  const auto& pki = SharedPki();
  const std::unique_ptr<Signer> signer = OpenPkcs12(pki.p12, Secret(pki.password));
  EXPECT_EQ(signer->CertificateDer(), test::DerOf(pki.signer.get()));
  EXPECT_EQ(signer->SignSha256(kData), test::ReferenceSignature(pki.signerKey.get(), kData));
}

// The file is written with an empty password and opened with a default Secret, which is empty too.
TEST(OpenPkcs12, AcceptsAFileWithoutPassword) {
  const auto& pki = SharedPki();
  test::TempDir dir;
  test::WritePkcs12(dir.path() / "open.p12", pki.signerKey.get(), pki.signer.get(), "");
  EXPECT_EQ(OpenPkcs12(dir.path() / "open.p12", Secret())->CertificateDer(), test::DerOf(pki.signer.get()));
}

TEST(OpenPkcs12, NamesEachFailureByItsKind) {
  const auto& pki = SharedPki();
  test::TempDir dir;
  test::WriteBytes(dir.path() / "garbage.p12", "not a PKCS#12 file at all");
  // A file with the certificate only.
  PKCS12* certOnly =
      PKCS12_create(pki.password.c_str(), "cert", nullptr, pki.signer.get(), nullptr, 0, 0, 0, 0, 0);
  // Stops the test here on null, since the lines below write and free the structure.
  ASSERT_NE(certOnly, nullptr);
  FILE* out = std::fopen((dir.path() / "cert-only.p12").string().c_str(), "wb");
  i2d_PKCS12_fp(out, certOnly);
  // Closing flushes the file, so this has to come before the loop below opens it.
  std::fclose(out);
  PKCS12_free(certOnly);

  // Both wrong and empty passwords for a protected file count as kWrongSecret. A missing file and
  // a file without a key share kNotFound, while a file that cannot be read as PKCS#12 is kOther.
  const struct {
    const char* what;
    fs::path file;
    std::string password;
    Kind kind;
  } cases[] = {
      {"wrong password", pki.p12, "h4sło złe", Kind::kWrongSecret},
      {"empty password for a protected file", pki.p12, "", Kind::kWrongSecret},
      {"expired certificate", pki.expiredP12, pki.password, Kind::kExpired},
      {"no key in the file", dir.path() / "cert-only.p12", pki.password, Kind::kNotFound},
      {"no such file", dir.path() / "absent.p12", pki.password, Kind::kNotFound},
      {"not PKCS#12", dir.path() / "garbage.p12", pki.password, Kind::kOther},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(KindThrown([&] { OpenPkcs12(c.file, Secret(c.password)); }, &message), c.kind) << c.what;
    // An empty string is found at position 0 of any message, so the checks below would fail for
    // it.
    if (c.password.empty()) continue;
    EXPECT_EQ(message.find(c.password), std::string::npos) << c.what;
    EXPECT_EQ(message.find(Cp(c.password)), std::string::npos) << c.what;
  }
}

// Three tokens in the one store: one empty, one with an expired certificate and its key,
// one with the signer's key and certificate (and the CA's certificate without a key).
struct Tokens {
  // Slot numbers as AddToken returned them, passed on to OpenPkcs11 to choose a token.
  unsigned long empty, expired, signer;
};

const Tokens& SharedTokens() {
  // A local static is filled once, by whichever test asks first. The tests therefore run in any
  // order or alone, and must leave the tokens as they found them.
  static const Tokens tokens = [] {
    const auto& pki = SharedPki();
    auto& hsm = test::SoftHsm::Shared();
    Tokens t{};
    t.empty = hsm.AddToken("vat7-empty", test::kTokenPin);
    t.expired = hsm.AddToken("vat7-expired", test::kTokenPin);
    // Key and certificate get the same id, here "a1", which marks them as a pair on the token.
    hsm.AddKey("vat7-expired", test::kTokenPin, pki.expiredKey.get(), "a1");
    hsm.AddCertificate("vat7-expired", test::kTokenPin, pki.expired.get(), "a1");
    t.signer = hsm.AddToken("vat7-signer", test::kTokenPin);
    // This certificate has no key under its id "02". The signer must give the certificate that
    // belongs to the key, "01", and not just one that it meets on the token.
    hsm.AddCertificate("vat7-signer", test::kTokenPin, pki.ca.get(), "02");
    hsm.AddKey("vat7-signer", test::kTokenPin, pki.signerKey.get(), "01");
    hsm.AddCertificate("vat7-signer", test::kTokenPin, pki.signer.get(), "01");
    return t;
  }();
  return tokens;
}

TEST(OpenPkcs11, SignsWithTheKeyOfTheSlotGiven) {
  const Tokens& tokens = SharedTokens();
  // SoftHSM2 numbers its slots at random: the numbers are nothing like 0, 1, 2.
  EXPECT_GT(std::max({tokens.empty, tokens.expired, tokens.signer}), 65535ul);
  const std::unique_ptr<Signer> signer =
      OpenPkcs11(test::kSoftHsmModule, tokens.signer, Secret(test::kTokenPin));
  EXPECT_EQ(signer->CertificateDer(), test::DerOf(SharedPki().signer.get()));
  EXPECT_EQ(signer->SignSha256(kData), test::ReferenceSignature(SharedPki().signerKey.get(), kData));
}

TEST(OpenPkcs11, WithoutASlotFindsTheTokenWithAValidKeyAndCertificate) {
  // Called for its effect alone: the tokens must exist before the search, even when this test runs
  // first. They share one PIN, so only their contents tell them apart.
  SharedTokens();
  const std::unique_ptr<Signer> signer =
      OpenPkcs11(test::kSoftHsmModule, std::nullopt, Secret(test::kTokenPin));
  EXPECT_EQ(signer->CertificateDer(), test::DerOf(SharedPki().signer.get()));
}

// The module refuses CKM_SHA256_RSA_PKCS, so the signer has to hash the data itself and hand over
// the digest in its DigestInfo wrapping: 19 bytes of prefix and 32 of SHA-256, 51 in all. The
// result must equal the signature made in one step.
TEST(OpenPkcs11, SignsThroughRawRsaWhenTheTokenHasNoSha256Mechanism) {
  const Tokens& tokens = SharedTokens();
  const std::unique_ptr<Signer> signer =
      OpenPkcs11(VAT7_RAW_RSA_MODULE, tokens.signer, Secret(test::kTokenPin));
  EXPECT_EQ(signer->SignSha256(kData), test::ReferenceSignature(SharedPki().signerKey.get(), kData));
}

TEST(OpenPkcs11, NamesEachFailureByItsKind) {
  const Tokens& tokens = SharedTokens();
  // Without a slot, a refused PIN must still be reported as kWrongSecret rather than as no token
  // found. The slot 4242424242 fits an unsigned long of 32 bits too. The PIN "000000" is answered
  // by the wrapping module before SoftHSM2 sees it, and libxml2 is a library without
  // C_GetFunctionList.
  const struct {
    const char* what;
    std::string module;
    std::optional<unsigned long> slot;
    std::string pin;
    Kind kind;
  } cases[] = {
      {"wrong PIN", test::kSoftHsmModule, tokens.signer, "999999", Kind::kWrongSecret},
      {"wrong PIN, no slot", test::kSoftHsmModule, std::nullopt, "999999", Kind::kWrongSecret},
      {"expired certificate", test::kSoftHsmModule, tokens.expired, test::kTokenPin, Kind::kExpired},
      {"empty token", test::kSoftHsmModule, tokens.empty, test::kTokenPin, Kind::kNotFound},
      {"no such slot", test::kSoftHsmModule, 4242424242ul, test::kTokenPin, Kind::kNotFound},
      {"locked PIN", VAT7_RAW_RSA_MODULE, tokens.signer, "000000", Kind::kLocked},
      {"no such module", "/nonexistent/pkcs11.so", std::nullopt, test::kTokenPin, Kind::kModule},
      {"a library that is no module", "libxml2.so.2", std::nullopt, test::kTokenPin, Kind::kModule},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(KindThrown([&] { OpenPkcs11(c.module, c.slot, Secret(c.pin)); }, &message), c.kind) << c.what;
    EXPECT_EQ(message.find(c.pin), std::string::npos) << c.what << ": " << message;
  }
}

TEST(OpenPkcs11, OneSignerServesSeveralThreadsOneCallAtATime) {
  const Tokens& tokens = SharedTokens();
  const std::unique_ptr<Signer> signer =
      OpenPkcs11(test::kSoftHsmModule, tokens.signer, Secret(test::kTokenPin));
  const std::string expected = test::ReferenceSignature(SharedPki().signerKey.get(), kData);
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  // Each thread counts its matches in its own element of good, so the counters need no lock.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) good[t] += signer->SignSha256(kData) == expected ? 1 : 0;
    });
  // Joining comes before the counts are read and before the signer is destroyed. Four threads with
  // ten signatures each must give 10 four times.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(4, 10));
}

TEST(OpenPkcs11, TwoSignersOfOneModuleLiveSideBySide) {
  const Tokens& tokens = SharedTokens();
  std::unique_ptr<Signer> first = OpenPkcs11(test::kSoftHsmModule, tokens.signer, Secret(test::kTokenPin));
  std::unique_ptr<Signer> second = OpenPkcs11(test::kSoftHsmModule, std::nullopt, Secret(test::kTokenPin));
  // C_Finalize ends a module for the whole process, so closing the first signer must not run it
  // while the second still has its session.
  first.reset();
  // The module stays initialised for the one still open.
  EXPECT_EQ(second->SignSha256(kData), test::ReferenceSignature(SharedPki().signerKey.get(), kData));
}

}  // namespace
}  // namespace vat7
