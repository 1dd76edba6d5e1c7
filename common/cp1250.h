#pragma once
// Code page 1250 (Windows Central European), the system's one text encoding, and its
// conversions at the edges: to Unicode for the screen and the printer, to UTF-8 for the
// XML file and file names, and back from UTF-8 for directory listings and literals.

#include <optional>
#include <string>
#include <string_view>

namespace vat7 {

// The Unicode code point of a code page 1250 byte; std::nullopt for the five bytes
// the code page leaves undefined (129, 131, 136, 144, 152).
std::optional<char32_t> Cp1250ToUnicode(unsigned char byte);

// The byte that stands for a code point in code page 1250, if any.
std::optional<unsigned char> UnicodeToCp1250(char32_t cp);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// A code page 1250 text as UTF-8 / as code points. Undefined bytes become U+FFFD.
std::string Cp1250ToUtf8(std::string_view text);
std::u32string Cp1250ToU32(std::string_view text);

// A UTF-8 text in code page 1250; std::nullopt when it is not valid UTF-8 or holds a
// character the code page cannot represent.
std::optional<std::string> Utf8ToCp1250(std::string_view utf8);

// As Utf8ToCp1250, but every byte sequence that cannot be represented becomes '?'.
// For names read from the file system.
std::string Utf8ToCp1250Lossy(std::string_view utf8);

// The width of a UTF-8 text on a screen or terminal, in characters: every byte but a
// continuation byte starts one.
std::size_t Utf8Width(std::string_view utf8);

// The checked way to write a code page 1250 literal in UTF-8 source: Cp("złd") gives
// the three bytes 'z', 0xB3, 'd'. Throws std::invalid_argument when a character has no
// place in the code page, so a wrong literal fails at its first use.
std::string Cp(std::string_view utf8);

}  // namespace vat7
