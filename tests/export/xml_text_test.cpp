#include "export/xml_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp1250.h"

namespace vat7 {
namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(XmlText, EncodesEachCharacter) {
  const struct {
    std::string input;  // code page 1250
    std::string expected;
  } cases[] = {
      {"", ""},
      {"abc XYZ 019", "abc XYZ 019"},
      {Cp("Łódź"),
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA"},
      {"A&B", "A&amp;B"},
      {"<x>", "&lt;x&gt;"},
      {"\"b\"", "&quot;b&quot;"},
      // kept as they are: the apostrophe, the vertical line
      {"a'b", "a'b"},
      {"a|b", "a|b"},
      // no named entities beyond XML's own: the characters themselves in UTF-8
      {Cp("§ 5"), "\xC2\xA7 5"},
      {Cp("20°"), "20\xC2\xB0"},
      {Cp("…"), "\xE2\x80\xA6"},
      {Cp("Müller"), "M\xC3\xBCller"},
      {Cp("€ – „x”"), "\xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x9Ex\xE2\x80\x9D"},
      {"\xA0", "\xC2\xA0"},
      // control characters and the five undefined bytes
      {"\t", "_"},
      {"a\x01"
       "b\x1F"
       "c\x7F"
       "d\r\n",
       "a_b_c_d__"},
      {std::string("x\0y", 3), "x_y"},
      {"\x81\x83\x88\x90\x98", "_____"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlText(c.input), c.expected) << c.input;
}

TEST(XmlText, WritesThePolishLettersAsUtf8) {
  EXPECT_EQ(XmlText(Cp("ĄĆĘŁŃÓŚŻŹąćęłńóśżź")),
            "\xC4\x84\xC4\x86\xC4\x98\xC5\x81\xC5\x83\xC3\x93\xC5\x9A\xC5\xBB\xC5\xB9"
            "\xC4\x85\xC4\x87\xC4\x99\xC5\x82\xC5\x84\xC3\xB3\xC5\x9B\xC5\xBC\xC5\xBA");
}

TEST(XmlText, EveryPrintableCharacterComesBackFromItsUtf8) {
  // The code page table of common is the reference: whatever is not escaped or replaced
  // must decode to the very character that went in.
  for (int byte = 32; byte < 256; ++byte) {
    const std::string input(1, static_cast<char>(byte));
    if (byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == 127) continue;
    if (!Cp1250ToUnicode(static_cast<unsigned char>(byte))) continue;
    EXPECT_EQ(Utf8ToCp1250(XmlText(input)), input) << byte;
  }
}

TEST(XmlText, NeverCutsACharacterOrAnEntityAtTheLimit) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {Repeat(Cp("ą"), 250), Repeat("\xC4\x85", 125)},
      {Repeat("&", 200), Repeat("&amp;", 50)},
      {Repeat("x", 300), Repeat("x", 250)},
      // a two-byte letter that would take bytes 250 and 251: it and everything after go
      {Repeat("a", 249) + Cp("ąb"), Repeat("a", 249)},
      {Repeat("a", 248) + Cp("ąb"), Repeat("a", 248) + "\xC4\x85"},
      // an entity that would cross the limit is not begun
      {Repeat("a", 246) + "&b", Repeat("a", 246)},
      {Repeat("a", 245) + "&b", Repeat("a", 245) + "&amp;"},
      {Repeat("a", 244) + "\"b", Repeat("a", 244) + "&quot;"},
      {Repeat("a", 245) + "\"b", Repeat("a", 245)},
      // three-byte characters
      {Repeat("a", 248) + Cp("…"), Repeat("a", 248)},
      {Repeat("a", 247) + Cp("…"), Repeat("a", 247) + "\xE2\x80\xA6"},
      // only the first 250 characters are read: the 251st is never written
      {Repeat("a", 250) + "&", Repeat("a", 250)},
      {Repeat("_", 249) + "\x01" + "z", Repeat("_", 250)},
  };
  for (const auto& c : cases) {
    const std::string out = XmlText(c.input);
    EXPECT_EQ(out, c.expected) << c.input.size();
    EXPECT_LE(out.size(), 250u);
  }
}

}  // namespace
}  // namespace vat7
