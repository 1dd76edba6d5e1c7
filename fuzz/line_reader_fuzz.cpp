// The line reader against a plain model of the line rules, with buffer sizes that put
// line ends on buffer edges.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/line_reader.h"
#include "fuzz_file.h"

namespace {

// Only CR ends a line, taking a directly following LF with it; an LF elsewhere is an ordinary
// character. Byte 26 ends the input, yet text before it still counts as a line. So "a\r\nb" gives
// "a" and "b", while "a\r" gives just "a".
std::vector<std::string> Model(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool inLine = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == 26) break;
    if (c == '\r') {
      lines.push_back(line.substr(0, 250));
      line.clear();
      inLine = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
    inLine = true;
  }
  if (inLine) lines.push_back(line.substr(0, 250));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first input byte picks a buffer of 1 to 64 bytes (130 gives 3); the rest becomes the file.
  const std::size_t bufferSize = 1 + data[0] % 64;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vat7::fuzz::WriteFile("input.txt", data + 1, size - 1);

  vat7::LineReader reader(bufferSize);
  if (!reader.Open(vat7::fuzz::WorkDir(), "input.txt")) std::abort();
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  if (lines != Model(bytes)) std::abort();
  return 0;
}
