// cc:Mail names: the escaping both ways, the header-only rule for recipients
// coming in, and the connector's settings.
#include "connectors/lan/ccvimlnk/cc_names.h"

#include <gtest/gtest.h>

namespace qor::connectors::lan {
namespace {

// The first three rows differ only in blanks at the start or before "(", and must give the same
// result.
TEST(CcMailName, EscapeAndUnescape) {
  struct Case {
    const char* in;
    const char* out;
  } escapes[] = {
      {"Smith John_X (Sales)", "Smith_John__X (Sales)"},
      {"  Smith John_X (Sales)", "Smith_John__X (Sales)"},
      {"Smith John_X   (Sales)", "Smith_John__X (Sales)"},
      {"Smith John_X", "Smith_John__X"},
      {"HQ", "HQ"},
      {"", ""},
  };
  for (const Case& c : escapes) EXPECT_EQ(EscapeCcMailName(c.in), c.out) << c.in;
  EXPECT_EQ(UnescapeCcMailName("Smith_John__X"), "Smith John_X");
  // The first two underscores form a pair and give "_"; the third stands alone and gives a blank.
  EXPECT_EQ(UnescapeCcMailName("a___b"), "a_ b");
}

// The cases vary one condition at a time. "HQ" is deliverable only while it is among the gates, so
// {"BRANCH"} turns the same address header-only. An empty full name matters only with fanDemand
// on. "jdoe" has no post office and is header-only either way. "Inter_net" matches "INTERNET"
// because the comparison unescapes and normalises, while the line itself keeps its spelling.
TEST(CcMailRecipient, HeaderOnlyRule) {
  core::ConversionTable input = core::IdentityTable();
  const std::vector<std::string> gates{"HQ", "INTERNET"};
  struct Case {
    const char* address;
    const char* fullName;
    bool fanDemand;
    std::vector<std::string> gates;
    const char* line;
    bool headerOnly;
  } cases[] = {
      {"Smith_John at HQ", "John Smith", false, gates, "John Smith at HQ", false},
      {"Smith_John at HQ", "John Smith", false, {"BRANCH"}, "John Smith at HQ", true},
      {"Smith_John at HQ", "", false, gates, "Smith_John at HQ", false},
      {"Smith_John at HQ", "", true, gates, "Smith_John at HQ", true},
      {"jdoe", "Jane Doe", true, gates, "jdoe", true},
      {"jdoe", "Jane Doe", false, gates, "jdoe", true},
      {"Doe at Inter_net", "", false, {"INTERNET"}, "Doe at Inter_net", false},
  };
  for (const Case& c : cases) {
    IncomingRecipient r = JudgeRecipient(c.address, c.fullName, c.fanDemand, c.gates, input);
    EXPECT_EQ(r.line, c.line) << c.address;
    EXPECT_EQ(r.headerOnly, c.headerOnly) << c.address << " / " << c.fullName;
  }
  // The changed table shows that mapping comes after the full name is put into the line, so the
  // "J" of "John" is converted as well.
  input['J'] = 'j';
  EXPECT_EQ(JudgeRecipient("x at HQ", "John", false, gates, input).line, "john at HQ") << "through the input table";
}

TEST(CcSettingsRead, SectionKeysDefaultsAndGateNames) {
  // The [CCMAIL] section stands between two others, so gate names are gathered from both before
  // and after it. Its own second GateName tests that the first one is kept.
  const std::string ini =
      "[XQTStartup]\r\nTZ=+0100\r\n\r\n[SMTP]\r\nGateName=Internet {smtp}\r\n"
      "[CCMAIL]\r\nDir=/gw/ccmail\r\nGateName=HQ {cc}\r\nGateName=BRANCH\r\nccDir=/gw/store\r\nQOR=qor\r\nPW=secret\r\n"
      "Int=0\r\nFanDemand=ON\r\nImmediateSync=OFF\r\nFirstName=1\r\nRTFFile=\r\n"
      "[UUCP]\r\nGATENAME=UUCPGATE\r\n";
  CcSettings s;
  ASSERT_TRUE(ParseCcSettings(ini, core::IdentityTable(), &s));
  EXPECT_EQ(s.dir, "/GW/CCMAIL") << "values arrive upper-cased";
  EXPECT_EQ(s.gateName, "HQ");
  EXPECT_EQ(s.ccDir, "/GW/STORE");
  EXPECT_EQ(s.qor, "QOR");
  EXPECT_EQ(s.pw, "SECRET");
  // Zero is a valid number and must not be replaced by the default of 5.
  EXPECT_EQ(s.interval, 0);
  EXPECT_EQ(s.charCode, 16);
  EXPECT_EQ(s.bodyCode, 16);
  // An empty RTFFile= overrides the default name; only a missing key leaves "MSGCC.RTF", as the
  // next settings text shows.
  EXPECT_EQ(s.rtfFile, "");
  EXPECT_TRUE(s.fanDemand);
  EXPECT_FALSE(s.immediateSync);
  EXPECT_FALSE(s.importExport);
  EXPECT_TRUE(s.firstNameFirst);
  // BRANCH, the second gate name of [CCMAIL], is missing here and appears only in the list of
  // CcSectionGateNames.
  EXPECT_EQ(s.gateNames, (std::vector<std::string>{"INTERNET", "UUCPGATE"}));
  EXPECT_EQ(CcSectionGateNames(ini, core::IdentityTable()), (std::vector<std::string>{"HQ", "BRANCH"}));

  CcSettings d;
  ASSERT_TRUE(ParseCcSettings("[CCMAIL]\r\nDIR=x\r\n", core::IdentityTable(), &d));
  EXPECT_EQ(d.interval, 5);
  EXPECT_EQ(d.rtfFile, "MSGCC.RTF");
  EXPECT_TRUE(d.immediateSync);
  EXPECT_FALSE(ParseCcSettings("[NOTES]\r\nDIR=x\r\n", core::IdentityTable(), &d));

  // A folder with a blank in its path keeps it.
  ASSERT_TRUE(ParseCcSettings("[CCMAIL]\r\nDIR = /gw/My Gate/cc \r\nccDir=/gw/cc store\r\n", core::IdentityTable(), &d));
  // The blanks around "=" and at the end of the line go, while the one inside the path stays.
  EXPECT_EQ(d.dir, "/GW/MY GATE/CC");
  EXPECT_EQ(d.ccDir, "/GW/CC STORE");

  // No fixed limit on the gate names.
  std::string many = "[CCMAIL]\r\n";
  // The first [S0] ends the [CCMAIL] section, so all 300 gate names count as those of other
  // sections.
  for (int i = 0; i < 300; ++i) many += "[S" + std::to_string(i) + "]\r\nGATENAME=G" + std::to_string(i) + "\r\n";
  ASSERT_TRUE(ParseCcSettings(many, core::IdentityTable(), &d));
  EXPECT_EQ(d.gateNames.size(), 300u);
}

}  // namespace
}  // namespace qor::connectors::lan
