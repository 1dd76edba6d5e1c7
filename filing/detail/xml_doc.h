#pragma once
// libxml2 documents inside the filing module: parsing without network or entities,
// owned pointers, and the small lookups the module needs.

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace vat7::filing_detail {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// The document of bytes; nullptr when they are no well-formed XML. Never reads the
// network, never substitutes external entities.
XmlDocPtr ParseXml(std::string_view bytes);

// The first child element of parent with that local name (any namespace), or nullptr.
xmlNode* ChildElement(const xmlNode* parent, std::string_view localName);

// The first element of that local name below node in document order, or nullptr.
xmlNode* FindElement(const xmlNode* node, std::string_view localName);

// The text content of the node (UTF-8).
std::string NodeText(const xmlNode* node);

// The text with every run of whitespace turned into one blank and none at either end.
std::string Collapse(std::string_view text);

}  // namespace vat7::filing_detail
