/*
 * Picks the conversion of an exception's message by its dynamic type.
 */
#include "common/error.h"

#include "common/cp1250.h"

namespace vat7 {

std::string ErrorText(const std::exception& error) {
  if (dynamic_cast<const Error*>(&error)) return Cp1250ToUtf8(error.what());
  return error.what();
}

}  // namespace vat7
