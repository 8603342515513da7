/*
 * Feeds literal INI text to ParseLnSettings and checks the settings that come out, then checks the
 * helpers that find the gate's domain in map text and compare routing addresses. No file is read.
 * Some tests parse into the same LnSettings several times, so their expectations also depend on
 * each parse replacing what the one before it left.
 */
#include <gtest/gtest.h>

#include "connectors/lan/lnvimlnk/ln_link.h"

namespace qor::connectors::lan {
namespace {

TEST(LnSettings, SectionKeysAndTheMailboxFill) {
  LnSettings s;
  ASSERT_TRUE(ParseLnSettings("[SMTP]\r\nGateName=INTERNET\r\n[notes]\r\nDir = /srv/ln\r\nQOR=Mail Router.nsf\r\n"
                              "PW=Se cret\r\nInt=7\r\nGateName=Notes Gate {x}  \r\nGateName=Second\r\n"
                              "MailBox=SRV!!mail.box\r\nMailBoxNew=/srv/new\r\n\r\nNames=LATE.NSF\r\n",
                              &s));
  EXPECT_EQ(s.dir, "/SRV/LN");
  EXPECT_EQ(s.qor, "Mail Router.nsf") << "as written";
  EXPECT_EQ(s.pw, "Se cret");
  EXPECT_EQ(s.interval, 7);
  EXPECT_EQ(s.gateName, "Notes Gate") << "the first GATENAME, cut at { and trailing blanks";
  EXPECT_EQ(s.mailbox, "SRV!!mail.box");
  EXPECT_EQ(s.names, "SRV!!NAMES.NSF") << "filled from MAILBOX; the section ended at the empty line";
  EXPECT_EQ(s.syncNames, "SRV!!NAMES.NSF");
  EXPECT_EQ(s.rtfFile, "MSG.RTF");

  ASSERT_TRUE(ParseLnSettings("[NOTES]\r\nNames=A.NSF,B.NSF\r\nMailBox=LOCAL.BOX\r\n", &s));
  EXPECT_EQ(s.names, "A.NSF,B.NSF") << "an earlier NAMES stays";
  EXPECT_EQ(s.syncNames, "A.NSF") << "users go into one book, the first of NAMES";
  ASSERT_TRUE(ParseLnSettings("[NOTES]\r\nMailBox=LOCAL.BOX\r\n", &s));
  // The parse before left A.NSF,B.NSF here, so this also shows that old values do not survive.
  // LOCAL.BOX has no server part, so the default gets no SRV!! in front.
  EXPECT_EQ(s.names, "NAMES.NSF");
  EXPECT_FALSE(ParseLnSettings("[CCMAIL]\r\nDir=x\r\n", &s));

  // Without MAILBOX too; an explicit SYNCNAMES stays as written.
  ASSERT_TRUE(ParseLnSettings("[NOTES]\r\nNames= SALES.NSF , NAMES.NSF\r\n", &s));
  // The blanks around each name in the list are dropped before the first is taken.
  EXPECT_EQ(s.syncNames, "SALES.NSF");
  ASSERT_TRUE(ParseLnSettings("[NOTES]\r\nNames=A.NSF,B.NSF\r\nSyncNames=B.NSF\r\nMailBox=X\r\n", &s));
  EXPECT_EQ(s.syncNames, "B.NSF");
}

// The section ends at an empty line, and at the next header when none
// stands between: another section's keys are not the module's.
TEST(LnSettings, TheSectionEndsAtTheNextHeaderToo) {
  LnSettings s;
  ASSERT_TRUE(ParseLnSettings("[ Notes ]\r\nDir=/srv/ln\r\n[Other]\r\nGateName=Stranger\r\nInt=9\r\n", &s));
  EXPECT_EQ(s.dir, "/SRV/LN");
  EXPECT_EQ(s.gateName, "");
  // Int=9 belongs to [Other], so the interval keeps its default of 5.
  EXPECT_EQ(s.interval, 5);
}

// A folder with a blank in its path keeps it; the case goes as for the
// other values.
TEST(LnSettings, FoldersKeepTheirBlanks) {
  LnSettings s;
  ASSERT_TRUE(ParseLnSettings("[NOTES]\r\nDir = /srv/My Gate/ln \r\nMailBoxNew=/srv/new box\r\n", &s));
  EXPECT_EQ(s.dir, "/SRV/MY GATE/LN");
  EXPECT_EQ(s.mailboxNew, "/SRV/NEW BOX");
}

TEST(LnSettings, RealDomainAndRoutingAddresses) {
  // The gate name is looked up among the values, ignoring case, and the key of that line is the
  // answer; without a match the gate name itself comes back.
  EXPECT_EQ(RealDomain("OTHER=ELSEWHERE\r\nREAL=notes gate\r\n", "Notes Gate"), "REAL");
  EXPECT_EQ(RealDomain("OTHER=ELSEWHERE\r\n", "Notes Gate"), "Notes Gate");
  struct Case {
    const char* address;
    const char* comesIn;
  } cases[] = {{"a@b@REAL", "a @ b"}, {"a@b@real ", "a @ b"}, {"jdoe@REAL", "jdoe"},
               {"a@b@OTHER", "a@b @ OTHER"}, {"plain", "plain"}};
  // Only the part after the last @ is compared with the real domain, ignoring case and trailing
  // blanks: a@b@REAL becomes a @ b, while a@b@OTHER keeps its domain.
  for (const Case& c : cases) EXPECT_EQ(UnmatchedRoutingAddress(c.address, "REAL"), c.comesIn) << c.address;
  // One address may be a prefix of the other, in either order and in any case.
  EXPECT_TRUE(RoutingMatches("Jane Doe/HQ", "jane doe/hq@ACME"));
  EXPECT_TRUE(RoutingMatches("jane doe/hq@ACME", "Jane Doe/HQ"));
  EXPECT_FALSE(RoutingMatches("Jane", "John Doe"));
}

}  // namespace
}  // namespace qor::connectors::lan
