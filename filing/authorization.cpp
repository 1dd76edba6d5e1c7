#include "filing/authorization.h"

#include "filing/errors.h"

namespace vat7 {

AuthorizationIdentity IdentityFromDeclaration(std::string_view) { throw FilingError("not implemented"); }
std::optional<std::string> IncomeAmount(std::string_view) { throw FilingError("not implemented"); }
std::string WithAuthorizationData(std::string_view, const AuthorizationIdentity&, std::string_view) {
  throw FilingError("not implemented");
}

}  // namespace vat7
