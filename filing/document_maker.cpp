#include "filing/document_maker.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "common/cp1250.h"
#include "filing/authorization.h"
#include "filing/certificates.h"
#include "filing/errors.h"
#include "filing/signer.h"
#include "filing/windows_store.h"
#include "filing/xades.h"

namespace vat7 {

namespace {

// The certificate of choice.certificate among those of this machine; a module that could
// not be read is named when the certificate was not found.
SigningCertificate ChosenCertificate(const SigningChoice& choice) {
  std::vector<std::filesystem::path> modules;
  if (!choice.key.empty()) modules.push_back(choice.key);
  const CertificateList list = ListCertificates(modules);
  try {
    return ChooseCertificate(list.certificates, choice.certificate);
  } catch (const SigningError& e) {
    if (e.kind != SigningError::Kind::kNotFound || list.problems.empty()) throw;
    std::string why = e.what();
    for (const std::string& problem : list.problems) why += "; " + problem;
    throw SigningError(e.kind, why);
  }
}

}  // namespace

std::unique_ptr<Signer> OpenSigningKey(const SigningChoice& choice, const SecretSource& secret,
                                       const AskAgain& askAgain) {
  std::optional<SigningCertificate> certificate;
  if (choice.signing == FilingRecord::Signing::kPkcs11 && !choice.certificate.empty())
    certificate = ChosenCertificate(choice);
#ifdef _WIN32
  // The store's key: its provider asks for the PIN in its own window, nothing is asked here.
  if (certificate && certificate->place == kWindowsStorePlace) return OpenStoreCertificate(*certificate);
#endif
  for (bool mayAskAgain = true;;) {
    const Secret typed = secret(choice.signing);
    try {
      if (certificate) return OpenCertificate(*certificate, typed);
      return choice.signing == FilingRecord::Signing::kPkcs12 ? OpenPkcs12(choice.key, typed)
                                                              : OpenPkcs11(choice.key, choice.slot, typed);
    } catch (const SigningError& e) {
      // Asked once more at most, and only when the caller says so.
      if (e.kind != SigningError::Kind::kWrongSecret || !mayAskAgain || !askAgain || !askAgain(e)) throw;
      mayAskAgain = false;
    }
  }
}

std::function<std::string(const std::string&)> DocumentMaker(SigningChoice choice, SecretSource secret,
                                                             AskAgain askAgain) {
  return [choice = std::move(choice), secret = std::move(secret),
          askAgain = std::move(askAgain)](const std::string& declaration) -> std::string {
    if (choice.signing == FilingRecord::Signing::kAuthorization) {
      // The identity first: a declaration of no natural person needs no amount typed.
      const AuthorizationIdentity identity = IdentityFromDeclaration(declaration);
      const Secret typed = secret(choice.signing);
      std::optional<std::string> amount = IncomeAmount(typed.View());
      // Unlike a refused password, a bad amount is not asked for again: "1234,5" becomes
      // "1234.50", but "1,234" has three decimals and ends here.
      if (!amount) throw FilingError(Cp("Podana kwota przychodu nie jest kwotą (np. 12345,67)"));
      const Secret canonical = Secret::Take(*amount);
      return WithAuthorizationData(declaration, identity, canonical.View());
    }
    const std::unique_ptr<Signer> signer = OpenSigningKey(choice, secret, askAgain);
    return SignXades(declaration, *signer, std::chrono::system_clock::now());
  };
}

}  // namespace vat7
