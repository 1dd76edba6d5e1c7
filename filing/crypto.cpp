/*
 * Wraps OpenSSL's Base64, SHA-256 and error queue in functions that return strings.
 */
#include "detail/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace vat7::filing_detail {

std::string Base64(std::string_view bytes) {
  // Four characters for each started triple: 4 bytes give 8. The zero EVP_EncodeBlock adds lands
  // on the string's own terminator or is overwritten by the next piece.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  // EVP_EncodeBlock takes an int length: long inputs go in pieces of whole triples.
  constexpr std::size_t kPiece = 3 * (1u << 20);
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t length = std::min(kPiece, bytes.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(to + written, in + at, static_cast<int>(length)));
  }
  out.resize(written);
  return out;
}

std::string Sha256(std::string_view bytes) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string TakeOpenSslError() {
  const unsigned long code = ERR_get_error();
  // Drops the later errors too, so the next failure does not report one left from this call.
  ERR_clear_error();
  if (code == 0) return {};
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace vat7::filing_detail
