/*
 * Checks the text helpers with literal inputs and expected outputs, going mainly for the edges:
 * missing paths, broken escapes, bytes above 127, empty input and numbers too large for a long.
 * One test covers the blank handling of platform/text, on which the server also relies. The tests
 * share no state and can run in any order.
 */
#include "sitedesk/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/text/text.h"

namespace qor::sitedesk {
namespace {

// Only one leading slash goes, so "//users" keeps its second. A scheme other than the two known
// ones leaves the text whole.
TEST(StripUrlHostTest, SchemeHostAndLeadingSlash) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://gw.example:8080/users", "users"},
      {"HTTP://gw/admin/user5/editsign.html", "admin/user5/editsign.html"},
      {"https://gw/users", "users"},
      {"http://gw", ""},
      {"/users", "users"},
      {"//users", "/users"},
      {"users", "users"},
      {"", ""},
      {"ftp://gw/users", "ftp://gw/users"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripUrlHost(c.in), c.out) << c.in;
}

TEST(UrlDecodeTest, PlusPercentAndBrokenEscapes) {
  EXPECT_EQ(UrlDecode("a+b%20c%3d%3D"), "a b c==");
  EXPECT_EQ(UrlDecode("%E4"), "\xE4");
  // What is not a whole escape stays as it is.
  EXPECT_EQ(UrlDecode("100%"), "100%");
  EXPECT_EQ(UrlDecode("%4"), "%4");
  EXPECT_EQ(UrlDecode("%zz"), "%zz");
  // The length is given because the expected text starts with a NUL byte, at which a plain literal
  // would end.
  EXPECT_EQ(UrlDecode("%00x"), std::string("\0x", 2));
}

TEST(HtmlEscapeTest, EveryMarkupCharacterOnce) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">Tom's & Co</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; Co&lt;/a&gt;");
  // An escape already in the text is shown, not taken as markup.
  EXPECT_EQ(HtmlEscape("&lt;"), "&amp;lt;");
  EXPECT_EQ(HtmlEscape("\xE4plain"), "\xE4plain");
}

TEST(PercentEncodeTest, KeepsUnreservedAndSlash) {
  EXPECT_EQ(PercentEncode("C:\\QOR\\SMTP/a b&c=\xE4~._-"), "C%3A%5CQOR%5CSMTP/a%20b%26c%3D%E4~._-");
  EXPECT_EQ(PercentEncode("a/b", ""), "a%2Fb");
  // The round trip holds because a blank is encoded as %20 and '%' is itself encoded.
  EXPECT_EQ(UrlDecode(PercentEncode("x y\"<>%")), "x y\"<>%");
}

// The web server's white space is the platform's six blanks.
TEST(WhiteSpaceTest, TrimAndRemove) {
  std::string t = " a b\t\r\n\v\f";
  platform::text::TrimTrailingBlanksInPlace(t);
  EXPECT_EQ(t, " a b");
  EXPECT_EQ(platform::text::WithoutBlanks(" MIME@SMTP { a@b.c } \r\n"), "MIME@SMTP{a@b.c}");
}

TEST(LogTextTest, ControlsAndSecretsAreHidden) {
  // CR and LF become one '?' each, so the text cannot begin a new log line.
  EXPECT_EQ(ScrubControls("GET /x\r\n[0] forged\x7f"), "GET /x??[0] forged?");
  EXPECT_EQ(MaskFormSecrets("OLDPASSWD=old&NEWPASSWD1=n1&newpasswd2=n2&Keep=1"),
            "OLDPASSWD=*&NEWPASSWD1=*&newpasswd2=*&Keep=1");
  // Without a '=' there is no value to hide, so the field stays.
  EXPECT_EQ(MaskFormSecrets("NEWPASSWD1"), "NEWPASSWD1");
  EXPECT_EQ(MaskFormSecrets(""), "");
}

TEST(NumberTest, DecimalAndCNotation) {
  EXPECT_EQ(LeadingNumber(" 42abc"), 42);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  EXPECT_EQ(LeadingNumber("-3"), -3);
  EXPECT_EQ(CNumber("0x1F/rest"), 31);
  EXPECT_EQ(CNumber("017"), 15);
  // The leading 0 selects octal, and 9 is no octal digit, so reading stops after the 0.
  EXPECT_EQ(CNumber("09"), 0);
  EXPECT_EQ(CNumber("12/editsign.html"), 12);
  EXPECT_EQ(CNumber(""), 0);
  // Too many digits stay at the largest value instead of overflowing.
  EXPECT_EQ(LeadingNumber(std::string(30, '9')), LONG_MAX);
  // The digits are clamped before the sign is applied, which gives -LONG_MAX and not LONG_MIN.
  EXPECT_EQ(LeadingNumber("-" + std::string(30, '9')), -LONG_MAX);
  EXPECT_EQ(CNumber("0x" + std::string(20, 'f')), LONG_MAX);
  EXPECT_EQ(CNumber("0" + std::string(30, '7')), LONG_MAX);
}

}  // namespace
}  // namespace qor::sitedesk
