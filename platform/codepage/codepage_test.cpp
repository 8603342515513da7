/*
 * Checks the two code page tables against each other and against UTF-8. Pairs of known letters are
 * tried in both directions, then whole byte ranges go out and back, and the remaining tests pin
 * down what happens to characters the target lacks and to malformed UTF-8.
 */
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

namespace qor::platform::codepage {
namespace {

TEST(CodepageTest, LettersMapBetweenOemAndAnsi) {
  struct Case {
    unsigned char oem, ansi;
    const char* what;
  } cases[] = {
      {0x81, 0xFC, "u umlaut"}, {0x84, 0xE4, "a umlaut"}, {0x94, 0xF6, "o umlaut"},
      {0x8E, 0xC4, "A umlaut"}, {0x99, 0xD6, "O umlaut"}, {0x9A, 0xDC, "U umlaut"},
      {0x86, 0xE5, "a ring"},   {0x8F, 0xC5, "A ring"},   {0xE1, 0xDF, "sharp s"},
      {0x80, 0xC7, "C cedilla"}, {0x87, 0xE7, "c cedilla"}, {0x9B, 0xF8, "o slash"},
      {0x9D, 0xD8, "O slash"},  {0xE7, 0xFE, "thorn"},    {0xE8, 0xDE, "Thorn"},
      {0xA4, 0xF1, "n tilde"},  {0xFF, 0xA0, "no-break space"}, {0x9F, 0x83, "florin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OemToAnsiChar(c.oem), c.ansi) << c.what;
    EXPECT_EQ(AnsiToOemChar(c.ansi), c.oem) << c.what;
  }
}

TEST(CodepageTest, EveryLatinLetterSurvivesARoundTrip) {
  // Every character of 1252's upper half that 850 also has comes back.
  for (int b = 0xA0; b <= 0xFF; ++b) {
    unsigned char c = static_cast<unsigned char>(b);
    // The trip starts from 1252 because 850 has all of its characters from 0xA0 up. Starting from
    // 850 would fail on box drawing, where 0xC4 comes back as '-'.
    EXPECT_EQ(OemToAnsiChar(AnsiToOemChar(c)), c) << std::hex << b;
  }
  for (int b = 0; b < 0x80; ++b) {
    EXPECT_EQ(AnsiToOemChar(static_cast<unsigned char>(b)), b);
    EXPECT_EQ(OemToAnsiChar(static_cast<unsigned char>(b)), b);
  }
}

TEST(CodepageTest, MissingCharactersTakeTheNearestForm) {
  EXPECT_EQ(AnsiToOemChar(0x93), '"');   // left double quote
  EXPECT_EQ(AnsiToOemChar(0x96), '-');   // en dash
  EXPECT_EQ(AnsiToOemChar(0x8A), 'S');   // S caron
  EXPECT_EQ(AnsiToOemChar(0x80), '?');   // euro sign
  EXPECT_EQ(OemToAnsiChar(0xC4), '-');   // box drawing horizontal
  EXPECT_EQ(OemToAnsiChar(0xB3), '|');
  EXPECT_EQ(OemToAnsiChar(0xC5), '+');
  EXPECT_EQ(OemToAnsiChar(0xB0), '?');   // shade
  // The hex escape ends at 'l', which is no hex digit.
  EXPECT_EQ(OemToAnsi(std::string("M\x81ller")), "M\xFCller");
  EXPECT_EQ(AnsiToOem(""), "");
}

TEST(CodepageTest, Utf8Edges) {
  EXPECT_EQ(AnsiToUtf8("M\xFCller \x80"), "M\xC3\xBCller \xE2\x82\xAC");
  EXPECT_EQ(OemToUtf8("M\x81ller"), "M\xC3\xBCller");
  EXPECT_EQ(Utf8ToAnsi("M\xC3\xBCller \xE2\x82\xAC"), "M\xFCller \x80");
  EXPECT_EQ(Utf8ToOem("M\xC3\xBCller"), "M\x81ller");
  // Outside the code page, malformed and overlong sequences become '?'.
  EXPECT_EQ(Utf8ToAnsi("\xE2\x86\x92"), "?");
  // C3 announces two bytes but the text ends, so it alone is replaced.
  EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");
  // An overlong '/': both bytes are refused separately, hence two question marks.
  EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), "??");
  EXPECT_EQ(Cp1252ToUnicode(0x9F), U'\u0178');
  EXPECT_EQ(Cp850ToUnicode(0xDB), U'\u2588');
}

}  // namespace
}  // namespace qor::platform::codepage
