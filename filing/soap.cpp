#include "filing/soap.h"

#include "filing/errors.h"

namespace vat7 {

std::string_view SoapAction(Operation) { throw FilingError("not implemented"); }
std::string SendRequest(Operation, std::string_view) { throw FilingError("not implemented"); }
std::string UpoRequest(std::string_view) { throw FilingError("not implemented"); }
GatewayAnswer ParseAnswer(std::string_view) { throw FilingError("not implemented"); }

}  // namespace vat7
