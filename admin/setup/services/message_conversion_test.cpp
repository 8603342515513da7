/*
 * Tests the conversion table from the parsing of one line up to the bytes that Save leaves in
 * DOMAINS.CNV. The first test calls the free functions directly; the others start an admin gateway
 * and run MessageConversion on its files. Whole file contents are compared, so line order and line
 * ends count too.
 */
#include "admin/setup/services/message_conversion.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup {
namespace {

using testing::StartedAdmin;
namespace fs = platform::fs;

TEST(SetupConversion, WhichLinesAreTheTable) {
  struct Case {
    const char* line;
    bool table;
    const char* domain;
    const char* code;
  } cases[] = {
      {"cnv@acme.com=MIME", true, "acme.com", "MIME"},
      {" cnv @ acme.org = rtf ", true, "acme.org", "RTF"},   // blanks gone, code upper-cased
      {"cnv@tokyo.jp=jp7", true, "tokyo.jp", "JP7"},
      {"cnv@no-code.com", true, "no-code.com", ""},
      {"CNV@shout.com=MIME", false, "", ""},                 // the prefix in capitals is no table line
      {"Cnv@mixed.com=MIME", false, "", ""},
      {"@old.com=new.com", false, "", ""},                   // an alias of the core
      {"jane@old.com=jane@new.com", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    auto parsed = ParseConversionLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.table) << c.line;
    // For a line outside the table there is no value to look into, and its domain and code columns
    // are just fillers.
    if (!parsed) continue;
    EXPECT_EQ(parsed->domain, c.domain) << c.line;
    EXPECT_EQ(parsed->code, c.code) << c.line;
  }
  EXPECT_EQ(ConversionChoices().size(), 12u);
  EXPECT_EQ(ConversionCode("SE  (ISO-646)"), "SE");
  EXPECT_EQ(ConversionCode("MS (Microsoft-TNEF)"), "MS");
  EXPECT_EQ(ConversionCode("MIMEJP7"), "MIMEJP7");
  EXPECT_EQ(DomainAsKept(" Sales. Example .COM "), "sales.example.com");
}

TEST(SetupConversion, AliasesAndUnknownCodesSurviveEveryOk) {
  StartedAdmin st;
  const std::string before =
      "@old.com=new.com\r\n"
      "CNV@shout.com=MIME\r\n"
      " cnv @ acme.org = rtf \r\n"
      "jane@old.com=jane@new.com\r\n"
      "cnv@tokyo.jp=jp7\r\n";
  st.gw.Write("GATES/DOMAINS.CNV", before);
  const std::string expected =
      "@old.com=new.com\r\n"
      "CNV@shout.com=MIME\r\n"
      "jane@old.com=jane@new.com\r\n"
      "cnv@acme.org=RTF\r\n"
      "cnv@tokyo.jp=JP7\r\n";
  // The first round turns the mixed input into the normal form; the next two read that output and
  // must give the same bytes again.
  for (int round = 0; round < 3; ++round) {
    MessageConversion c(st.s.gateway);
    ASSERT_TRUE(c.Open());
    ASSERT_EQ(c.Domains(), (std::vector<std::string>{"acme.org", "tokyo.jp"}));
    c.Select(1);
    // JP7 is not offered: it becomes an entry of its own and is kept.
    ASSERT_EQ(c.Entries().size(), 13u);
    EXPECT_EQ(c.Entries()[static_cast<std::size_t>(c.Chosen())], "JP7");
    // Leaving tokyo.jp stores its shown entry through ConversionCode, which has to give back "JP7"
    // unchanged.
    c.Select(0);
    EXPECT_EQ(c.Entries()[static_cast<std::size_t>(c.Chosen())], "RTF  (Rich Text Format)");
    ASSERT_EQ(c.Save(), 0);
    EXPECT_EQ(st.gw.Read("GATES/DOMAINS.CNV"), expected) << "round " << round;
  }
}

TEST(SetupConversion, AddChooseEditDeleteAndTheRefusedDomain) {
  StartedAdmin st;
  st.gw.Write("GATES/DOMAINS.CNV", "@old.com=new.com\r\ncnv@a.com=MIME\r\n");
  MessageConversion c(st.s.gateway);
  ASSERT_TRUE(c.Open());
  ASSERT_TRUE(c.Add(" Example .COM"));
  // Index 0 is a.com from the file, so the new domain lands at 1.
  EXPECT_EQ(c.Shown(), 1);
  EXPECT_EQ(c.Entries()[static_cast<std::size_t>(c.Chosen())], "MIME");
  c.Choose(1);   // SE  (ISO-646)
  // "=" would end the key early: refused, nothing changes.
  EXPECT_FALSE(c.Add("evil.com=RTF\r\ncnv@other"));
  EXPECT_FALSE(c.Edit("x=y"));
  EXPECT_EQ(c.Domains().size(), 2u);
  c.Select(0);   // storing the SE choice of example.com
  ASSERT_TRUE(c.Edit("A.Org"));
  c.Choose(3);   // HTML for the renamed a.org
  // Selecting the shown row again stores HTML for a.org. The deletion must take that code along
  // and not pass it to example.com, which then moves to index 0.
  c.Select(0);
  c.DeleteShown();
  EXPECT_EQ(c.Shown(), -1);
  ASSERT_TRUE(c.Add("b.net"));
  ASSERT_EQ(c.Save(), 0);
  EXPECT_EQ(st.gw.Read("GATES/DOMAINS.CNV"), "@old.com=new.com\r\ncnv@example.com=SE\r\ncnv@b.net=MIME\r\n");
}

TEST(SetupConversion, OpeningMakesAMissingTableAndCancelLeavesIt) {
  StartedAdmin st;
  fs::Remove(st.gw.File("GATES/DOMAINS.CNV"));
  {
    // The block destroys the object without a Save, as a cancelled dialog would, so the added
    // domain exists in memory alone.
    MessageConversion c(st.s.gateway);
    ASSERT_TRUE(c.Open());
    EXPECT_TRUE(c.Domains().empty());
    ASSERT_TRUE(c.Add("never.saved"));
  }
  EXPECT_TRUE(fs::Exists(st.gw.File("GATES/DOMAINS.CNV")));
  // Empty content shows that Open made the file and that Add wrote nothing to it.
  EXPECT_EQ(st.gw.Read("GATES/DOMAINS.CNV"), "");
}

}  // namespace
}  // namespace qor::admin::setup
