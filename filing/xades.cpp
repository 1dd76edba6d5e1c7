#include "filing/xades.h"

#include "filing/errors.h"

namespace vat7 {

std::string SignXades(std::string_view, Signer&, std::chrono::system_clock::time_point) {
  throw FilingError("not implemented");
}

}  // namespace vat7
