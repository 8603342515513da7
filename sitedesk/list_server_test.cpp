/*
 * Tests the name table, the reading of ListServ sections and the changes to member files, the
 * latter on real files in a scratch directory. The fixture writes a settings file and loads it
 * through WebLoadListServer, so parsing is tested together with the file read. The member-file
 * tests then compare the exact bytes left on disk, line ends included. The last one goes through
 * Reply with a scripted link, to see what a client would be sent.
 */
#include "sitedesk/list_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"
#include "sitedesk/reply.h"
#include "sitedesk/testing/scripted_link.h"
#include "sitedesk/web_log.h"

namespace qor::sitedesk {
namespace {

namespace fs = platform::fs;

class ListServerTest : public ::testing::Test {
 protected:
  ListServerData Load(const std::string& ini) {
    dir_.Write("QOR3.INI", ini);
    return WebLoadListServer(dir_.File("QOR3.INI"), log_);
  }
  // Must stay declared before log_, whose initializer calls dir_.Path(): members are initialized
  // in the order of declaration.
  platform::fs::testing::ScratchDir dir_;
  WebLogger log_{dir_.Path(), false};
  MemberFiles files_;
};

// Covers both layers of Lookup's result: "novalue" is found but holds nothing, "missing" is not
// found at all.
TEST(NameValueTableTest, CaseBlindFirstWinsAndFull) {
  NameValueTable t;
  t.AddNameValue("Sales team", "SALES.SUB");
  t.AddNameValue("SALES TEAM", "OTHER.SUB");
  t.AddNameValue("NoValue", std::nullopt);
  EXPECT_EQ(t.LookupNameValue("sales team"), "SALES.SUB");
  EXPECT_TRUE(t.Lookup("novalue").has_value());
  EXPECT_FALSE(t.Lookup("novalue")->has_value());
  EXPECT_FALSE(t.Lookup("missing").has_value());
  // A nameless entry is free and taken by the next pair.
  t.AddNameValue(std::nullopt, "lost");
  // Takes over the nameless entry instead of adding one, so three named pairs and that entry still
  // make 4.
  t.AddNameValue("x", "y");
  EXPECT_EQ(t.Size(), 4u);
  // With 4 entries in place, 2048 - 4 = 2044 more fit, n0 to n2043; n2044 and later are dropped.
  for (int i = 0; i < 3000; ++i) t.AddNameValue("n" + std::to_string(i), "v");
  EXPECT_EQ(t.Size(), NameValueTable::kCapacity);
  EXPECT_TRUE(t.LookupNameValue("n2043").has_value());
  EXPECT_FALSE(t.LookupNameValue("n2044").has_value());
}

// The two ListServ parts differ in letter case and have another section between them, whose
// Display line must not be taken.
TEST_F(ListServerTest, DisplayLinesOfEverySectionPart) {
  ListServerData d = Load(
      "[ListServ]\r\nDir=C:\\QOR\\LIST  \r\nGateName=LISTSERV\r\nDisplay=SALES.SUB:Sales team \r\n"
      "Display=DUP.LST:Sales team\r\nDisplayNoEq\r\nDisplay=NOCOLON\r\n[Other]\r\nDisplay=OTHER.SUB:Other\r\n"
      "[LISTSERV]\r\ndisplay=TECH.LST:Tech: inner\r\n DISPLAY=INDENT.SUB:Indented\r\n");
  EXPECT_EQ(d.dir, "C:\\QOR\\LIST");
  EXPECT_EQ(d.table.LookupNameValue("Sales team"), "SALES.SUB");
  EXPECT_EQ(d.table.LookupNameValue("Tech: inner"), "TECH.LST");
  EXPECT_FALSE(d.table.LookupNameValue("Other").has_value());
  EXPECT_FALSE(d.table.LookupNameValue("Indented").has_value());   // keys start in the first column
  // SALES.SUB, DUP.LST and TECH.LST: the duplicate name takes an entry although lookups do not
  // reach it.
  EXPECT_EQ(d.table.Size(), 3u);
}

// The second case has no '=', so the line is skipped and the directory stays empty.
TEST_F(ListServerTest, AnyKeyBeginningDirIsTheDirectory) {
  EXPECT_EQ(Load("[ListServ]\r\nDirectory=D:\\L\r\n").dir, "D:\\L");
  EXPECT_EQ(Load("[ListServ]\r\nDir\r\n").dir, "");
}

TEST_F(ListServerTest, WithoutDirMembersAreInTheGatewayDirectory) {
  ListServerData d = Load("[ListServ]\r\nDisplay=SALES.SUB:Sales\r\n");
  EXPECT_EQ(MemberFilePath(d, dir_.Path(), "sales"), dir_.Path() + "\\SALES.SUB");
  EXPECT_FALSE(MemberFilePath(d, dir_.Path(), "nobody").has_value());
  // The directory already ends in a backslash, so GatewayPath must not put in a second one.
  d = Load("[ListServ]\r\nDir=/srv/list\\\r\nDisplay=SALES.SUB:Sales\r\n");
  EXPECT_EQ(MemberFilePath(d, dir_.Path(), "Sales"), "/srv/list\\SALES.SUB");
}

// Three lines match: the first, the one with inner blanks and the last, which has no line end. The
// kept line with a trailing tab comes back without it.
TEST_F(ListServerTest, RemoveEveryCopyIgnoringWhiteSpace) {
  dir_.Write("S.SUB",
           "MIME@INET {a@b.test}\r\n\r\nMIME@INET { a@b.test } \r\n-@INET {c@d.test}\t\r\nmime@inet {a@b.test}\r\n"
           "MIME@INET {a@b.test}");
  EXPECT_TRUE(files_.RemoveListMember(dir_.File("S.SUB"), "  MIME@INET {a@b.test}  "));
  // Empty lines stay; other letter case is another member.
  EXPECT_EQ(dir_.Read("S.SUB"), "\r\n-@INET {c@d.test}\r\nmime@inet {a@b.test}\r\n");
}

// Covers a failed read, for the missing file, and a failed replacement, for the read-only one.
TEST_F(ListServerTest, RemovalFailuresKeepTheFile) {
  EXPECT_FALSE(files_.RemoveListMember(dir_.File("MISSING.SUB"), "x"));
  dir_.Write("RO.SUB", "a\r\nb\r\n");
  fs::SetReadOnly(dir_.File("RO.SUB"), true);
  EXPECT_FALSE(files_.RemoveListMember(dir_.File("RO.SUB"), "a"));
  EXPECT_EQ(dir_.Read("RO.SUB"), "a\r\nb\r\n");
  // No temporary file is left behind.
  EXPECT_EQ(fs::FindFiles(dir_.Path(), "*.*").size(), 1u);
}

// Eight threads add ten distinct lines each, m0 to m79, to one file. If two changes could read the
// same old text, the later write would wipe out the earlier line.
TEST_F(ListServerTest, AppendsNeedTheFileAndNeverLoseOne) {
  EXPECT_FALSE(files_.AppendListMember(dir_.File("MISSING.SUB"), "x"));
  EXPECT_FALSE(fs::Exists(dir_.File("MISSING.SUB")));
  dir_.Write("S.SUB", "");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        files_.AppendListMember(dir_.File("S.SUB"), "m" + std::to_string(t * 10 + i));
        // Matches no line but still rewrites the whole file, so removals compete with appends as
        // well: four times per thread, at i = 0, 3, 6 and 9.
        if (i % 3 == 0) files_.RemoveListMember(dir_.File("S.SUB"), "gone");
      }
    });
  for (std::thread& t : threads) t.join();
  std::string text = dir_.Read("S.SUB");
  // The CR LF in the search keeps "m1" from being found inside "m10".
  for (int i = 0; i < 80; ++i) EXPECT_NE(text.find("m" + std::to_string(i) + "\r\n"), std::string::npos) << i;
}

TEST_F(ListServerTest, AppendThatCannotBeDoneEndsWithTheReadErrorPage) {
  ListServerData d = Load("[ListServ]\r\nDisplay=SALES.SUB:Sales\r\n");
  // Two ways to fail: "Sales" is in the table but its file does not exist yet, "Nobody" is not in
  // the table.
  for (const char* display : {"Sales", "Nobody"}) {
    testing::ScriptedLink link;
    Reply reply(link, 60, log_, 0);
    EXPECT_THROW(AppendListMember(reply, files_, d, dir_.Path(), display, "x"), RequestEnded);
    EXPECT_NE(link.sent.find("Error reading file: <B>"), std::string::npos);
  }
  dir_.Write("SALES.SUB", "a\r\n");
  testing::ScriptedLink link;
  Reply reply(link, 60, log_, 0);
  AppendListMember(reply, files_, d, dir_.Path(), "sales", "MIME@INET {b@c.test}");
  // On success nothing is sent; the reply is left to the caller.
  EXPECT_EQ(link.sent, "");
  EXPECT_EQ(dir_.Read("SALES.SUB"), "a\r\nMIME@INET {b@c.test}\r\n");
}

}  // namespace
}  // namespace qor::sitedesk
