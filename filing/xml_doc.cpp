/*
 * Wraps libxml2 for work on signed documents: bytes are parsed into a tree, elements are found by
 * local name, their text is read out and a subtree is turned into canonical bytes. The searches
 * return pointers into the tree, valid only while the document lives, and answer absence with
 * null. Canonicalisation instead throws, with its message in CP1250. Both overloads of
 * CanonicalSubtree end in one helper and differ only in the mode, comments and prefix list they
 * hand it.
 */
#include "detail/xml_doc.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <new>
#include <vector>

#include "common/cp1250.h"
#include "filing/errors.h"

namespace vat7::filing_detail {
namespace {

// A null pointer becomes an empty view, since a string_view must not be built from null.
std::string_view Text(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// The apex counts as below itself, so the subtree includes its own root element.
bool IsBelow(const xmlNode* node, const xmlNode* apex) {
  for (; node != nullptr; node = node->parent)
    if (node == apex) return true;
  return false;
}

// Visibility in the canonical form of a subtree: a namespace or an attribute is seen
// through the element that carries it.
int InSubtree(void* apex, xmlNode* node, xmlNode* parent) {
  // libxml2 passes a namespace as an xmlNs cast to xmlNode; it has no parent field to walk up
  // from, so the walk must start at the parent handed in.
  const bool carried = node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE;
  return IsBelow(carried ? parent : node, static_cast<const xmlNode*>(apex)) ? 1 : 0;
}

}  // namespace

XmlDocPtr ParseXml(std::string_view bytes) {
  // xmlReadMemory takes its length as an int, so a larger size would be cut by the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  xmlInitParser();
  // Without the recover option malformed input yields null, not a partial tree. NONET keeps the
  // parser from fetching anything over the network.
  return XmlDocPtr(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

bool IsUtf8(const xmlDoc* doc) {
  // A document that names no encoding passes, and the comparison ignores case, so "utf-8" passes
  // too.
  return doc->encoding == nullptr || xmlStrcasecmp(doc->encoding, BAD_CAST "UTF-8") == 0;
}

std::string_view LocalName(const xmlNode* node) { return Text(node->name); }

bool IsElement(const xmlNode* node, std::string_view localName, std::string_view ns) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE || LocalName(node) != localName) return false;
  // An empty ns accepts the element in any namespace or in none; otherwise an element without a
  // namespace fails.
  return ns.empty() || (node->ns != nullptr && Text(node->ns->href) == ns);
}

// Looks at direct children only and returns the first of several with the same name.
xmlNode* ChildElement(const xmlNode* parent, std::string_view localName) {
  if (parent == nullptr) return nullptr;
  for (xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (IsElement(child, localName)) return child;
  return nullptr;
}

xmlNode* FirstChildElement(const xmlNode* parent) {
  if (parent == nullptr) return nullptr;
  for (xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return child;
  return nullptr;
}

// Searches depth first in document order. It also goes through the siblings after the starting
// node, so a call on an element is not confined to that element's subtree. The recursion is as
// deep as the nesting.
xmlNode* FindElement(xmlNode* node, std::string_view localName) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (LocalName(node) == localName) return node;
    if (xmlNode* below = FindElement(node->children, localName)) return below;
  }
  return nullptr;
}

std::string NodeText(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text(Text(content));
  // xmlNodeGetContent hands over an allocated copy, which the caller must free with xmlFree.
  xmlFree(content);
  return text;
}

std::string Collapse(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A blank is only remembered here and written before the next visible character, so leading
      // and trailing blanks vanish: " a \n b " becomes "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

namespace {

// Writes the canonical form of one element's subtree through InSubtree, which libxml2 calls back
// for each node with element as the apex.
std::string Canonical(xmlDoc* doc, xmlNode* element, int mode, bool comments, xmlChar** prefixes) {
  xmlOutputBuffer* buffer = xmlAllocOutputBuffer(nullptr);
  if (buffer == nullptr) throw std::bad_alloc();
  const int done = xmlC14NExecute(doc, InSubtree, element, mode, prefixes, comments ? 1 : 0, buffer);
  std::string out;
  if (done >= 0) {
    const xmlChar* bytes = xmlOutputBufferGetContent(buffer);
    out.assign(reinterpret_cast<const char*>(bytes), xmlOutputBufferGetSize(buffer));
  }
  // Closing frees the buffer, so the bytes are copied out before it and the failure is thrown only
  // after it.
  xmlOutputBufferClose(buffer);
  if (done < 0) throw FilingError(Cp("Nie udało się sprowadzić dokumentu do postaci kanonicznej"));
  return out;
}

}  // namespace

std::string CanonicalSubtree(xmlDoc* doc, xmlNode* element) {
  return Canonical(doc, element, XML_C14N_1_0, false, nullptr);
}

std::string CanonicalSubtree(xmlDoc* doc, xmlNode* element, std::string_view algorithm,
                             std::string_view exclusivePrefixes) {
  static constexpr struct {
    std::string_view uri;
    int mode;
    bool comments;
  } kAlgorithms[] = {
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315", XML_C14N_1_0, false},
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", XML_C14N_1_0, true},
      {"http://www.w3.org/2006/12/xml-c14n11", XML_C14N_1_1, false},
      {"http://www.w3.org/2006/12/xml-c14n11#WithComments", XML_C14N_1_1, true},
      {"http://www.w3.org/2001/10/xml-exc-c14n#", XML_C14N_EXCLUSIVE_1_0, false},
      {"http://www.w3.org/2001/10/xml-exc-c14n#WithComments", XML_C14N_EXCLUSIVE_1_0, true},
  };
  for (const auto& known : kAlgorithms) {
    if (known.uri != algorithm) continue;
    // The prefix list: blank-separated prefixes, "#default" for the default namespace.
    std::vector<std::string> words;
    std::string word;
    // The blank added at the end flushes the last word: "ds #default" gives "ds" and the empty
    // prefix.
    for (const char c : std::string(exclusivePrefixes) + " ") {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word == "#default" ? "" : word);
        word.clear();
      }
    }
    std::vector<xmlChar*> list;
    // The list points into the strings of words, so words must be complete before this loop and
    // must outlive the call to Canonical.
    for (std::string& w : words) list.push_back(BAD_CAST w.data());
    // libxml2 finds the end of the prefix list by this null.
    list.push_back(nullptr);
    // Prefixes have a meaning only in exclusive mode; in the other modes, or with no words, null
    // is passed instead.
    const bool exclusive = known.mode == XML_C14N_EXCLUSIVE_1_0 && words.size() > 0;
    return Canonical(doc, element, known.mode, known.comments, exclusive ? list.data() : nullptr);
  }
  throw FilingError(Cp("Nieznany algorytm postaci kanonicznej: ") + Utf8ToCp1250Lossy(algorithm));
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // A parser turns a raw carriage return into a line feed, so only a character reference
      // brings it back unchanged.
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace vat7::filing_detail
