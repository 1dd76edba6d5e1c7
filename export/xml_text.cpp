#include "export/xml_text.h"

#include "common/cp1250.h"
#include "common/text.h"

namespace vat7 {

std::string XmlText(std::string_view text) {
  std::string out;
  std::string piece;
  for (const char c : text.substr(0, kMaxText)) {
    const auto byte = static_cast<unsigned char>(c);
    piece.clear();
    switch (byte) {
      case '&':
        piece = "&amp;";
        break;
      case '<':
        piece = "&lt;";
        break;
      case '>':
        piece = "&gt;";
        break;
      case '"':
        piece = "&quot;";
        break;
      default:
        if (byte < 32 || byte == 127) {
          piece = "_";
        } else if (const auto cp = Cp1250ToUnicode(byte)) {
          AppendUtf8(piece, *cp);
        } else {
          piece = "_";
        }
    }
    // A piece that would cross the limit is dropped whole, and nothing after it is added.
    if (out.size() + piece.size() > kMaxText) break;
    out += piece;
  }
  return out;
}

}  // namespace vat7
