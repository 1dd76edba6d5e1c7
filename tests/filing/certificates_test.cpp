// The certificates this machine can sign with: their description against what the openssl
// command reads, the choice by a thumbprint prefix, the default of a list, and SoftHSM2
// tokens registered with p11-kit through a module configuration of the test's own (a
// HOME of its own), one certificate on them expired.

#include "filing/certificates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "filing/errors.h"
#include "filing_checks.h"
#include "fixture.h"
#include "host_shell.h"
#include "softhsm_token.h"
#include "test_pki.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using Validity = CertificateInfo::Validity;

// The SHA-1 fingerprint as the openssl command prints it, without its colons.
std::string OpensslThumbprint(X509* cert, const fs::path& dir) {
  // Each call overwrites the same cert.pem, so one directory serves a whole table of certificates,
  // but two calls must not run at once on it.
  const fs::path pem = dir / "cert.pem";
  test::WriteCertificatePem(pem, cert);
  std::string out;
  // This is EXPECT because an ASSERT returns without a value and does not compile in a function
  // that returns a string. After a failed command the rest still runs, and the caller's comparison
  // fails as well.
  EXPECT_EQ(test::RunHostShell(
                "openssl x509 -noout -fingerprint -sha1 -in " + test::ShellQuoted(pem.string()), out),
            0);
  // The command prints a label, an equals sign, then pairs such as AB:CD. Without an equals sign
  // find gives npos, npos + 1 wraps to 0, and the whole text is kept instead of substr throwing.
  out = out.substr(out.find('=') + 1);
  std::erase(out, ':');
  std::erase(out, '\n');
  return out;
}

// Keeps the private key beside its certificate, because the token tests store both and later
// compute a reference signature with the key.
struct Made {
  test::KeyPtr key;
  test::CertificatePtr cert;
};

// Issues a certificate signed by the shared test CA. Each call makes a new RSA key, so thumbprints
// differ from run to run and tests have to compute them rather than write them down.
Made Issue(test::CertificateFields fields) {
  const test::TestPki& pki = test::SharedPki();
  // The certificate starts out null because MakeCertificate needs the finished key to build it.
  Made made{test::MakeRsaKey(), nullptr};
  made.cert = test::MakeCertificate(fields, made.key.get(), pki.ca.get(), pki.caKey.get());
  return made;
}

// Each row issues a real certificate, describes its DER bytes and compares every field with the
// row. Rows that leave the subject alone expect the organisation that CertificateFields supplies
// by default.
TEST(CertificateDescription, ThumbprintNamesValidityAndQualificationAreRead) {
  test::TempDir dir;
  test::CertificateFields qualified("Anna Kwalifikowana", "501");
  qualified.qualified = true;
  qualified.subject = {{"C", "PL"}, {"O", "Biuro Rachunkowe Żółw"}, {"CN", "Anna Kwalifikowana"}};
  test::CertificateFields noName("", "502");
  // With no CN the whole subject stands in as the name, last entry first: C=PL then O=Bez Nazwy is
  // expected as "O=Bez Nazwy,C=PL".
  noName.subject = {{"C", "PL"}, {"O", "Bez Nazwy"}};
  const struct {
    const char* name;
    test::CertificateFields fields;
    std::string subject, organisation;
    Validity validity;
    bool qualified;
  } cases[] = {
      {"valid", {"Jan Próbny", "503"}, "Jan Próbny", "Próba & <Test>", Validity::kValid, false},
      {"qualified", qualified, "Anna Kwalifikowana", "Biuro Rachunkowe Żółw", Validity::kValid, true},
      {"expired",
       {"Ewa Dawna", "504", hours(-24 * 400), hours(-24 * 30)},
       "Ewa Dawna",
       "Próba & <Test>",
       Validity::kExpired,
       false},
      {"not yet valid",
       {"Piotr Przyszły", "505", hours(24 * 3), hours(24 * 300)},
       "Piotr Przyszły",
       "Próba & <Test>",
       Validity::kNotYetValid,
       false},
      {"no CN", noName, "O=Bez Nazwy,C=PL", "Bez Nazwy", Validity::kValid, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Made made = Issue(c.fields);
    const std::optional<CertificateInfo> info = DescribeCertificate(test::DerOf(made.cert.get()));
    // The lines below dereference info, so an empty result has to end the test here.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->thumbprint, OpensslThumbprint(made.cert.get(), dir.path()));
    EXPECT_EQ(info->subjectName, c.subject);
    EXPECT_EQ(info->organisation, c.organisation);
    EXPECT_EQ(info->issuerName, "vat7 Test CA");
    EXPECT_EQ(info->validity, c.validity);
    EXPECT_EQ(info->qualified, c.qualified);
    EXPECT_FALSE(info->authority);
    // The dates are compared as text on the next line, which follows time only when every date has
    // the same width and starts with the year. Ten characters fit a form like 2016-12-31.
    EXPECT_EQ(info->validFrom.size(), 10u);
    EXPECT_LT(info->validFrom, info->validTo);
  }
  // The counterpart of the authority check in the loop: the issuing CA has to be recognised as an
  // authority, since the listing leaves such certificates out.
  const std::optional<CertificateInfo> ca = DescribeCertificate(test::DerOf(test::SharedPki().ca.get()));
  ASSERT_TRUE(ca);
  EXPECT_TRUE(ca->authority);
  // Bytes that do not parse give an empty optional, not an exception.
  EXPECT_FALSE(DescribeCertificate("not a certificate"));
}

// Builds a list entry without any certificate behind it: der stays unset, so it serves for
// choosing but not for opening. The place is derived from the label and tells the entries apart in
// the checks.
SigningCertificate Listed(std::string thumbprint, std::string label, Validity validity = Validity::kValid) {
  SigningCertificate c;
  c.info.thumbprint = std::move(thumbprint);
  c.info.subjectName = "Podpis " + label;
  c.info.validity = validity;
  c.place = "pkcs11:" + label;
  return c;
}

TEST(CertificateChoice, APrefixOfEightDigitsOrMoreNamesExactlyOne) {
  // Entries a and b share their first 39 digits and differ only in the last, 7 against 8. So 39
  // digits are still ambiguous and only all 40 pick b.
  const std::vector<SigningCertificate> list = {
      Listed("0123456789ABCDEF0123456789ABCDEF01234567", "a"),
      Listed("0123456789ABCDEF0123456789ABCDEF01234568", "b"),
      Listed("FEDCBA9876543210FEDCBA9876543210FEDCBA98", "c"),
  };
  const struct {
    // Case, colons and spaces do not count: "fe dc ba 98" is the eight digits FEDCBA98. The
    // 41-digit row begins with all 40 digits of entry a and is still refused, so extra digits are
    // not ignored.
    const char* prefix;
    const char* place;  // nullptr: refused
    // Left at {} in the rows that expect a choice, where the loop continues before reading it.
    SigningError::Kind kind;
  } cases[] = {
      {"FEDCBA98", "pkcs11:c", {}},
      {"fedcba98", "pkcs11:c", {}},
      {"FE:DC:BA:98:76", "pkcs11:c", {}},
      {"fe dc ba 98", "pkcs11:c", {}},
      {"0123456789ABCDEF0123456789ABCDEF01234568", "pkcs11:b", {}},
      {"FEDCBA9", nullptr, SigningError::Kind::kNotFound},  // 7 digits
      {"FEDCBA9G", nullptr, SigningError::Kind::kNotFound},
      {"", nullptr, SigningError::Kind::kNotFound},
      {"AAAAAAAA", nullptr, SigningError::Kind::kNotFound},
      {"0123456789ABCDEF0123456789ABCDEF012345678", nullptr, SigningError::Kind::kNotFound},  // 41 digits
      {"01234567", nullptr, SigningError::Kind::kSeveralCertificates},
      {"0123456789ABCDEF0123456789ABCDEF0123456", nullptr, SigningError::Kind::kSeveralCertificates},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    if (c.place != nullptr) {
      EXPECT_EQ(ChooseCertificate(list, c.prefix).place, c.place);
      continue;
    }
    try {
      ChooseCertificate(list, c.prefix);
      // Reached only when nothing was thrown; without it a wrongly accepted prefix would pass
      // unnoticed.
      ADD_FAILURE() << "chosen";
    } catch (const SigningError& e) {
      EXPECT_EQ(e.kind, c.kind) << e.what();
      if (c.kind == SigningError::Kind::kSeveralCertificates) {
        // Both are named, so that the user can tell them apart.
        EXPECT_NE(std::string(e.what()).find(list[0].info.thumbprint), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(list[1].info.thumbprint), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("pkcs11:b"), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_THROW(ChooseCertificate({}, "01234567"), SigningError);
}

TEST(CertificateChoice, TheDefaultIsNeverOneOutsideItsValidity) {
  const std::vector<SigningCertificate> list = {
      Listed("AA00000000000000000000000000000000000000", "expired", Validity::kExpired),
      Listed("BB00000000000000000000000000000000000000", "future", Validity::kNotYetValid),
      Listed("CC00000000000000000000000000000000000000", "first"),
      Listed("DD00000000000000000000000000000000000000", "second"),
  };
  const struct {
    const char* remembered;
    // An index into list, where 2 is the first entry within its validity and 3 the one after it. A
    // remembered thumbprint wins only if its entry is listed and valid; otherwise the choice falls
    // back to 2.
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"", 2},
      {"DD00000000000000000000000000000000000000", 3},
      {"AA00000000000000000000000000000000000000", 2},  // remembered, but expired since
      {"BB00000000000000000000000000000000000000", 2},
      {"EE00000000000000000000000000000000000000", 2},  // no longer there
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultCertificate(list, c.remembered), c.chosen) << c.remembered;
  // With nothing but an expired and a future certificate there is no default at all, even though
  // the first of them is the remembered one.
  EXPECT_EQ(DefaultCertificate({list[0], list[1]}, list[0].info.thumbprint), std::nullopt);
}

// Two tokens of the test's own SoftHSM2 store, its module registered with p11-kit by a
// user configuration under a HOME of the test's own (and named on the line). Token A: a certificate with its
// key, a qualified one with its key, a certificate whose key is elsewhere, a CA certificate. Token B: an
// expired certificate with its key.
class CertificateTokens : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The module files and HOME are set up before any
  // test asks p11-kit for its modules, because p11-kit locates the user configuration through the
  // environment.
  static void SetUpTestSuite() {
    home_ = new test::TempDir;
    const fs::path modules = home_->path() / ".config" / "pkcs11" / "modules";
    fs::create_directories(modules);
    test::WriteBytes(modules / "vat7-softhsm.module", std::string("module: ") + test::kSoftHsmModule + "\n");
    test::WriteBytes(modules / "vat7-raw-rsa.module", std::string("module: ") + VAT7_RAW_RSA_MODULE + "\n");
    setenv("HOME", home_->path().c_str(), 1);
    // If set, this variable would take the place of HOME/.config and p11-kit would miss the files
    // written above.
    unsetenv("XDG_CONFIG_HOME");

    const test::TestPki& pki = test::SharedPki();
    test::SoftHsm& store = test::SoftHsm::Shared();
    store.AddToken("vat7-lista-a", test::kTokenPin);
    store.AddToken("vat7-lista-b", test::kTokenPin);
    test::CertificateFields qualified("Anna Kwalifikowana", "601");
    qualified.qualified = true;
    // The tests address these by position: 0 is valid with a key, 1 is qualified with a key, 2 has
    // no key on any token, 3 is expired with a key. Keep the order when adding more.
    made_ = new std::vector<Made>;
    made_->push_back(Issue({"Jan Listowy", "602"}));
    made_->push_back(Issue(qualified));
    made_->push_back(Issue({"Bez Klucza", "603"}));
    made_->push_back(Issue({"Ewa Dawna", "604", hours(-24 * 400), hours(-24 * 30)}));
    // The id, here "01", ties a key to its certificate within one token. Token B uses "01" again
    // for another pair without a clash.
    store.AddKey("vat7-lista-a", test::kTokenPin, (*made_)[0].key.get(), "01");
    store.AddCertificate("vat7-lista-a", test::kTokenPin, (*made_)[0].cert.get(), "01");
    store.AddKey("vat7-lista-a", test::kTokenPin, (*made_)[1].key.get(), "02");
    store.AddCertificate("vat7-lista-a", test::kTokenPin, (*made_)[1].cert.get(), "02");
    store.AddCertificate("vat7-lista-a", test::kTokenPin, (*made_)[2].cert.get(), "03");
    // The CA goes in with its key, so a missing key cannot be the reason it is absent from the
    // listing; only its being an authority can.
    store.AddKey("vat7-lista-a", test::kTokenPin, pki.caKey.get(), "04");
    store.AddCertificate("vat7-lista-a", test::kTokenPin, pki.ca.get(), "04");
    store.AddKey("vat7-lista-b", test::kTokenPin, (*made_)[3].key.get(), "01");
    store.AddCertificate("vat7-lista-b", test::kTokenPin, (*made_)[3].cert.get(), "01");
  }
  static void TearDownTestSuite() {
    delete made_;
    delete home_;
  }
  static std::string Thumbprint(std::size_t i) {
    return DescribeCertificate(test::DerOf((*made_)[i].cert.get()))->thumbprint;
  }
  // Looks up by the full thumbprint and throws SigningError if the certificate is not listed. The
  // result is a reference, so the caller has to keep list alive while using it.
  static const SigningCertificate& Find(const CertificateList& list, std::size_t i) {
    return ChooseCertificate(list.certificates, Thumbprint(i));
  }

  // Static, since the suite's setup runs without a fixture object and all its tests share one set
  // of keys and tokens.
  static test::TempDir* home_;
  static std::vector<Made>* made_;
};
test::TempDir* CertificateTokens::home_ = nullptr;
std::vector<Made>* CertificateTokens::made_ = nullptr;

TEST_F(CertificateTokens, TheModulesOfTheUsersConfigurationAreRegistered) {
  // p11-kit reads no user configuration in a program run by root (the tokens of the other
  // tests are then those of the module the softhsm2 package registers, or of the line).
  if (geteuid() == 0) GTEST_SKIP() << "p11-kit skips the user configuration of root";
  std::vector<fs::path> registered;
  // Both sides are resolved to canonical paths, so a module reached through a symbolic link still
  // compares equal.
  for (const fs::path& m : RegisteredPkcs11Modules()) registered.push_back(fs::weakly_canonical(m));
  for (const char* module : {test::kSoftHsmModule, VAT7_RAW_RSA_MODULE})
    EXPECT_NE(std::find(registered.begin(), registered.end(), fs::weakly_canonical(module)), registered.end())
        << module;
}

TEST_F(CertificateTokens, EachCertificateWithItsKeyIsListedOnceExpiredMarked) {
  // Registered twice (both configurations name the store's tokens) and named on the line:
  // each certificate once all the same.
  const CertificateList list = ListCertificates({test::kSoftHsmModule});
  // The streamed front() is evaluated only when the check fails, that is, when problems has an
  // element.
  EXPECT_TRUE(list.problems.empty()) << list.problems.front();
  std::vector<std::string> seen;
  for (const SigningCertificate& c : list.certificates) seen.push_back(c.info.thumbprint + " " + c.place);
  // Certificate 2, without a key, and the CA are missing on purpose.
  std::vector<std::string> expected = {Thumbprint(0) + " pkcs11:vat7-lista-a",
                                       Thumbprint(1) + " pkcs11:vat7-lista-a",
                                       Thumbprint(3) + " pkcs11:vat7-lista-b"};
  // Thumbprints change with every run, so the listing order cannot be predicted. Sorted vectors,
  // unlike sets, still show a certificate listed twice.
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(Find(list, 1).info.qualified);
  EXPECT_FALSE(Find(list, 0).info.qualified);
  EXPECT_EQ(Find(list, 3).info.validity, Validity::kExpired);
  EXPECT_EQ(Find(list, 0).info.subjectName, "Jan Listowy");
  // The expired certificate is passed as the remembered one, so the default has to move to
  // another.
  const std::optional<std::size_t> chosen = DefaultCertificate(list.certificates, Thumbprint(3));
  ASSERT_TRUE(chosen);
  EXPECT_NE(list.certificates[*chosen].info.thumbprint, Thumbprint(3));
}

TEST_F(CertificateTokens, TheChosenCertificateSignsWithItsOwnKey) {
  const CertificateList list = ListCertificates({});
  const std::string data = "<deklaracja/>";
  for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(i);
    const std::unique_ptr<Signer> signer = OpenCertificate(Find(list, i), Secret(test::kTokenPin));
    EXPECT_EQ(signer->CertificateDer(), test::DerOf((*made_)[i].cert.get()));
    // Comparing bytes works because an RSA PKCS#1 v1.5 signature has no random part: the same key
    // and data give the same signature, and another key gives a different one.
    EXPECT_EQ(signer->SignSha256(data), test::ReferenceSignature((*made_)[i].key.get(), data));
  }
  // Each row has a single reason for refusal: a valid certificate with a wrong PIN, then the right
  // PIN with an expired certificate.
  const struct {
    std::size_t certificate;
    const char* pin;
    SigningError::Kind kind;
  } refusals[] = {{0, "999999", SigningError::Kind::kWrongSecret},
                  {3, test::kTokenPin, SigningError::Kind::kExpired}};
  for (const auto& r : refusals) {
    try {
      OpenCertificate(Find(list, r.certificate), Secret(r.pin));
      ADD_FAILURE() << "opened " << r.certificate;
    } catch (const SigningError& e) {
      EXPECT_EQ(e.kind, r.kind) << e.what();
    }
  }
  // A certificate no token holds any more.
  SigningCertificate gone = Find(list, 0);
  // The extra byte makes this DER differ from every stored certificate. The thumbprint and place
  // still name certificate 0 on token A, so kNotFound shows that opening goes by the certificate's
  // bytes and not by those two.
  gone.der = test::DerOf((*made_)[2].cert.get()) + "x";
  try {
    OpenCertificate(gone, Secret(test::kTokenPin));
    ADD_FAILURE() << "opened";
  } catch (const SigningError& e) {
    EXPECT_EQ(e.kind, SigningError::Kind::kNotFound) << e.what();
  }
}

}  // namespace
}  // namespace vat7
