#include "filing/errors.h"
#include "filing/signer.h"

namespace vat7 {

std::unique_ptr<Signer> OpenPkcs12(const std::filesystem::path&, const Secret&) {
  throw SigningError(SigningError::Kind::kOther, "not implemented");
}

}  // namespace vat7
