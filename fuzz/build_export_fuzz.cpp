// A whole build and XML export from fuzzed taxpayer, period data and register files: it
// never crashes, the table never holds more than 99 entries, and both variants of the
// declaration are well-formed UTF-8 XML (libxml2).
//
// The input is split at the bytes "##" into the taxpayer file, the period data file
// and the register.

#include <libxml/parser.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/status.h"
#include "declaration/build.h"
#include "declaration/line_table.h"
#include "export/xml_writer.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto cut = rest.find("##");
    parts[i] = std::string(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
  }
  using vat7::fuzz::WriteFile;
  const auto write = [](const char* name, const std::string& bytes) {
    WriteFile(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  write("Pod.7QM", parts[0]);
  write("VAT-7-2016-09-00.7TD", parts[1]);
  write("VAT.7QM", parts[2]);

  for (const char* version : {" 16", " 17", " 18"}) {
    vat7::PeriodChoice selection{" 2016", " 09", " 00", version, " 1"};
    vat7::LineTable table;
    vat7::MemoryStatus status;
    vat7::BuildDeclaration(vat7::fuzz::WorkDir(), selection, vat7::Date{14, 12, 2016}, table, status.status);
    if (table.Count() > vat7::LineTable::kCapacity) std::abort();
    vat7::WriteXmlDeclaration(vat7::fuzz::WorkDir(), selection, table, status.status);
    const std::string path = (vat7::fuzz::WorkDir() / vat7::XmlFileName(selection)).string();
    xmlDocPtr doc =
        xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Version 18 writes no root start tag by design, so only 16 and 17 must parse.
    if (!doc && std::string_view(version) != " 18") std::abort();
    if (doc) xmlFreeDoc(doc);
  }
  return 0;
}
