/*
 * Checks the conversion between UTF-8 and the bytes of code page 1250. `Cp` and its kin throw or
 * mark what cannot be converted: `Cp` throws, the lossy form writes a question mark, and the way
 * to UTF-8 puts U+FFFD for an undefined byte.
 */
#include "common/cp1250.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vat7 {
namespace {

TEST(Cp1250, LiteralsHoldTheCodePageBytes) {
  // The expected literal is split because `d` would count as a further hex digit of `\xB3`.
  EXPECT_EQ(Cp("złd"),
            "z\xB3"
            "d");
  EXPECT_EQ(Cp("ĄĆĘŁŃÓŚŻŹąćęłńóśżź"),
            "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\xAF\x8F\xB9\xE6\xEA\xB3\xF1\xF3\x9C\xBF\x9F");
  EXPECT_EQ(Cp("§°…"), "\xA7\xB0\x85");
  EXPECT_THROW(Cp("中"), std::invalid_argument);
  EXPECT_THROW(Cp("\xC3"), std::invalid_argument);  // broken UTF-8
}

TEST(Cp1250, EveryDefinedByteRoundTripsThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const auto cp = Cp1250ToUnicode(static_cast<unsigned char>(b));
    // These five bytes have no character, so they are left out of the round trip.
    const bool undefined = b == 129 || b == 131 || b == 136 || b == 144 || b == 152;
    EXPECT_EQ(cp.has_value(), !undefined) << b;
    if (!cp) {
      EXPECT_EQ(Cp1250ToUtf8(one), "\xEF\xBF\xBD") << b;
      continue;
    }
    EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(one)), one) << b;
  }
}

TEST(Cp1250, KnownMappings) {
  EXPECT_EQ(Cp1250ToUtf8("\xB3"), "\xC5\x82");      // ł U+0142
  EXPECT_EQ(Cp1250ToUtf8("\xD3"), "\xC3\x93");      // Ó U+00D3
  EXPECT_EQ(Cp1250ToUtf8("\x80"), "\xE2\x82\xAC");  // €
  EXPECT_EQ(Cp1250ToU32("\xA5"
                        "a"),
            std::u32string(U"\u0104a"));
}

TEST(Cp1250, LossyConversionMarksWhatTheCodePageLacks) {
  EXPECT_EQ(Utf8ToCp1250Lossy("a中b"), "a?b");
  // A byte that is not valid UTF-8 costs one question mark, and the text after it survives.
  EXPECT_EQ(Utf8ToCp1250Lossy("\xFF"
                              "x"),
            "?x");
  EXPECT_EQ(Utf8ToCp1250Lossy("Łódź"), Cp("Łódź"));
}

}  // namespace
}  // namespace vat7
