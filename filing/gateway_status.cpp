#include "filing/gateway_status.h"

#include "filing/errors.h"

namespace vat7 {

StatusKind KindOf(int) { throw FilingError("not implemented"); }
std::string StatusMeaning(int) { throw FilingError("not implemented"); }

}  // namespace vat7
