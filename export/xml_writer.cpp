/*
 * Writes the declaration line by line from the period selection and the line table.
 * WriteXmlDeclaration first settles whether there is a layout and a usable file name, then lets
 * WriteDocument fill an AtomicFile, commits it and only then reports success. The version number,
 * 16 or 17, steers namespaces, tag prefixes, field positions and closing instructions. Table
 * values pass through the filters for dates, digits and amounts, and free text through XmlText,
 * before they reach a tag.
 */
#include "export/xml_writer.h"

#include <cstdint>
#include <string>

#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "common/status.h"
#include "common/text.h"
#include "declaration/line_table.h"
#include "export/xml_text.h"
#include "export/xml_values.h"

namespace vat7 {
namespace {

// The tax authority's schema registry; the three namespaces are paths behind it.
constexpr std::string_view kRegistry = "http://crd.gov.pl";
constexpr std::string_view kFormNamespace16 = "/wzor/2016/01/18/3120/";
constexpr std::string_view kFormNamespace17 = "/wzor/2016/08/05/3412/";
constexpr std::string_view kTypesNamespace = "/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/";

// The statutory instructions of variant 16, as pieces that are encoded one by one.
constexpr std::string_view kInstruction1[] = {
    "W przypadku niewpłacenia ",
    "w obowiązującym terminie kwoty z poz. 52 lub wpłacenia jej w ",
    "niepełnej wysokości, niniejsza deklaracja stanowi podstawę do ",
    "wystawienia tytułu wykonawczego zgodnie z przepisami ustawy z ",
    "dnia 17 czerwca 1966 r. o postępowaniu egzekucyjnym w administ",
    "racji (Dz. U. z 2014 r. poz. 1619, z późn. zm.).",
};
constexpr std::string_view kInstruction2[] = {
    "Za podanie nieprawdy lub zatajenie prawdy i przez",
    " to narażenie podatku na uszczuplenie grozi odpowiedzialność ",
    "przewidziana w Kodeksie karnym skarbowym.",
};

void WriteXmlLine(AtomicFile& file, std::string_view line) {
  file.Write(line);
  file.Write("\r\n");
}

// XmlText gives at most 250 bytes a call, and the first instruction is longer than that. Encoding
// piece by piece keeps the whole text, so a new or changed piece must itself stay within 250 bytes
// once encoded.
template <std::size_t N>
std::string EncodedPieces(const std::string_view (&utf8Pieces)[N]) {
  std::string out;
  for (const std::string_view piece : utf8Pieces) out += XmlText(Cp(piece));
  return out;
}

// One element on one line: indent, start tag, content, end tag.
std::string Element(std::string_view indent, std::string_view name, std::string_view content) {
  // The content is inserted unchanged, so the caller must have escaped it already; DigitsOnly
  // results need no escaping.
  std::string line(indent);
  line += '<';
  line += name;
  line += '>';
  line += content;
  line += "</";
  line += name;
  line += '>';
  return line;
}

void WriteTaxpayer(AtomicFile& file, std::uint8_t version, const LineTable& table) {
  // In variant 17 the taxpayer's elements belong to the types namespace, which the root element
  // binds to "etd". Variant 16 declares no such prefix, so using it there would make the file
  // invalid.
  const std::string prefix = version == 17 ? "etd:" : "";
  const auto tag = [&prefix](std::string_view name) { return prefix + std::string(name); };
  // Only an exact "X" selects a natural person; any other value leads to the block with the full
  // name and REGON.
  const bool naturalPerson = table.FindValue("osf") == "X";
  const std::string block = tag(naturalPerson ? "OsobaFizyczna" : "OsobaNiefizyczna");
  WriteXmlLine(file, "    <" + block + ">");
  WriteXmlLine(file, Element("      ", tag("NIP"), DigitsOnly(table.FindValue("NIP"))));
  if (naturalPerson) {
    WriteXmlLine(file, Element("      ", tag("ImiePierwsze"), XmlText(table.FindValue("PIm"))));
    WriteXmlLine(file, Element("      ", tag("Nazwisko"), XmlText(table.FindValue("Naz"))));
    WriteXmlLine(file, Element("      ", tag("DataUrodzenia"), XmlText(XmlDate(table.FindValue("DUr")))));
  } else {
    WriteXmlLine(file, Element("      ", tag("PelnaNazwa"), XmlText(table.FindValue("PNa"))));
    WriteXmlLine(file, Element("      ", tag("REGON"), DigitsOnly(table.FindValue("Reg"))));
  }
  WriteXmlLine(file, "    </" + block + ">");
}

void WriteFields(AtomicFile& file, std::uint8_t version, const LineTable& table) {
  for (int n = 8; n <= 88; ++n) {
    const std::string number = IntText(static_cast<std::int16_t>(n));
    const std::string value = table.FindValue("K" + number);
    // The raw table value is tested, not the rounded one: "0" is skipped unless the variant
    // demands the field, while "0,40" passes the test and is written as "0".
    if (value == "0" && !MustWriteZero(version, n)) continue;
    WriteXmlLine(file, Element("    ", "P_" + number, XmlText(XmlAmount(value))));
  }
}

void WriteDocument(AtomicFile& file, const PeriodChoice& selection, const LineTable& table) {
  const std::string formVersion = selection.FormVersion();
  // The number chooses the layout, while the header fields below carry the version text itself.
  const std::uint8_t version = XmlVersionNumber(formVersion);
  const std::string registry(kRegistry);

  WriteXmlLine(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // The caller has already refused versions other than 16 and 17, so exactly one of the two root
  // tags is written. Without that check the closing tag at the end would have no partner.
  if (version == 16)
    WriteXmlLine(file, "<Deklaracja xmlns=\"" + registry + std::string(kFormNamespace16) + "\">");
  if (version == 17)
    WriteXmlLine(file, "<Deklaracja xmlns=\"" + registry + std::string(kFormNamespace17) + "\" xmlns:etd=\"" +
                           registry + std::string(kTypesNamespace) + "\">");
  WriteXmlLine(file, "  <Naglowek>");
  WriteXmlLine(file, "    <KodFormularza kodPodatku=\"VAT\" kodSystemowy=\"VAT-7 (" + XmlText(formVersion) +
                         ")\" rodzajZobowiazania=\"Z\" wersjaSchemy=\"1-0E\">VAT-7</KodFormularza>");
  WriteXmlLine(file, Element("    ", "WariantFormularza", XmlText(formVersion)));
  WriteXmlLine(file, "    <CelZlozenia poz=\"P_7\">1</CelZlozenia>");
  WriteXmlLine(file, Element("    ", "Rok", XmlText(selection.Year())));
  // The month loses its leading zero here, so "03" is written as "3"; the file name keeps it.
  WriteXmlLine(file, Element("    ", "Miesiac", XmlText(DropLeadingZero(selection.Month()))));
  WriteXmlLine(file, Element("    ", "KodUrzedu", XmlText(table.FindValue("KUS"))));
  WriteXmlLine(file, "  </Naglowek>");
  WriteXmlLine(file, "  <Podmiot1 rola=\"Podatnik\">");
  if (version == 16 || version == 17) WriteTaxpayer(file, version, table);
  WriteXmlLine(file, "  </Podmiot1>");
  WriteXmlLine(file, "  <PozycjeSzczegolowe>");
  WriteFields(file, version, table);
  // The phone and the date come from the same table entries in both variants but sit one position
  // later in 17: P_72 and P_73 become P_73 and P_74.
  if (version == 16) {
    WriteXmlLine(file, Element("    ", "P_72", XmlText(table.FindValue("oTe"))));
    WriteXmlLine(file, Element("    ", "P_73", XmlText(XmlDate(table.FindValue("oDa")))));
  }
  if (version == 17) {
    WriteXmlLine(file, Element("    ", "P_73", XmlText(table.FindValue("oTe"))));
    WriteXmlLine(file, Element("    ", "P_74", XmlText(XmlDate(table.FindValue("oDa")))));
  }
  WriteXmlLine(file, "  </PozycjeSzczegolowe>");
  // Variant 16 carries the full wording of the instructions, whereas variant 17 has a single
  // element with the value 1.
  if (version == 16) {
    WriteXmlLine(file, "  <Pouczenie1>" + EncodedPieces(kInstruction1) + "</Pouczenie1>");
    WriteXmlLine(file, "  <Pouczenie2>" + EncodedPieces(kInstruction2) + "</Pouczenie2>");
  }
  if (version == 17) WriteXmlLine(file, "  <Pouczenia>1</Pouczenia>");
  WriteXmlLine(file, "</Deklaracja>");
}

}  // namespace

// Version 17, year 2017, month 03 and correction 00 give "VAT-7(17)-2017-03-00.XML".
std::string XmlFileName(const PeriodChoice& selection) {
  return Cut("VAT-7(" + selection.FormVersion() + ")-" + selection.Year() + "-" + selection.Month() + "-" +
             selection.Correction() + ".XML");
}

bool HasXmlLayout(const std::string& formVersion) {
  const std::uint8_t version = XmlVersionNumber(formVersion);
  return version == 16 || version == 17;
}

std::string NoXmlLayoutError(const std::string& formVersion) { return "! " + NoXmlLayoutReason(formVersion); }

std::string NoXmlLayoutReason(const std::string& formVersion) {
  return Cp("Brak układu XML dla wersji ") + formVersion;
}

XmlWritten WriteXmlDeclaration(const std::filesystem::path& dir, const PeriodChoice& selection,
                               const LineTable& table, Status& status) {
  XmlWritten written;
  written.version = selection.FormVersion();
  // With no version selected the result goes back without a file name, and the status line is left
  // alone.
  if (written.version.empty()) return written;
  // Without a layout of its own the rows of the two layouts make no well-formed document:
  // nothing is written and the user is told where the save report would stand. That holds
  // before the file name is looked at, so it is the same for every name.
  if (!HasXmlLayout(written.version)) {
    written.kind = XmlWritten::Kind::kNoLayout;
    ShowXmlWritten(written, status);
    return written;
  }
  const std::string name = XmlFileName(selection);
  // The name is built from texts of the selection, so it is checked before a file is opened under
  // it.
  if (!IsBareFileName(name))
    throw IoError(WriteErrorMessage(name, std::make_error_code(std::errc::invalid_argument)));
  AtomicFile file(dir, name);
  WriteDocument(file, selection, table);
  // The earlier file of this name stays in place until this call. An exception while writing or
  // committing skips the lines below, so a failed save is never shown as done.
  file.Commit();
  written.kind = XmlWritten::Kind::kWritten;
  written.file = name;
  ShowXmlWritten(written, status);
  return written;
}

}  // namespace vat7
