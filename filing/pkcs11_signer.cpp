#include "filing/errors.h"
#include "filing/signer.h"

namespace vat7 {

std::unique_ptr<Signer> OpenPkcs11(const std::filesystem::path&, std::optional<unsigned long>,
                                   const Secret&) {
  throw SigningError(SigningError::Kind::kOther, "not implemented");
}

}  // namespace vat7
