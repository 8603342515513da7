/*
 * Tests the two access decisions of the receiving server, by client IP and by sender domain, from
 * the matching of one list entry up to whole list files. The table tests hand text straight to the
 * matchers. The fixture tests write list files into a scratch directory and pass its path to
 * ClientIpAllowed or SenderDomainAllowed with every question, so a case can add or remove a file
 * between two questions and expect the next answer to follow.
 */
#include "transports/smtprecv/access_lists.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::transports::smtprecv {
namespace {

// The first number goes into the top byte: Ip(10, 1, 2, 3) is 0x0a010203. Nothing is masked, so
// each part must be 0 to 255 or it spills into its neighbour.
constexpr std::uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

TEST(RecvIpEntry, MatchesByLeadingNumbers) {
  struct Case {
    const char* entry;
    std::uint32_t client;
    bool match;
  } cases[] = {
      {"10", Ip(10, 1, 2, 3), true},
      {"10", Ip(11, 1, 2, 3), false},
      {"10.1", Ip(10, 1, 2, 3), true},
      {"10.1", Ip(10, 11, 2, 3), false},
      {"10.1.*", Ip(10, 1, 9, 9), true},
      {"10.*", Ip(10, 200, 0, 1), true},
      {"192.168.0.7", Ip(192, 168, 0, 7), true},
      {"192.168.0.7", Ip(192, 168, 0, 70), false},
      {"192.168.0.7 office printer", Ip(192, 168, 0, 7), true},   // text after the numbers
      {"127.", Ip(127, 0, 0, 1), true},
      {"266", Ip(10, 0, 0, 1), true},        // 266 counts as its low eight bits, 10
      {"1.2.3.4.5", Ip(1, 2, 3, 4), true},
      {"*", Ip(1, 2, 3, 4), false},           // an entry must begin with a digit
      {" 10", Ip(10, 0, 0, 1), false},
      {"# 10", Ip(10, 0, 0, 1), false},
      {"", Ip(10, 0, 0, 1), false},
  };
  for (const Case& c : cases) {
    // The quotes make the empty entry and the one with a leading blank visible in a failure
    // message.
    EXPECT_EQ(IpEntryMatches(c.entry, c.client), c.match) << '"' << c.entry << '"';
  }
}

// What stands before the domain in the address decides: a plain entry needs the '@' there, a wild
// one takes '@' or '.', so it covers the domain itself and any depth below it.
TEST(RecvDomainEntry, PlainAndWildEntries) {
  struct Case {
    const char* entry;
    const char* address;
    bool match;
  } cases[] = {
      {"example.com", "joe@example.com", true},
      {"EXAMPLE.com", "joe@Example.COM", true},
      {"example.com", "joe@sub.example.com", false},
      {"example.com", "joe@badexample.com", false},
      {"example.com \r\n", "joe@example.com", true},      // trailing blanks and line end
      {"*.example.com", "joe@example.com", true},
      {"*.example.com", "joe@sub.example.com", true},
      {"*.example.com", "joe@a.b.example.com", true},
      {"*.example.com", "joe@badexample.com", false},     // ends in D after another letter
      {"example.com", "example.com", false},              // not shorter than the address
      {"*.example.com", "example.com", false},
      {"", "joe@example.com", false},
      {"*", "joe@example.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DomainEntryMatches(c.entry, c.address), c.match) << c.entry << " / " << c.address;
  }
}

// Opening and closing brackets need not be of the same kind. Without a closing one the address
// runs to the end of the text, and without any bracket the whole text is taken.
TEST(RecvDomainEntry, SenderAddressIsTheBracketedPart) {
  EXPECT_EQ(SenderAddress("<joe@example.com>"), "joe@example.com");
  EXPECT_EQ(SenderAddress(" <joe@example.com> SIZE=100"), "joe@example.com");
  EXPECT_EQ(SenderAddress("Joe (joe@example.com)"), "joe@example.com");
  EXPECT_EQ(SenderAddress("[joe@example.com}"), "joe@example.com");
  EXPECT_EQ(SenderAddress("joe@example.com"), "joe@example.com");
  EXPECT_EQ(SenderAddress("<joe@example.com"), "joe@example.com");
  EXPECT_EQ(SenderAddress("<>"), "");
}

// A channel directory with the list files a case writes.
class RecvAccessLists : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }
  std::string Dir() const { return dir_.Path(); }

  // GoogleTest builds a new fixture object for each test, so lists written by one case are not
  // seen by the next.
  platform::fs::testing::ScratchDir dir_;
};

TEST_F(RecvAccessLists, NoListsGrantEveryone) {
  EXPECT_TRUE(ClientIpAllowed(Dir(), Ip(1, 2, 3, 4)));
  EXPECT_TRUE(SenderDomainAllowed(Dir(), "<joe@example.com>", Ip(1, 2, 3, 4)));
}

TEST_F(RecvAccessLists, IpYesWinsOverIpNo) {
  Write("IP.YES", "10\r\n");
  Write("IP.NO", "10.1\r\n");
  EXPECT_TRUE(ClientIpAllowed(Dir(), Ip(10, 1, 2, 3)));
  EXPECT_FALSE(ClientIpAllowed(Dir(), Ip(11, 1, 2, 3)));
}

TEST_F(RecvAccessLists, IpNoAloneRefusesItsEntries) {
  Write("ip.no", "192.168.*\n10.0.0.5\n");   // the file name is found case-blind
  EXPECT_FALSE(ClientIpAllowed(Dir(), Ip(192, 168, 4, 4)));
  EXPECT_FALSE(ClientIpAllowed(Dir(), Ip(10, 0, 0, 5)));
  EXPECT_TRUE(ClientIpAllowed(Dir(), Ip(10, 0, 0, 6)));
}

// The presence of IP.YES counts, not its content: with no lists everyone is granted, with an empty
// IP.YES even the loopback address is refused.
TEST_F(RecvAccessLists, EmptyIpYesGrantsNobody) {
  Write("IP.YES", "");
  EXPECT_FALSE(ClientIpAllowed(Dir(), Ip(127, 0, 0, 1)));
}

TEST_F(RecvAccessLists, UnreadableListsFailClosed) {
  // A name that cannot be read as a file (here a folder) is a list that is
  // there: an unreadable IP.YES must not open the server to everyone.
  ASSERT_EQ(platform::fs::MakeDirectory(dir_.File("IP.YES")), platform::fs::kOk);
  Write("IP.NO", "127\r\n");
  EXPECT_FALSE(ClientIpAllowed(Dir(), Ip(127, 0, 0, 1)));
  EXPECT_FALSE(ClientIpAllowed(Dir(), Ip(10, 0, 0, 1)));
  // An unreadable IP.NO is present and empty: it refuses nobody, and IP.YES
  // is still the first list asked.
  ASSERT_EQ(platform::fs::RemoveDirectory(dir_.File("IP.YES")), platform::fs::kOk);
  // The file must go before a folder can take its name.
  ASSERT_EQ(platform::fs::Remove(dir_.File("IP.NO")), platform::fs::kOk);
  ASSERT_EQ(platform::fs::MakeDirectory(dir_.File("IP.NO")), platform::fs::kOk);
  EXPECT_TRUE(ClientIpAllowed(Dir(), Ip(127, 0, 0, 1)));
}

TEST_F(RecvAccessLists, DomainYesAndNo) {
  Write("DOMAIN.YES", "*.example.com\r\nfriend.org\r\n");
  EXPECT_TRUE(SenderDomainAllowed(Dir(), "<a@mail.example.com>", Ip(1, 1, 1, 1)));
  EXPECT_TRUE(SenderDomainAllowed(Dir(), "<a@FRIEND.ORG>", Ip(1, 1, 1, 1)));
  EXPECT_FALSE(SenderDomainAllowed(Dir(), "<a@badexample.com>", Ip(1, 1, 1, 1)));
  // The empty sender address matches no entry, so a DOMAIN.YES list refuses it.
  EXPECT_FALSE(SenderDomainAllowed(Dir(), "<>", Ip(1, 1, 1, 1)));

  // With DOMAIN.YES gone the default turns round: a domain that no list names was refused above
  // and is granted below.
  platform::fs::Remove(dir_.File("DOMAIN.YES"));
  Write("DOMAIN.NO", "spam.test\r\n");
  EXPECT_FALSE(SenderDomainAllowed(Dir(), "<a@spam.test>", Ip(1, 1, 1, 1)));
  EXPECT_TRUE(SenderDomainAllowed(Dir(), "<a@ham.test>", Ip(1, 1, 1, 1)));
}

TEST_F(RecvAccessLists, DomainIpFirstMatchingLineDecides) {
  Write("DOMAIN.IP",
        "example.com 10.1.* 192.168.0.7\r\n"
        "example.com 172.16\r\n"          // never reached for example.com
        "*.corp.test 172.16.1\r\n"
        "lonely.test\r\n");
  Write("DOMAIN.NO", "other.test\r\n");
  EXPECT_TRUE(SenderDomainAllowed(Dir(), "<a@example.com>", Ip(10, 1, 3, 4)));
  EXPECT_TRUE(SenderDomainAllowed(Dir(), "<a@example.com>", Ip(192, 168, 0, 7)));
  EXPECT_FALSE(SenderDomainAllowed(Dir(), "<a@example.com>", Ip(172, 16, 0, 1)));
  EXPECT_TRUE(SenderDomainAllowed(Dir(), "<a@x.corp.test>", Ip(172, 16, 1, 9)));
  EXPECT_FALSE(SenderDomainAllowed(Dir(), "<a@x.corp.test>", Ip(172, 16, 2, 9)));
  EXPECT_FALSE(SenderDomainAllowed(Dir(), "<a@lonely.test>", Ip(1, 2, 3, 4)));
  // No line for the domain: the other lists decide.
  EXPECT_FALSE(SenderDomainAllowed(Dir(), "<a@other.test>", Ip(10, 1, 3, 4)));
  EXPECT_TRUE(SenderDomainAllowed(Dir(), "<a@fine.test>", Ip(10, 1, 3, 4)));
}

}  // namespace
}  // namespace qor::transports::smtprecv
