#pragma once
// libxml2 documents inside the filing module: parsing without network or entities,
// owned pointers, canonical forms, and the small lookups the module needs.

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
// network, never substitutes entities, prints nothing.
XmlDocPtr ParseXml(std::string_view bytes);

// Whether the document is in UTF-8 (its XML declaration names no other encoding).
bool IsUtf8(const xmlDoc* doc);

// The local name of an element, and whether it is that name in that namespace (any
// namespace when ns is empty).
std::string_view LocalName(const xmlNode* node);
bool IsElement(const xmlNode* node, std::string_view localName, std::string_view ns = {});

// The first child element of parent with that local name (any namespace), or nullptr.
xmlNode* ChildElement(const xmlNode* parent, std::string_view localName);
// The first child element of parent, whatever its name, or nullptr.
xmlNode* FirstChildElement(const xmlNode* parent);

// The first element of that local name at or below node in document order, or nullptr.
xmlNode* FindElement(xmlNode* node, std::string_view localName);

// The text content of the node (UTF-8).
std::string NodeText(const xmlNode* node);

// The text with every run of blanks, tabs and line ends turned into one blank and none
// at either end, as the schemas' "collapse" does.
std::string Collapse(std::string_view text);

// The canonical form (c14n 1.0, without comments) of the subtree of element: the
// element, its attributes, the namespaces in scope and everything below it.
std::string CanonicalSubtree(xmlDoc* doc, xmlNode* element);
// The same by the algorithm named in a signature (c14n 1.0 or 1.1, exclusive c14n, each
// with or without comments; exclusivePrefixes: the InclusiveNamespaces PrefixList of the
// exclusive form). Throws FilingError for an algorithm it does not know.
std::string CanonicalSubtree(xmlDoc* doc, xmlNode* element, std::string_view algorithm,
                             std::string_view exclusivePrefixes = {});

// The text with &, <, > and " written as entities, for content and attribute values.
std::string XmlEscape(std::string_view text);

}  // namespace vat7::filing_detail
