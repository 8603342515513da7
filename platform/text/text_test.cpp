/*
 * Pins down the text helpers with bytes at the edges: neighbours of the letter ranges, code-page
 * letters, NUL, empty texts and texts shorter than what is looked for. The trimming tests run
 * tables in which one input goes through several trims side by side, so a row shows where they
 * differ.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace qor::platform::text {
namespace {

// Only ASCII letters fold: code-page bytes (850 "Ä" 0x8E, 1252 "ä" 0xE4) stay.
TEST(AsciiText, FoldsAsciiLettersOnly) {
  EXPECT_EQ(UpperAscii("priv.db \x8e\xe4 @z"), "PRIV.DB \x8e\xe4 @Z");
  EXPECT_EQ(LowerAscii("GATES\\PRIV.DB \x8e\xc4"), "gates\\priv.db \x8e\xc4");
  // These four characters lie just outside a-z and A-Z: a range check off by one would change
  // them.
  EXPECT_EQ(UpperAscii('`'), '`');
  EXPECT_EQ(UpperAscii('{'), '{');
  EXPECT_EQ(LowerAscii('@'), '@');
  EXPECT_EQ(LowerAscii('['), '[');

  EXPECT_TRUE(EqualsNoCase("Priv.Db", "PRIV.DB"));
  EXPECT_FALSE(EqualsNoCase("\xe4", "\xc4"));
  EXPECT_FALSE(EqualsNoCase("PRIV.DB", "PRIV.D"));
  EXPECT_TRUE(StartsWithNoCase("Mail From:<a@b>", "MAIL FROM:"));
  EXPECT_FALSE(StartsWithNoCase("MAIL", "MAIL FROM:"));

  EXPECT_TRUE(LessNoCase("abc", "ABD"));
  EXPECT_FALSE(LessNoCase("ABC", "abc"));
  EXPECT_TRUE(LessNoCase("AB", "abc"));
  // Bytes of 128 and more order after every ASCII letter.
  EXPECT_TRUE(LessNoCase("z", "\x8e"));
}

TEST(AsciiText, TrimsTheSixBlanksAndNothingElse) {
  struct Case { std::string_view in, both, leading, trailing; };
  // The NUL row gives its length, as a view made from the pointer alone would end at the first NUL
  // and be empty.
  const Case cases[] = {
      {" \t\r\n\f\vDir = C:\\QOR \t\r\n", "Dir = C:\\QOR", "Dir = C:\\QOR \t\r\n", " \t\r\n\f\vDir = C:\\QOR"},
      {"", "", "", ""},
      {" \t ", "", "", ""},
      {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},   // a 1252 no-break space is no blank
      {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3), std::string_view("\0x\0", 3),
       std::string_view("\0x\0", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimBlanks(c.in), c.both);
    EXPECT_EQ(TrimLeadingBlanks(c.in), c.leading);
    EXPECT_EQ(TrimTrailingBlanks(c.in), c.trailing);
  }
}

TEST(AsciiText, NarrowerAndWiderTrimsSayWhatTheyTake) {
  struct Case { std::string_view in, spaces, leadingSpaces, trailingSpaces, trailingSpacesAndTabs, controls; };
  // In the first row the front tab stops the space trims and the LF stops the trailing ones, while
  // the control trim takes both. The third row shows that 0x7F and 0xA0 are above the control
  // range.
  const Case cases[] = {
      {" \tA B\t \r\n", "\tA B\t \r\n", "\tA B\t \r\n", " \tA B\t \r\n", " \tA B\t \r\n", "A B"},
      {"  A\t  ", "A\t", "A\t  ", "  A\t", "  A", "A"},
      {std::string_view("\0\x1f A \x7f\xa0", 7), std::string_view("\0\x1f A \x7f\xa0", 7),
       std::string_view("\0\x1f A \x7f\xa0", 7), std::string_view("\0\x1f A \x7f\xa0", 7),
       std::string_view("\0\x1f A \x7f\xa0", 7), "A \x7f\xa0"},
      {"   ", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimSpaces(c.in), c.spaces);
    EXPECT_EQ(TrimLeadingSpaces(c.in), c.leadingSpaces);
    EXPECT_EQ(TrimTrailingSpaces(c.in), c.trailingSpaces);
    EXPECT_EQ(TrimTrailingSpacesAndTabs(c.in), c.trailingSpacesAndTabs);
    EXPECT_EQ(TrimControlsAndSpaces(c.in), c.controls);
  }
  EXPECT_TRUE(IsSpaceOrTab('\t'));
  EXPECT_FALSE(IsSpaceOrTab('\r'));

  // The last space goes in all three copies, but the vertical tab before it stops the space trim.
  std::string both = "\r\n a b\v ", trailing = both, spaces = both;
  TrimBlanksInPlace(both);
  TrimTrailingBlanksInPlace(trailing);
  TrimTrailingSpacesInPlace(spaces);
  EXPECT_EQ(both, "a b");
  EXPECT_EQ(trailing, "\r\n a b");
  EXPECT_EQ(spaces, "\r\n a b\v");
  EXPECT_EQ(WithoutBlanks(" MIME@SMTP { a@b.c } \r\n"), "MIME@SMTP{a@b.c}");
  EXPECT_TRUE(IsAllBlanks(""));
  EXPECT_TRUE(IsAllBlanks(" \t\r\n"));
  EXPECT_FALSE(IsAllBlanks(" \xa0"));
}

// The administrator's sorted lists also fold the 1252 letters; the plain
// order does not, and neither folds the division sign onto the multiplication sign.
TEST(AsciiText, Cp1252OrderFoldsNationalLettersToo) {
  // 0xE4 folds to 0xC4, so the second letters decide: R before S. Without that fold 0xE4 is the
  // greater byte.
  EXPECT_TRUE(LessNoCaseCp1252("\xe4rger", "\xc4s"));      // "ärger" < "Äs"
  EXPECT_FALSE(LessNoCase("\xe4rger", "\xc4s"));
  // False both ways round means the two count as equal.
  EXPECT_FALSE(LessNoCaseCp1252("\xe9", "\xc9"));
  EXPECT_FALSE(LessNoCaseCp1252("\xc9", "\xe9"));
  // Folding 0xF7 would make it 0xD7 and the pair equal, so this would give false.
  EXPECT_TRUE(LessNoCaseCp1252("\xd7", "\xf7"));
  EXPECT_TRUE(LessNoCaseCp1252("abc", "ABD"));
  EXPECT_TRUE(LessNoCaseCp1252("z", "\xe0"));
  EXPECT_TRUE(LessNoCaseCp1252("AB", "abc"));
  EXPECT_TRUE(EndsWithNoCase("00000001.rcp", ".RCP"));
  EXPECT_FALSE(EndsWithNoCase("RCP", ".RCP"));
}

TEST(AsciiText, SplitsLinesOfEitherEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines(""), V{});
  EXPECT_EQ(SplitLines("\n"), V{""});
  // A CR at the end of the text is dropped even without an LF after it.
  EXPECT_EQ(SplitLines("only\r"), V{"only"});
}

}  // namespace
}  // namespace qor::platform::text
