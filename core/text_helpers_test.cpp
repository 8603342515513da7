/*
 * Checks the text helpers with tables of cases, round trips of the password packing, and a scratch
 * gateway directory for the help file. The help test depends on TestUi, which fails on a box that
 * was not announced, so a block without Expect also proves that no box appeared.
 */
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/gateway_state.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"

namespace qor::core {
namespace {

TEST(TextHelpersTest, SplitPath) {
  struct Case {
    const char* path;
    int n;
    const char* head;
    const char* tail;
  } cases[] = {
      {"C:\\GATE\\SUB\\", 1, "C:\\GATE", "SUB"},
      {"C:\\GATE\\SUB\\FILE.TXT", 2, "C:\\GATE", "SUB\\FILE.TXT"},
      {"C:\\GATE\\\\", 0, "C:\\GATE", "untouched"},
      {"C:\\GATE", 1, "C:", "GATE"},
      {"GATE", 1, "GATE", ""},          // fewer backslashes than asked for
      {"C:\\GATE", 3, "C:\\GATE", ""},
  };
  for (const Case& c : cases) {
    // The tail starts with a marker, so the n = 0 case can show that SplitPath does not write to
    // it, while the cases with too few backslashes show that it is cleared.
    std::string path = c.path, tail = "untouched";
    SplitPath(path, c.n, tail);
    EXPECT_EQ(path, c.head) << c.path;
    EXPECT_EQ(tail, c.tail) << c.path;
  }
  // The last part has 300 characters, of which the tail keeps the first 255.
  std::string longPath = "C:\\" + std::string(300, 'x'), tail;
  SplitPath(longPath, 1, tail);
  EXPECT_EQ(tail.size(), 255u);
}

TEST(TextHelpersTest, CharacterHelpers) {
  std::string s = "a--b-";
  EXPECT_EQ(CountChar('-', s), 3);
  EXPECT_EQ(ReplaceChar(s, '-', '\0'), 3);
  EXPECT_EQ(s, "ab");
  s = "a.b.c";
  EXPECT_EQ(ReplaceChar(s, '.', '_'), 2);
  EXPECT_EQ(s, "a_b_c");
  EXPECT_EQ(ReplaceChar(s, '#', 'x'), 0);
  s = "C:\\X\\\\\\";
  StripTrailingChar(s, '\\');
  EXPECT_EQ(s, "C:\\X");
  s = "\\\\";
  StripTrailingChar(s, '\\');
  EXPECT_EQ(s, "");
  s = "a b c ";
  RemoveChar(s, ' ');
  EXPECT_EQ(s, "abc");
}

TEST(TextHelpersTest, IsInteger) {
  struct Case {
    const char* text;
    // The cases on both sides of each 32-bit limit matter most: 2147483648 is valid only with a
    // minus sign. The twenty-digit text checks that a long number is refused rather than wrapped
    // into range.
    bool ok;
  } cases[] = {
      {"0", true},           {"-17", true},         {"+5", true},
      {"2147483647", true},  {"-2147483648", true}, {"2147483648", false},
      {"-2147483649", false}, {"99999999999999999999", false},
      {"", false},           {"-", false},          {"12a", false},
      {" 1", false},         {"1.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInteger(c.text), c.ok) << c.text;
}

TEST(TextHelpersTest, PasswordPacking) {
  // The explicit length 5 keeps the leading zero byte, at which a plain C string would end. That
  // entry also covers bytes above 127.
  for (const std::string& pw : std::vector<std::string>{"", "a", "ab", "abc", "secret!",
                                                        std::string("\x00\xFF\x80 x", 5)}) {
    std::string packed, back;
    EXPECT_EQ(PackPassword(pw, packed, 255), 0);
    // Full groups of three give four symbols, and a rest of one or two bytes gives one symbol more
    // than its bytes: "secret!" has 7 bytes, so 8 + 2 = 10.
    EXPECT_EQ(packed.size(), pw.size() / 3 * 4 + (pw.size() % 3 ? pw.size() % 3 + 1 : 0));
    EXPECT_EQ(packed.find('='), std::string::npos);
    EXPECT_EQ(UnpackPassword(packed, back, 255), 0);
    EXPECT_EQ(back, pw);
    // A "=" ends the packed text.
    EXPECT_EQ(UnpackPassword(packed + "=junk", back, 255), 0);
    EXPECT_EQ(back, pw);
  }
  std::string packed, back;
  // Uncut, "abcdef" packs to 8 symbols; the capacity is applied to the finished text.
  PackPassword("abcdef", packed, 5);
  EXPECT_EQ(packed.size(), 5u);
  PackPassword("abcdef", packed, 255);
  UnpackPassword(packed, back, 4);
  EXPECT_EQ(back, "abcd");
  // The literal is split because "d" is a hex digit and would otherwise become part of the \x01
  // escape.
  EXPECT_EQ(UnpackPassword("ab\x01" "d", back, 255), -1);
  EXPECT_EQ(UnpackPassword("ab d", back, 255), -1);
}

TEST(TextHelpersTest, HelpOpensOnlyAnExistingHelpFile) {
  GatewayState state;
  testing::ScratchDir dir;
  const std::string saved = state.GatewayDir;
  state.GatewayDir = dir.Path();
  {
    testing::TestUi ui;
    ui->Expect("QOR3.HLP could not be found!", platform::ui::kIdOk, "I/O Error #2");
    ShowHelp(state, 10);
    EXPECT_TRUE(ui->HelpRequests().empty());
  }
  testing::WriteText(dir.File("QOR3.HLP"), "help");
  {
    testing::TestUi ui;
    ShowHelp(state, 42);
    // A negative context opens no topic, so the request for 42 stays the only one.
    ShowHelp(state, -1);
    ASSERT_EQ(ui->HelpRequests().size(), 1u);
    EXPECT_EQ(ui->HelpRequests()[0].second, 42);
  }
  state.GatewayDir = saved;
}

}  // namespace
}  // namespace qor::core
