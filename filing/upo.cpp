#include "filing/upo.h"

#include "filing/errors.h"

namespace vat7 {

UpoSummary ReadUpo(std::string_view) { throw FilingError("not implemented"); }

}  // namespace vat7
