#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace qor::platform::text {
namespace {

// Only ASCII letters fold: code-page bytes (850 "Ä" 0x8E, 1252 "ä" 0xE4) stay.
TEST(AsciiText, FoldsAsciiLettersOnly) {
  EXPECT_EQ(UpperAscii("priv.db \x8e\xe4 @z"), "PRIV.DB \x8e\xe4 @Z");
  EXPECT_EQ(LowerAscii("GATES\\PRIV.DB \x8e\xc4"), "gates\\priv.db \x8e\xc4");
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

TEST(AsciiText, SplitsLinesOfEitherEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines(""), V{});
  EXPECT_EQ(SplitLines("\n"), V{""});
  EXPECT_EQ(SplitLines("only\r"), V{"only"});
}

}  // namespace
}  // namespace qor::platform::text
