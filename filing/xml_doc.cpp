#include "detail/xml_doc.h"

namespace vat7::filing_detail {

XmlDocPtr ParseXml(std::string_view) { return nullptr; }
xmlNode* ChildElement(const xmlNode*, std::string_view) { return nullptr; }
xmlNode* FindElement(const xmlNode*, std::string_view) { return nullptr; }
std::string NodeText(const xmlNode*) { return {}; }
std::string Collapse(std::string_view) { return {}; }

}  // namespace vat7::filing_detail
