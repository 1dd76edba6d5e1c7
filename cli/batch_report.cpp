#include "cli/batch_report.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "common/atomic_file.h"
#include "common/cp1250.h"

namespace vat7::cli {
namespace {

constexpr std::size_t kColumns = 11;

const std::array<const char*, kColumns> kHeader = {"katalog",          "NIP",      "nazwa",      "okres",
                                                   "korekta",          "wersja",   "do zapłaty", "do zwrotu",
                                                   "do przeniesienia", "plik XML", "wynik"};

// The amounts are the three columns aligned right.
constexpr bool RightAligned(std::size_t column) { return column >= 6 && column <= 8; }

std::array<std::string_view, kColumns> Fields(const BatchRow& row) {
  return {row.dir,   row.nip,      row.name,         row.period, row.correction, row.version,
          row.toPay, row.toRefund, row.carryForward, row.xml,    row.result};
}

// Characters, not bytes: every byte but a UTF-8 continuation byte starts one.
std::size_t Width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// A terminal line stays one line: a directory name may hold any byte but "/" and NUL.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(";\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string FormatTable(const std::vector<BatchRow>& rows) {
  std::vector<std::array<std::string, kColumns>> lines;
  lines.reserve(rows.size() + 1);
  lines.emplace_back();
  for (std::size_t c = 0; c < kColumns; ++c) lines.back()[c] = kHeader[c];
  for (const BatchRow& row : rows) {
    const auto fields = Fields(row);
    lines.emplace_back();
    for (std::size_t c = 0; c < kColumns; ++c) lines.back()[c] = Printable(fields[c]);
  }
  std::array<std::size_t, kColumns> widths{};
  for (const auto& line : lines)
    for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], Width(line[c]));

  std::string out;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::string padding(widths[c] - Width(line[c]), ' ');
      if (c > 0) text += "  ";
      if (RightAligned(c)) text += padding;
      text += line[c];
      if (!RightAligned(c)) text += padding;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    out += text;
    out += '\n';
  }
  return out;
}

std::string FormatCsv(const std::vector<BatchRow>& rows) {
  std::string out = "\xEF\xBB\xBF";
  const auto record = [&out](const auto& fields) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (c > 0) out += ';';
      AppendCsvField(out, fields[c]);
    }
    out += "\r\n";
  };
  record(kHeader);
  for (const BatchRow& row : rows) record(Fields(row));
  return out;
}

void ReplaceFileContents(const std::filesystem::path& path, const std::string& text) {
  const std::u8string name = path.filename().u8string();
  const auto cp1250Name =
      Utf8ToCp1250(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  if (!cp1250Name || cp1250Name->empty())
    throw std::invalid_argument("the file name \"" + std::string(name.begin(), name.end()) +
                                "\" cannot be written by this program");
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  AtomicFile file(dir, *cp1250Name);
  file.Write(text);
  file.Commit();
}

}  // namespace vat7::cli
