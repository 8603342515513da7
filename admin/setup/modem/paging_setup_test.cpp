// The paging setup on a scratch gateway with the provider template of
// tests/fixtures/setup/paging (SE Telia with login lines, SE Comviq, UK
// Vodafone, US SkyTel with COM12 and 4800 baud, DE Without Ext): the line
// forms of [Paging], the working copy, the provider page and OK.
#include "admin/setup/modem/paging_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/forms/testing/fixture_gateway.h"
#include "admin/setup/modem/area_code_setup.h"
#include "admin/setup/modem/country_code.h"
#include "connectors/modem/common/modem_log.h"
#include "connectors/modem/pagelink/paging_settings.h"
#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "core/module_ini.h"
#include "core/settings_text.h"
#include "core/testing/file_holder.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using Lines = std::vector<std::string>;

// ---- line forms -----------------------------------------------------------------------

TEST(PagingLines, NumbersLocalisedFromTheGatewaysCountry) {
  struct Case {
    const char *country, *prefix, *line, *want;
  };
  for (const Case& c : {
           Case{"1", "011", "Tel=+18007596366", "Tel=8007596366"},
           Case{"1", "011", "Tel=+447785016005", "Tel=011447785016005"},
           Case{"46", "00", "Tel=+46705181234", "Tel=0705181234"},
           Case{"46", "00", "Tel=+447785016005", "Tel=00447785016005"},
           Case{"46", "00", "Tel=0705181234", "Tel=0705181234"},    // no "+": never touched
           Case{"46", "00", "tel = +46 70 1", "Tel=0 70 1"},         // the rest as read
           Case{"44", "00", "Tel=+4", "Tel=004"},                    // shorter than the code: foreign
       }) {
    bool changed = false;
    Lines in = {"[SMS:X]", c.line};
    EXPECT_EQ(LocalisedNumbers(in, c.country, c.prefix, &changed)[1], c.want) << c.country << " " << c.line;
  }
  // Only provider sections; a second run finds nothing to convert.
  const Lines file = {"[Paging]", "Tel=+46", "[SMS:A]", "Tel=+4670", "[SMTP]", "Tel=+4670", "[sms:b]", "TEL=+4412"};
  bool changed = false;
  const Lines once = LocalisedNumbers(file, "46", "00", &changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(once, (Lines{"[Paging]", "Tel=+46", "[SMS:A]", "Tel=070", "[SMTP]", "Tel=+4670", "[sms:b]", "Tel=004412"}));
  EXPECT_EQ(LocalisedNumbers(once, "1", "011", &changed), once);
  EXPECT_FALSE(changed);
}

TEST(PagingLines, OneDefaultProviderLineAtTheEndOfThePagingBlock) {
  const Lines file = {"[General]", "=X", "[Paging]", "Dir=D", "4=NRT", "", "GateName=Late", "[SMS:A]", "Ext=NRT"};
  const Lines a = WithDefaultProviderLine(file, "NRT");
  EXPECT_EQ(a, (Lines{"[General]", "[Paging]", "Dir=D", "4=NRT", "=NRT", "", "GateName=Late", "[SMS:A]", "Ext=NRT"}));
  const Lines b = WithDefaultProviderLine(a, "NRC");
  EXPECT_EQ(b, (Lines{"[General]", "[Paging]", "Dir=D", "4=NRT", "=NRC", "", "GateName=Late", "[SMS:A]", "Ext=NRT"}));
  EXPECT_EQ(WithDefaultProviderLine(b, ""),
            (Lines{"[General]", "[Paging]", "Dir=D", "4=NRT", "", "GateName=Late", "[SMS:A]", "Ext=NRT"}));
  // [Paging] up to the next header, or to the end of the file.
  EXPECT_EQ(WithDefaultProviderLine({"[paging]", "Dir=D", "[SMS:A]"}, "NRA"),
            (Lines{"[paging]", "Dir=D", "=NRA", "[SMS:A]"}));
  EXPECT_EQ(WithDefaultProviderLine({"[Paging]", "Dir=D"}, "NRA"), (Lines{"[Paging]", "Dir=D", "=NRA"}));
}

// Every line form reads [Paging] by the one header rule: an area code the
// dialog lists can be deleted, and the default line lands in that section.
TEST(PagingLines, EverySpellingOfThePagingHeaderReadsAlike) {
  for (const char* header : {"[Paging]", "[ paging ]", " [PAGING] ", "\t[Pag ing]"}) {
    SCOPED_TRACE(header);
    const Lines file = {"[General]", "4=X", header, "Dir=D", "4=NRT", "[SMS:A]", "Ext=NRT"};
    bool removed = false;
    EXPECT_EQ(WithoutAreaCodeLines(file, "4", &removed),
              (Lines{"[General]", "4=X", header, "Dir=D", "[SMS:A]", "Ext=NRT"}));
    EXPECT_TRUE(removed);
    EXPECT_EQ(WithDefaultProviderLine(file, "NRT"),
              (Lines{"[General]", "4=X", header, "Dir=D", "4=NRT", "=NRT", "[SMS:A]", "Ext=NRT"}));
  }
}

TEST(PagingLines, AreaCodeLinesReadAndWritten) {
  struct Case {
    const char* line;
    bool area;
    const char *code, *ext, *cut, *prefix;
  };
  for (const Case& c : {Case{"46=NRT", true, "46", "NRT", "", ""},
                        Case{"46=NRT{CUT:46}{PREF:0}", true, "46", "NRT", "46", "0"},
                        Case{"7=NRC{PREF:8}", true, "7", "NRC", "", "8"},
                        Case{"-5=NRC", true, "-5", "NRC", "", ""},
                        Case{"4A=NRC", false, "", "", "", ""},
                        Case{"=NRC", false, "", "", "", ""},
                        Case{"DIR=C:\\X", false, "", "", "", ""}}) {
    AreaCodeLine a;
    ASSERT_EQ(ParseAreaCodeLine(c.line, &a), c.area) << c.line;
    if (!c.area) continue;
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.ext, c.ext);
    EXPECT_EQ(a.cut, c.cut);
    EXPECT_EQ(a.prefix, c.prefix);
  }
  EXPECT_EQ(AreaCodeValue("NRT", "", ""), "NRT");
  EXPECT_EQ(AreaCodeValue("NRT", "", "0"), "NRT {Pref:0}");
  EXPECT_EQ(AreaCodeValue("NRT", "46", "0"), "NRT {Cut:46} {Pref:0}");

  bool removed = false;
  const Lines file = {"[Paging]", "4=NRT", "46=NRT", " 4 6 =NRC", "461=NRT", "[Other]", "46=keep"};
  EXPECT_EQ(WithoutAreaCodeLines(file, "46", &removed), (Lines{"[Paging]", "4=NRT", "461=NRT", "[Other]", "46=keep"}));
  EXPECT_TRUE(removed);
  WithoutAreaCodeLines(file, "47", &removed);
  EXPECT_FALSE(removed);
}

TEST(PagingLines, CountryValueSplit) {
  struct Case {
    const char *value, *shown, *code, *prefix;
  };
  for (const Case& c : {Case{"46 (Sweden),00", "46 (Sweden)", "46", "00"}, Case{"1 (USA),011", "1 (USA)", "1", "011"},
                        Case{"49", "49", "49", ""}, Case{"49(),", "49()", "49", ""},
                        Case{"44 (UK),00,9", "44 (UK)", "44", "00,9"}, Case{"", "", "", ""}}) {
    CountryValue v = SplitCountryValue(c.value);
    EXPECT_EQ(v.shown, c.shown) << c.value;
    EXPECT_EQ(v.code, c.code) << c.value;
    EXPECT_EQ(v.prefix, c.prefix) << c.value;
  }
}

// ---- the dialog on files ------------------------------------------------------------------

const char kMain[] =
    "[General]\r\nHour=24\r\n\r\n"
    "[Paging]\r\nDir=\r\nReceipt=on\r\nPrefix=9\r\nCountry=46 (Sweden),00\r\nGateName=PAGER\r\ngatename=SMS\r\n"
    "4=NRT\r\n46=NRC {Cut:46}\r\n461=NRT {Pref:0}\r\n99=NRX\r\n=NRC\r\n\r\n"
    "[SMS:SE Comviq]\r\nProt=UCP\r\nExt=NRC\r\nTel=0708000150\r\nPort=COM3\r\nBaud=2400\r\nParity=O\r\nBits=8\r\n"
    "MaxMsg=10\r\nInit=COMVIQ.SCR\r\n\r\n"
    "[SMS:SE Telia]\r\nProt=UCP\r\nExt=NRT\r\nTel=+46705181234\r\nID=gw\r\nPW=secret\r\n\r\n"
    "[SMTP]\r\nDir=C:\\QOR\\SMTP\r\n";

struct PagingSetupTest : ::testing::Test {
  testing::FixtureGateway gw{false};
  core::GatewayState state;
  core::testing::TestUi boxes;

  PagingSetupTest() {
    state.GatewayDir = gw.Path();
    std::string sms;
    EXPECT_EQ(fs::ReadFile(core::testing::SourcePath("tests/fixtures/setup/paging/SMS.INI"), &sms), 0);
    gw.Write("SMS.INI", sms);
    gw.Write("QOR3.INI", kMain);
  }
  std::string Ini() const { return gw.Read("QOR3.INI"); }
  std::string Work(const PagingSetup& p) const {
    std::string text;
    EXPECT_EQ(fs::ReadFile(p.WorkFileName(), &text), 0);
    return text;
  }
  // The working copies left in the gateway directory.
  std::size_t Leftovers() const { return fs::FindFiles(gw.Path(), "*.$$$").size(); }
  static bool NoCountry() {
    ADD_FAILURE() << "country dialog";
    return false;
  }
  void OpenOk(PagingSetup& p) { ASSERT_TRUE(p.Open(NoCountry)); }
  int Find(const std::vector<std::string>& names, const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(PagingSetupTest, OpeningShowsTheSectionAndTheTwoProviderLists) {
  PagingSetup p(state);
  OpenOk(p);
  EXPECT_EQ(p.CountryCodeText(), "46 (Sweden)");
  EXPECT_EQ(p.LocalCountryCode(), "46");
  EXPECT_EQ(p.InternationalPrefix(), "00");
  EXPECT_TRUE(p.reportToSender);
  EXPECT_EQ(p.outsidePrefix, "9");
  EXPECT_EQ(p.gateNames, (std::vector<std::string>{"PAGER", "SMS"}));
  EXPECT_EQ(p.Installed(), (std::vector<std::string>{"SE Comviq", "SE Telia"}));
  EXPECT_EQ(p.Supported(), (std::vector<std::string>{"DE Without Ext", "UK Vodafone", "US SkyTel"}));
  // The first provider shows; it is the default (=NRC).
  EXPECT_EQ(p.Selected(), 0);
  EXPECT_TRUE(p.page.enabled);
  EXPECT_TRUE(p.page.isDefault);
  EXPECT_EQ(p.page.protocol, "UCP");
  EXPECT_EQ(p.page.tel, "0708000150");
  EXPECT_EQ(p.page.port, 3);
  EXPECT_STREQ(kBaudRates[p.page.baud], "2400");
  EXPECT_EQ(p.page.parity, 'O');
  EXPECT_EQ(p.page.bits, 8);
  EXPECT_EQ(p.page.maxMsg, "10");
  EXPECT_EQ(p.page.init, "COMVIQ.SCR");
  EXPECT_FALSE(p.page.loginEnabled);
  // The installed Telia number was localised in the working copy only.
  EXPECT_NE(Work(p).find("Tel=0705181234\r\n"), std::string::npos);
  EXPECT_EQ(Ini(), kMain);
  // Area-code rows: 99 has no provider with Ext NRX and is not listed.
  std::vector<AreaCodeRow> rows = p.AreaCodeRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].provider, "SE Telia");
  EXPECT_EQ(rows[0].code, "4");
  EXPECT_EQ(rows[1].provider, "SE Comviq");
  EXPECT_EQ(rows[1].cut, "46");
  EXPECT_EQ(rows[2].code, "461");
  EXPECT_EQ(rows[2].prefix, "0");
}

TEST_F(PagingSetupTest, TheWorkingCopyIsUniqueOwnerOnlyAndGoesWithTheDialog) {
  std::string first, second;
  {
    PagingSetup a(state), b(state);
    OpenOk(a);
    OpenOk(b);
    first = a.WorkFileName();
    second = b.WorkFileName();
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::BaseName(first).find("PAGEINI"), std::string::npos);
    unsigned mode = 0;
    ASSERT_EQ(fs::GetPermissions(first, &mode), 0);
    EXPECT_EQ(mode & 0777, 0600u);
    EXPECT_EQ(Leftovers(), 2u);
  }
  EXPECT_FALSE(fs::Exists(first));
  EXPECT_FALSE(fs::Exists(second));
  EXPECT_EQ(Ini(), kMain);
}

TEST_F(PagingSetupTest, FirstSetupTakesTheTemplateAndForcesTheCountry) {
  gw.Write("QOR3.INI", "[General]\r\nHour=24\r\n");
  {
    // Cancelled: nothing changes, nothing is left.
    PagingSetup p(state);
    int asked = 0;
    EXPECT_FALSE(p.Open([&] {
      ++asked;
      return false;
    }));
    EXPECT_EQ(asked, 1);
  }
  EXPECT_EQ(Ini(), "[General]\r\nHour=24\r\n");
  EXPECT_EQ(Leftovers(), 0u);

  PagingSetup p(state);
  ASSERT_TRUE(p.Open([&] {
    // The template's [Paging] arrived without its country list.
    EXPECT_EQ(Work(p), "[General]\r\nHour=24\r\n\r\n[Paging]\r\nDir=\r\nReceipt=ON\r\nPrefix=\r\n");
    return core::IniWriteValue(state, "Paging", "Country", "1 (USA),011", p.WorkFileName()) == 0;
  }));
  EXPECT_EQ(p.LocalCountryCode(), "1");
  EXPECT_TRUE(p.Installed().empty());
  EXPECT_EQ(p.Supported().size(), 5u);
  EXPECT_EQ(p.Selected(), -1);
  EXPECT_FALSE(p.page.enabled);
  EXPECT_EQ(p.page.protocol, "---");
  // Installing localises from country 1 with 011.
  ASSERT_TRUE(p.Install("US SkyTel"));
  ASSERT_TRUE(p.Install("UK Vodafone"));
  const std::string work = Work(p);
  EXPECT_NE(work.find("[SMS:US SkyTel]\r\nProt=TAP\r\nExt=NRS\r\nTel=8007596366\r\n"), std::string::npos) << work;
  EXPECT_NE(work.find("Tel=011447785016005\r\n"), std::string::npos) << work;
  EXPECT_EQ(p.Installed(), (std::vector<std::string>{"UK Vodafone", "US SkyTel"}));
  ASSERT_EQ(p.Save(), 0);
  // A second opening converts nothing more.
  PagingSetup again(state);
  OpenOk(again);
  EXPECT_EQ(Work(again), Ini());
}

TEST_F(PagingSetupTest, AMissingTemplate) {
  fs::Remove(gw.File("SMS.INI"));
  {
    // At first setup the dialog does not open.
    gw.Write("QOR3.INI", "[General]\r\n");
    boxes->Expect("SMS.INI could not be found!", ui::kIdOk, "I/O Error #2");
    PagingSetup p(state);
    EXPECT_FALSE(p.Open(NoCountry));
    EXPECT_EQ(Ini(), "[General]\r\n");
    EXPECT_EQ(Leftovers(), 0u);
  }
  // Otherwise it opens without providers.
  gw.Write("QOR3.INI", kMain);
  boxes->Expect("SMS.INI could not be found!", ui::kIdOk, "I/O Error #2");
  PagingSetup p(state);
  OpenOk(p);
  EXPECT_TRUE(p.Installed().empty());
  EXPECT_TRUE(p.Supported().empty());
  EXPECT_FALSE(p.page.enabled);
}

TEST_F(PagingSetupTest, OldSectionsUpgradedOnYes) {
  const std::string old =
      "[Paging]\r\nCountry=46 (Sweden),00\r\n\r\n[SMST]\r\nTel=0705\r\nInt14=ON\r\nInt14Port=2\r\n\r\n"
      "[SMSN]\r\nTel=+18005551234\r\n";
  gw.Write("QOR3.INI", old);
  {
    boxes->Expect("Upgrade Paging Setup?", ui::kIdNo, "Paging");
    PagingSetup p(state);
    OpenOk(p);
    EXPECT_NE(Work(p).find("[SMST]"), std::string::npos);
  }
  boxes->Expect("Upgrade Paging Setup?", ui::kIdYes, "Paging");
  PagingSetup p(state);
  OpenOk(p);
  const std::string work = Work(p);
  EXPECT_NE(work.find("[SMS:SE Telia]\r\nTel=0705\r\nExt=NRT\r\nProt=UCP\r\n"), std::string::npos) << work;
  EXPECT_EQ(work.find("Int14"), std::string::npos) << work;
  // The upgraded NDC number is foreign to Sweden.
  EXPECT_NE(work.find("[SMS:US NDC]\r\nTel=0018005551234\r\nExt=NRN\r\nProt=TAP\r\n"), std::string::npos) << work;
  EXPECT_EQ(p.Installed(), (std::vector<std::string>{"SE Telia"}));
}

TEST_F(PagingSetupTest, ProviderValuesShownAsStored) {
  // SkyTel: COM12 selects port 1 (only the fourth character counts); 4800 is
  // not offered and leaves the rate as it was; no MaxMsg reads Unlimited.
  PagingSetup p(state);
  OpenOk(p);
  ASSERT_TRUE(p.Install("US SkyTel"));
  ASSERT_TRUE(p.Install("UK Vodafone"));
  ASSERT_EQ(p.Installed(), (std::vector<std::string>{"SE Comviq", "SE Telia", "UK Vodafone", "US SkyTel"}));
  ASSERT_TRUE(p.SelectProvider(3));
  EXPECT_EQ(p.page.port, 1);
  EXPECT_STREQ(kBaudRates[p.page.baud], "2400");   // Comviq's, still selected
  EXPECT_EQ(p.page.parity, 'E');                    // empty counts as E
  EXPECT_EQ(p.page.bits, 7);
  EXPECT_EQ(p.page.maxMsg, "Unlimited");
  EXPECT_FALSE(p.page.loginEnabled);
  // Vodafone: no Port leaves SkyTel's port; 1200; MaxMsg 25.
  ASSERT_TRUE(p.SelectProvider(2));
  EXPECT_EQ(p.page.port, 1);
  EXPECT_STREQ(kBaudRates[p.page.baud], "1200");
  EXPECT_EQ(p.page.maxMsg, "25");
  EXPECT_EQ(p.page.tel, "00447785016005");
  // Telia: login lines present.
  ASSERT_TRUE(p.SelectProvider(1));
  EXPECT_TRUE(p.page.loginEnabled);
  EXPECT_EQ(p.page.id, "gw");
  EXPECT_EQ(p.page.pw, "secret");
  EXPECT_STREQ(kBaudRates[p.page.baud], "9600");   // empty selects 9600
}

TEST_F(PagingSetupTest, ProviderPageSavedIntoItsSection) {
  PagingSetup p(state);
  OpenOk(p);
  // Comviq shows: MaxMsg as typed when a whole number, else removed.
  struct Case {
    const char* typed;
    bool kept;
  };
  for (const Case& c : {Case{"0", true}, Case{"25", true}, Case{"Unlimited", false}, Case{"", false},
                        Case{"ten", false}}) {
    p.page.maxMsg = c.typed;
    ASSERT_TRUE(p.SelectProvider(0));
    const std::string work = Work(p);
    const bool has = work.find("MaxMsg=" + std::string(c.typed) + "\r\n") != std::string::npos;
    EXPECT_EQ(has, c.kept) << c.typed;
    EXPECT_EQ(work.find("MaxMsg=") != std::string::npos, c.kept) << c.typed;
  }
  p.page.tel = "0708999";
  p.page.port = 5;
  p.page.baud = 6;
  p.page.parity = 0;   // none checked: written as E
  p.page.bits = 0;     // none checked: written as 7
  p.page.init = "NEW.SCR";
  p.page.maxMsg = "3";
  ASSERT_TRUE(p.SelectProvider(1));   // Telia
  // Comviq's section got every key; it has no ID line, so no login keys.
  EXPECT_NE(Work(p).find("[SMS:SE Comviq]\r\nProt=UCP\r\nExt=NRC\r\nTel=0708999\r\nPort=COM5\r\nBaud=115200\r\n"
                         "Parity=E\r\nBits=7\r\nInit=NEW.SCR\r\nMaxMsg=3\r\n\r\n"),
            std::string::npos)
      << Work(p);
  // A blank in the login is refused; the page stays on Telia.
  p.page.id = "gw two";
  boxes->Expect("cannot hold blanks", ui::kIdOk, "Paging");
  EXPECT_FALSE(p.SelectProvider(0));
  EXPECT_EQ(p.Selected(), 1);
  p.page.id = "gw2";
  p.page.pw = "new pw";
  boxes->Expect("cannot hold blanks", ui::kIdOk, "Paging");
  EXPECT_NE(p.Save(), 0);
  EXPECT_EQ(Ini(), kMain);
  p.page.pw = "newpw";
  ASSERT_EQ(p.Save(), 0);
  EXPECT_NE(Ini().find("ID=gw2\r\nPW=newpw\r\n"), std::string::npos);
}

TEST_F(PagingSetupTest, DefaultProviderFollowsTheBox) {
  PagingSetup p(state);
  OpenOk(p);
  ASSERT_TRUE(p.Install("UK Vodafone"));
  ASSERT_TRUE(p.SelectProvider(1));   // Telia
  EXPECT_FALSE(p.page.isDefault);
  ASSERT_TRUE(p.SetDefault(true));
  ASSERT_TRUE(p.SelectProvider(2));   // Vodafone
  ASSERT_TRUE(p.SetDefault(true));
  std::string work = Work(p);
  EXPECT_EQ(work.find("\r\n=NRC"), std::string::npos);
  EXPECT_NE(work.find("99=NRX\r\n=NRV\r\n\r\n[SMS:SE Comviq]"), std::string::npos) << work;
  // Showing another provider and coming back leaves the line as it was.
  ASSERT_TRUE(p.SelectProvider(0));
  EXPECT_FALSE(p.page.isDefault);
  ASSERT_TRUE(p.SelectProvider(2));
  EXPECT_TRUE(p.page.isDefault);
  EXPECT_NE(Work(p).find("\r\n=NRV\r\n"), std::string::npos);
  ASSERT_TRUE(p.SetDefault(false));
  EXPECT_EQ(Work(p).find("\r\n="), std::string::npos);
  // A provider without Ext: the box, nothing changes.
  ASSERT_TRUE(p.Install("DE Without Ext"));
  ASSERT_EQ(p.Installed()[0], "DE Without Ext");
  ASSERT_TRUE(p.SelectProvider(0));
  const std::string before = Work(p);
  boxes->Expect("\"Ext\" keyword missing in section [SMS:DE Without Ext]", ui::kIdOk, "Error in QOR3.INI");
  EXPECT_FALSE(p.SetDefault(true));
  EXPECT_EQ(Work(p), before);
}

TEST_F(PagingSetupTest, RemovingProviders) {
  PagingSetup p(state);
  OpenOk(p);
  ASSERT_TRUE(p.Install("UK Vodafone"));
  // Remove the shown provider (Comviq) while others remain: its values are
  // not written back and the section is gone after OK; its area-code lines
  // stay in the file but leave the list.
  ASSERT_EQ(p.Selected(), 0);
  p.page.tel = "typed";
  ASSERT_TRUE(p.Remove("SE Comviq"));
  EXPECT_EQ(p.Installed(), (std::vector<std::string>{"SE Telia", "UK Vodafone"}));
  EXPECT_EQ(p.Supported(), (std::vector<std::string>{"DE Without Ext", "SE Comviq", "US SkyTel"}));
  EXPECT_EQ(p.Selected(), 0);
  EXPECT_EQ(p.page.tel, "0705181234");   // Telia now shows
  for (const AreaCodeRow& r : p.AreaCodeRows()) EXPECT_NE(r.provider, "SE Comviq");
  // Remove one above the shown: the remembered row no longer exists.
  ASSERT_TRUE(p.SelectProvider(1));   // Vodafone
  p.page.maxMsg = "7";
  ASSERT_TRUE(p.Remove("SE Telia"));
  EXPECT_EQ(p.Selected(), -1);
  EXPECT_FALSE(p.page.enabled);
  EXPECT_EQ(p.page.protocol, "---");
  // Choosing the remaining one shows its stored values; the cleared page
  // saved nothing.
  ASSERT_TRUE(p.SelectProvider(0));
  EXPECT_EQ(p.page.maxMsg, "25");
  EXPECT_EQ(p.page.tel, "00447785016005");
  ASSERT_EQ(p.Save(), 0);
  const std::string ini = Ini();
  EXPECT_EQ(ini.find("[SMS:SE Comviq]"), std::string::npos);
  EXPECT_EQ(ini.find("[SMS:SE Telia]"), std::string::npos);
  EXPECT_EQ(ini.find("typed"), std::string::npos);
  EXPECT_NE(ini.find("46=NRC {Cut:46}\r\n"), std::string::npos);
}

TEST_F(PagingSetupTest, AreaCodes) {
  PagingSetup p(state);
  OpenOk(p);
  const std::vector<std::string> providers = p.Installed();
  {
    // Adding one that exists replaces its line.
    AreaCodeSetup a(state, p.WorkFileName(), providers);
    a.SelectProvider("SE Comviq");
    a.code = "4";
    a.Shown();
    a.code = "4";
    a.prefix = "0";
    ASSERT_TRUE(a.Save());
  }
  {
    // 46 edited into 47: the line of 46 goes, 461 stays.
    AreaCodeSetup a(state, p.WorkFileName(), providers);
    a.SelectProvider("SE Telia");
    a.code = "46";
    a.Shown();
    a.code = "47";
    a.cut = "47";
    ASSERT_TRUE(a.Save());
  }
  {
    // Braces in the cut or prefix are refused; no provider keeps it open.
    AreaCodeSetup a(state, p.WorkFileName(), providers);
    a.code = "8";
    a.Shown();
    EXPECT_FALSE(a.OkEnabled());
    EXPECT_FALSE(a.Save());
    a.SelectProvider("SE Telia");
    EXPECT_TRUE(a.OkEnabled());
    for (const char* bad : {"{0", "0}"}) {
      a.prefix = bad;
      boxes->Expect("cannot be used in Cut or Prefix", ui::kIdOk);
      EXPECT_FALSE(a.Save());
      a.prefix.clear();
      a.cut = bad;
      boxes->Expect("cannot be used in Cut or Prefix", ui::kIdOk);
      EXPECT_FALSE(a.Save());
      a.cut.clear();
    }
  }
  {
    // A code that would not stand as the line's key is refused: an "=" ends
    // the key early ("=5" would even read as the default-provider line), a
    // "[" makes a section header of the line.
    AreaCodeSetup a(state, p.WorkFileName(), providers);
    a.SelectProvider("SE Telia");
    a.Shown();
    for (const char* bad : {"4=5", "=5", "[5", " [5]"}) {
      a.code = bad;
      boxes->Expect("\"=\" and \"[\" cannot be used in an Area Code.", ui::kIdOk, "Area Code Setup");
      EXPECT_FALSE(a.Save()) << bad;
    }
  }
  {
    // A code that is not a whole number is written but never listed.
    AreaCodeSetup a(state, p.WorkFileName(), providers);
    a.SelectProvider("SE Telia");
    a.code = "8x";
    a.Shown();
    ASSERT_TRUE(a.Save());
  }
  std::string work = Work(p);
  EXPECT_NE(work.find("\r\n4=NRC {Pref:0}\r\n461=NRT {Pref:0}\r\n99=NRX\r\n=NRC\r\n47=NRT {Cut:47}\r\n8x=NRT\r\n\r\n"),
            std::string::npos)
      << work;
  std::vector<std::string> codes;
  for (const AreaCodeRow& r : p.AreaCodeRows()) codes.push_back(r.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"4", "461", "47"}));
  // Deleting 4 leaves 461 and 47; No leaves everything.
  boxes->Expect("Delete area code?", ui::kIdNo, "Paging");
  EXPECT_FALSE(p.DeleteAreaCode("4"));
  boxes->Expect("Delete area code?", ui::kIdYes, "Paging");
  EXPECT_TRUE(p.DeleteAreaCode("4"));
  codes.clear();
  for (const AreaCodeRow& r : p.AreaCodeRows()) codes.push_back(r.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"461", "47"}));
}

TEST_F(PagingSetupTest, AreaCodeForAProviderWithoutExtWritesNothing) {
  PagingSetup p(state);
  OpenOk(p);
  ASSERT_TRUE(p.Install("DE Without Ext"));
  const std::string before = Work(p);
  AreaCodeSetup a(state, p.WorkFileName(), p.Installed());
  a.SelectProvider("DE Without Ext");
  a.code = "49";
  a.Shown();
  boxes->Expect("\"Ext\" keyword missing in section [SMS:DE Without Ext]", ui::kIdOk, "Error in QOR3.INI");
  EXPECT_TRUE(a.Save());
  EXPECT_EQ(Work(p), before);
}

TEST_F(PagingSetupTest, OkWritesTheSectionAndReplacesTheMainFile) {
  PagingSetup p(state);
  OpenOk(p);
  const std::string work = p.WorkFileName();
  p.reportToSender = false;
  p.outsidePrefix = "";
  boxes->Expect("Delete Gatename?", ui::kIdYes, "Delete");
  ASSERT_TRUE(p.DeleteGateName(0));
  p.AddGateName("BEEPER");
  p.page.tel = "0708000151";
  ASSERT_EQ(p.Save(), 0);
  EXPECT_FALSE(fs::Exists(work));
  EXPECT_TRUE(fs::IsDirectory(gw.File("GATES/PAGING/OUT")));
  EXPECT_TRUE(fs::IsDirectory(gw.File("GATES/PAGING/IN")));
  EXPECT_EQ(Ini(),
            "[General]\r\nHour=24\r\n\r\n"
            "[Paging]\r\nDir=" + gw.Path() + "\\GATES\\PAGING\r\nReceipt=OFF\r\nPrefix=\r\nCountry=46 (Sweden),00\r\n"
            "4=NRT\r\n46=NRC {Cut:46}\r\n461=NRT {Pref:0}\r\n99=NRX\r\n=NRC\r\nGateName=SMS\r\nGateName=BEEPER\r\n\r\n"
            "[SMS:SE Comviq]\r\nProt=UCP\r\nExt=NRC\r\nTel=0708000151\r\nPort=COM3\r\nBaud=2400\r\nParity=O\r\nBits=8\r\n"
            "MaxMsg=10\r\nInit=COMVIQ.SCR\r\n\r\n"
            "[SMS:SE Telia]\r\nProt=UCP\r\nExt=NRT\r\nTel=0705181234\r\nID=gw\r\nPW=secret\r\n\r\n"
            "[SMTP]\r\nDir=C:\\QOR\\SMTP\r\n");
  // Telia's password stands in the file: it is its owner's only.
  unsigned mode = 0;
  ASSERT_EQ(fs::GetPermissions(gw.File("QOR3.INI"), &mode), 0);
  EXPECT_EQ(mode & 0777, 0600u);
}

TEST_F(PagingSetupTest, EmptyGateNameListLeavesNoGateNameLine) {
  PagingSetup p(state);
  OpenOk(p);
  p.gateNames.clear();
  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(Ini().find("GateName"), std::string::npos);
  EXPECT_EQ(Ini().find("gatename"), std::string::npos);
}

TEST_F(PagingSetupTest, CancelAfterInstallsRemovalsAndEditsChangesNothing) {
  {
    PagingSetup p(state);
    OpenOk(p);
    ASSERT_TRUE(p.Install("US SkyTel"));
    ASSERT_TRUE(p.Remove("SE Telia"));
    p.page.tel = "1";
    ASSERT_TRUE(p.SelectProvider(1));
    ASSERT_TRUE(p.SetDefault(true));
    boxes->Expect("Delete area code?", ui::kIdYes);
    ASSERT_TRUE(p.DeleteAreaCode("46"));
    p.AddGateName("X");
  }
  EXPECT_EQ(Ini(), kMain);
  EXPECT_EQ(Leftovers(), 0u);
}

// The country list lives in the template: what the country dialog wrote
// there stays when the paging setup is then cancelled; the chosen location
// was only in the working copy.
TEST_F(PagingSetupTest, CountryListChangesStayWhenThePagingSetupIsCancelled) {
  {
    PagingSetup p(state);
    OpenOk(p);
    CountryCodeSetup c(state, p.WorkFileName());
    c.Open();
    c.Add({"Norway", "47", "00"});
    ASSERT_TRUE(c.Save());
    p.CountryChanged();
    EXPECT_EQ(p.CountryCodeText(), "47 (Norway)");
    EXPECT_EQ(p.LocalCountryCode(), "47");
  }
  EXPECT_EQ(Ini(), kMain);
  EXPECT_NE(gw.Read("SMS.INI").find("Country=44 (United Kingdom),00\r\nCountry=46 (Sweden),00\r\n"
                                    "Country=47 (Norway),00\r\nCountry=49(),\r\n"),
            std::string::npos)
      << gw.Read("SMS.INI");
}

// A template gone since opening: the install is refused with its box and
// nothing moves between the lists.
TEST_F(PagingSetupTest, AnInstallThatCannotCopyMovesNothing) {
  PagingSetup p(state);
  OpenOk(p);
  const std::string before = Work(p);
  ASSERT_EQ(fs::Remove(gw.File("SMS.INI")), 0);
  boxes->Expect("SMS.INI could not be found!", ui::kIdOk, "#2");
  boxes->Expect("Provider could not be copied!", ui::kIdOk, "Error");
  EXPECT_FALSE(p.Install("US SkyTel"));
  EXPECT_EQ(p.Installed(), (std::vector<std::string>{"SE Comviq", "SE Telia"}));
  EXPECT_EQ(p.Supported(), (std::vector<std::string>{"DE Without Ext", "UK Vodafone", "US SkyTel"}));
  EXPECT_EQ(Work(p), before);
}

// A module directory whose OUT cannot be made is reported, and OK goes on.
TEST_F(PagingSetupTest, AnOutDirectoryThatCannotBeMadeIsReportedAndOkGoesOn) {
  gw.Write("BLOCK", "a file where the module directory's parent should be");
  std::string main = kMain;
  const std::string dir = gw.Path() + "\\BLOCK\\PAGING";
  main.replace(main.find("Dir=\r\n"), 6, "Dir=" + dir + "\r\n");
  gw.Write("QOR3.INI", main);
  PagingSetup p(state);
  OpenOk(p);
  p.outsidePrefix = "8";
  boxes->Expect(gw.Path() + "/BLOCK/PAGING/OUT could not be created.", ui::kIdOk, "I/O error #3");
  ASSERT_EQ(p.Save(), 0);
  const std::string ini = Ini();
  EXPECT_NE(ini.find("\r\nDir=" + dir + "\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\r\nPrefix=8\r\n"), std::string::npos) << ini;
}

TEST_F(PagingSetupTest, OkRefusedWhenTheMainFileChangedMeanwhile) {
  PagingSetup p(state);
  OpenOk(p);
  ASSERT_TRUE(p.Install("US SkyTel"));
  // Another administrator saves meanwhile.
  const std::string theirs = std::string(kMain) + "\r\n[Other]\r\nKey=theirs\r\n";
  gw.Write("QOR3.INI", theirs);
  boxes->Expect("was changed by another program", ui::kIdOk, "Paging");
  EXPECT_NE(p.Save(), 0);
  EXPECT_EQ(Ini(), theirs);
  EXPECT_TRUE(fs::Exists(p.WorkFileName()));   // still open
}

TEST_F(PagingSetupTest, AMainFileHeldByAnotherProgramKeepsTheDialogOpen) {
  PagingSetup p(state);
  OpenOk(p);
  p.outsidePrefix = "7";
  {
    core::testing::FileHolder holder(gw.File("QOR3.INI"), core::kModeDenyWrite, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    boxes->Expect("Can not write QOR3.INI", ui::kIdOk, "I/O Error #5");
    EXPECT_NE(p.Save(), 0);
    EXPECT_EQ(Ini(), kMain);
    EXPECT_TRUE(fs::Exists(p.WorkFileName()));
  }
  // The same OK goes through once the file is free.
  ASSERT_EQ(p.Save(), 0);
  EXPECT_NE(Ini().find("\r\nPrefix=7\r\n"), std::string::npos);
}

// The paging module itself reads what OK wrote, from the module settings
// file the administrator generates afterwards.
TEST_F(PagingSetupTest, PagelinkReadsTheSetup) {
  PagingSetup p(state);
  OpenOk(p);
  p.outsidePrefix = "0";
  ASSERT_TRUE(p.SelectProvider(1));   // Telia
  p.page.maxMsg = "5";
  p.page.port = 4;
  ASSERT_EQ(p.Save(), 0);
  core::GenerateModuleInis(state);
  connectors::modem::ModemLog log;
  connectors::pagelink::PagingSettings read;
  ASSERT_TRUE(connectors::pagelink::LoadPagingSettings(gw.File("GATES/PAGING"), log, &read));
  EXPECT_EQ(read.prefix, "0");
  // The Dir OK wrote leads the module to the queue directories OK made.
  EXPECT_TRUE(fs::IsDirectory(read.moduleDir + "\\OUT")) << read.moduleDir;
  EXPECT_TRUE(fs::IsDirectory(read.moduleDir + "\\IN")) << read.moduleDir;
  const auto providers = connectors::pagelink::ReadProviders(read.copy);
  ASSERT_EQ(providers.size(), 2u);
  EXPECT_EQ(providers[0].name, "SE Comviq");
  EXPECT_EQ(providers[0].ext, "NRC");
  EXPECT_EQ(providers[0].port, "COM3");
  EXPECT_EQ(providers[0].maxMsg, 10);
  EXPECT_EQ(providers[1].name, "SE Telia");
  EXPECT_EQ(providers[1].letter, "M");   // UCP
  EXPECT_EQ(providers[1].tel, "0705181234");
  EXPECT_EQ(providers[1].port, "COM4");
  EXPECT_EQ(providers[1].id, "gw");
  EXPECT_EQ(providers[1].pw, "secret");
  EXPECT_EQ(providers[1].maxMsg, 5);
}

// The module reads [Paging] up to an empty line or the next header, never
// into the section after it.
TEST_F(PagingSetupTest, PagelinkStopsAtTheNextHeader) {
  gw.Write("PG/QORPAGE.INI", "[ Paging ]\r\nDir=C:\\P\r\n[Other]\r\nDir=C:\\O\r\nPrefix=7\r\n");
  connectors::modem::ModemLog log;
  connectors::pagelink::PagingSettings read;
  ASSERT_TRUE(connectors::pagelink::LoadPagingSettings(gw.File("PG"), log, &read));
  EXPECT_EQ(read.moduleDir, "C:\\P");
  EXPECT_EQ(read.prefix, "");
  EXPECT_EQ(read.copy.size(), 5u);
}

TEST_F(PagingSetupTest, GateNamesAndAreaCodesFromEveryPagingBlockAlike) {
  std::string main = kMain;
  const std::string more = "[ paging ]\r\nGateName=BLANKS\r\n47=NRT\r\n\r\n";
  main.insert(main.find("[SMS:SE Comviq]"), more);
  gw.Write("QOR3.INI", main);
  PagingSetup p(state);
  OpenOk(p);
  EXPECT_EQ(p.gateNames, (std::vector<std::string>{"PAGER", "SMS", "BLANKS"}));
  std::vector<std::string> codes;
  for (const AreaCodeRow& row : p.AreaCodeRows()) codes.push_back(row.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"4", "46", "461", "47"}));
}

TEST_F(PagingSetupTest, GateNamesFromThePagingSectionOnly) {
  gw.Write("QOR3.INI",
           "[SMTP]\r\nGateName=INTERNET\r\n[Paging]\r\nCountry=46 (S),00\r\nGateName=A\r\nGate Name=B\r\n"
           "GATENAME=" + std::string(300, 'C') + "\r\n\r\nGateName=after\r\n[X]\r\nGateName=D\r\n");
  PagingSetup p(state);
  OpenOk(p);
  // Up to the next header (an empty line does not end it here), the key
  // spelled without blanks, at most 255 characters.
  EXPECT_EQ(p.gateNames, (std::vector<std::string>{"A", std::string(255, 'C'), "after"}));
}

}  // namespace
}  // namespace qor::admin::setup
