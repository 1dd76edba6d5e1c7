#pragma once
// Texts of the electronic declaration: what stands between a start and an end tag (or in
// an attribute) of the UTF-8 XML file, made from a code page 1250 text.

#include <string>
#include <string_view>

namespace vat7 {

// The XML form of a code page 1250 text, at most 250 bytes, always well-formed UTF-8:
// "&", "<", ">" and the double quote become "&amp;", "&lt;", "&gt;", "&quot;"; control
// characters (below 32, and 127) and the five bytes the code page leaves undefined
// become "_"; every other character is written as its UTF-8 bytes (the apostrophe,
// the vertical line, "§", "°", "…" and "ü" as themselves). Only the first 250 characters
// of the text are used, and the result ends before the first character or entity that
// would cross byte 250, so neither is ever cut in half.
std::string XmlText(std::string_view cp1250Text);

}  // namespace vat7
