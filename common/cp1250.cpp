/*
 * Converts text between code page 1250, Unicode code points and UTF-8, with one table for the
 * upper 128 bytes and the identity for the lower 128. Decoding indexes the table and encoding
 * searches it, so the two directions cannot drift apart. UTF-8 input passes through one strict
 * decoder, which moves the caller's index only past a valid sequence. The strict and the lossy
 * conversion share that decoder and differ only in their answer to a failure: the first gives up,
 * the second writes '?'. No function keeps state between calls.
 */
#include "common/cp1250.h"

#include <array>
#include <stdexcept>

namespace vat7 {
namespace {

// Code points of the bytes 128 to 255; 0 marks an undefined byte.
constexpr std::array<char32_t, 128> kHighHalf = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Decodes one UTF-8 sequence at s[i]; advances i. Returns std::nullopt when invalid.
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& i) {
  // The caller guarantees i < s.size(); both callers loop on that condition.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  // i + extra is the index of the last byte of the sequence, so a text cut short fails here before
  // it is read past its end. With size 2, i = 0 and a three-byte lead, 0 + 2 >= 2 is refused.
  if (i + extra >= s.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // kMin, indexed by the number of continuation bytes, rejects overlong forms: C0 80 decodes to 0,
  // below the 0x80 that a two-byte form must reach. Surrogates and values above 0x10FFFF are not
  // characters either.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += extra + 1;
  return cp;
}

}  // namespace

std::optional<char32_t> Cp1250ToUnicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  const char32_t cp = kHighHalf[byte - 0x80];
  if (cp == 0) return std::nullopt;
  return cp;
}

std::optional<unsigned char> UnicodeToCp1250(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  // The zeros that mark undefined bytes cannot match here, because code points below 0x80 have
  // already returned.
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

// The code point is not checked: a surrogate or a value above 0x10FFFF would give invalid UTF-8.
// For example, U+0142 takes the two-byte branch: 0x142 >> 6 is 5, giving C5, and the low six bits
// are 2, giving 82.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp1250ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (const char c : text) AppendUtf8(out, Cp1250ToUnicode(static_cast<unsigned char>(c)).value_or(0xFFFD));
  return out;
}

std::u32string Cp1250ToU32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // One code point per byte, undefined ones included, so positions in the result match positions
  // in text.
  for (const char c : text) out += Cp1250ToUnicode(static_cast<unsigned char>(c)).value_or(0xFFFD);
  return out;
}

std::optional<std::string> Utf8ToCp1250(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto cp = DecodeUtf8(utf8, i);
    if (!cp) return std::nullopt;
    const auto byte = UnicodeToCp1250(*cp);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

std::string Utf8ToCp1250Lossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto cp = DecodeUtf8(utf8, i);
    if (!cp) {
      // The decoder left i in place, so step over one byte and try again from the next. A stray E2
      // 82 at the end therefore gives two '?', while a valid character that the code page lacks
      // gives one.
      ++i;
      out += '?';
      continue;
    }
    out += static_cast<char>(UnicodeToCp1250(*cp).value_or('?'));
  }
  return out;
}

std::string Cp(std::string_view utf8) {
  auto converted = Utf8ToCp1250(utf8);
  // The message carries the text in UTF-8, the form in which ErrorText passes on exceptions other
  // than IoError.
  if (!converted)
    throw std::invalid_argument("text not representable in code page 1250: " + std::string(utf8));
  return *converted;
}

std::size_t Utf8Width(std::string_view utf8) {
  std::size_t width = 0;
  // Adds 1 for each byte that is not of the form 10xxxxxx: "złd" has four bytes and a width of 3.
  for (const char c : utf8) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

}  // namespace vat7
