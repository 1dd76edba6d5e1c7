#include "filing/secret.h"

#include <openssl/crypto.h>

#include <utility>

namespace vat7 {

Secret::Secret(std::string_view bytes) : bytes_(bytes) {}

Secret Secret::Take(std::string& text) {
  Secret secret(text);
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
  return secret;
}

Secret::~Secret() { Wipe(); }

Secret::Secret(Secret&& other) noexcept {
  // Reserved first so that the bytes are copied once and never left in a moved-from
  // buffer of a small string.
  bytes_.reserve(other.bytes_.size());
  bytes_.assign(other.bytes_);
  other.Wipe();
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    Wipe();
    bytes_.reserve(other.bytes_.size());
    bytes_.assign(other.bytes_);
    other.Wipe();
  }
  return *this;
}

void Secret::Wipe() noexcept {
  // The whole capacity: a shorter text may have followed a longer one in the buffer.
  if (bytes_.capacity() > 0) {
    bytes_.resize(bytes_.capacity());
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
  }
  bytes_.clear();
}

}  // namespace vat7
