// XmlText: at most 250 bytes, and always well-formed as element content (libxml2).

#include <libxml/parser.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "export/xml_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string encoded = vat7::XmlText(text);
  // The limit holds for the encoded text, after escapes have lengthened it.
  if (encoded.size() > 250) std::abort();
  // The wrapping element makes a document even of empty text; a stray "<", a cut-off reference or
  // a split UTF-8 sequence would fail to parse.
  const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + encoded + "</a>";
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "x.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) std::abort();
  xmlFreeDoc(doc);
  return 0;
}
