#include "transports/uucp/chat.h"

#include <gtest/gtest.h>

namespace qor::transports::uucp {
namespace {

const ChatLogins kLogins{"gateuser", "secret1", "other", "secret2"};

TEST(UucpChat, SuggestedScript) {
  auto pairs = ParseChatScript("\"\" \"\" ogin: $u1 word: $p1", kLogins);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].expect, "");
  EXPECT_EQ(pairs[0].send, "");
  EXPECT_EQ(pairs[1].expect, "ogin:");
  EXPECT_EQ(pairs[1].send, "gateuser");
  EXPECT_FALSE(pairs[1].secret);
  EXPECT_EQ(pairs[2].expect, "word:");
  EXPECT_EQ(pairs[2].send, "secret1");
  EXPECT_TRUE(pairs[2].secret);
}

TEST(UucpChat, TokenRules) {
  struct Case {
    const char* script;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      // quoted texts keep inner blanks but cannot begin with one
      {"\"my login:\" \" x y\"", {{"my login:", "x y"}}},
      // a quote discards what the token held so far
      {"abc\"def\" ghi", {{"def", "ghi"}}},
      // a last expected text without a send text is ignored
      {"a b c", {{"a", "b"}}},
      // runs of blanks count once; $I2 and $P2 substitute, any case
      {"  x   $I2   y  $P2 ", {{"x", "other"}, {"y", "secret2"}}},
      // the second login in both spellings, as the setup form offers it
      {"a $u2 b $U2 c $i2", {{"a", "other"}, {"b", "other"}, {"c", "other"}}},
      // only the exact tokens substitute
      {"x $U12 y $p", {{"x", "$U12"}, {"y", "$p"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    auto pairs = ParseChatScript(c.script, kLogins);
    ASSERT_EQ(pairs.size(), c.pairs.size()) << c.script;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].expect, c.pairs[i].first) << c.script;
      EXPECT_EQ(pairs[i].send, c.pairs[i].second) << c.script;
    }
  }
}

TEST(UucpChat, AtMost200Pairs) {
  std::string script;
  for (int i = 0; i < 205; ++i) script += "e" + std::to_string(i) + " s ";
  std::size_t dropped = 0;
  auto pairs = ParseChatScript(script, kLogins, &dropped);
  EXPECT_EQ(pairs.size(), kMaxChatPairs);
  EXPECT_EQ(dropped, 5u);
  EXPECT_EQ(pairs.back().expect, "e199");
}

}  // namespace
}  // namespace qor::transports::uucp
