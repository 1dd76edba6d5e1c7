#pragma once
// The failure of a request to the gateway that must fail: the NetworkError it threw, or a
// test failure when it did not throw.

#include <gtest/gtest.h>

#include <string_view>

#include "filing/https.h"

namespace vat7::test {

inline NetworkError PostFailure(const Gateway& gateway, std::string_view body) {
  try {
    PostSoap(gateway, "urn:requestUPO", body);
  } catch (const NetworkError& e) {
    return e;
  }
  ADD_FAILURE() << "the request to " << gateway.url << " did not fail";
  return NetworkError(NetworkError::Kind::kOther, false, "");
}

}  // namespace vat7::test
