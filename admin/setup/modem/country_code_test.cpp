// The country list of SMS.INI as "Country Codes" shows, edits and writes it,
// and the chosen country in the paging setup's working copy.
#include "admin/setup/modem/country_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/forms/testing/fixture_gateway.h"
#include "admin/setup/modem/paging_setup.h"
#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "core/testing/file_holder.h"
#include "core/testing/test_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {
namespace {

namespace ui = platform::ui;

TEST(CountryRows, StoredValuesRowsAndBack) {
  struct Case {
    const char *stored, *row, *back;
  };
  for (const Case& c : {Case{"46 (Sweden),00", "46 (Sweden)==00==", "46 (Sweden),00"},
                        Case{"49", "49()====", "49(),"},              // a code only
                        Case{"49,00", "49 ()==00==", "49 (),00"},      // no name
                        Case{"1 (USA)", "1 (USA)==", "1 (USA),"},      // no comma
                        Case{"44 (UK),00,x", "44 (UK)==00,x==", "44 (UK),00,x"}})
  {
    EXPECT_EQ(CountryRowOf(c.stored), c.row) << c.stored;
    EXPECT_EQ(CountryValueOf(c.row), c.back) << c.stored;
  }
  // A row without brackets (none is built so, but a value is made of it).
  EXPECT_EQ(CountryValueOf("7==8=="), "7 (),8");

  struct Edit {
    const char *row, *country, *code, *prefix;
  };
  for (const Edit& e : {Edit{"46 (Sweden)==00==", "Sweden", "46", "00"}, Edit{"49()====", "", "49", ""},
                        Edit{"7==8==", "", "7", "8"}}) {
    CountryEntry got = CountryEntryOf(e.row);
    EXPECT_EQ(got.country, e.country) << e.row;
    EXPECT_EQ(got.code, e.code) << e.row;
    EXPECT_EQ(got.prefix, e.prefix) << e.row;
  }
  EXPECT_EQ(CountryRow({"Norway", "47", "00"}), "47 (Norway)==00==");
}

TEST(CountryEditor, OkNeedsCountryAndCodeWithoutBracketsOrCommas) {
  core::testing::TestUi boxes;
  CountryCodeEdit e;
  e.entry = {"Norway", "", "00"};
  EXPECT_FALSE(e.OkEnabled());
  EXPECT_FALSE(e.Save());
  e.entry = {"Norway", "47", "00"};
  EXPECT_TRUE(e.OkEnabled());
  EXPECT_TRUE(e.Save());
  for (CountryEntry bad : {CountryEntry{"Nor(way", "47", ""}, CountryEntry{"Norway)", "47", ""},
                           CountryEntry{"Nor,way", "47", ""}, CountryEntry{"Norway", "4,7", ""},
                           CountryEntry{"Norway", "(47", ""}}) {
    e.entry = bad;
    boxes->Expect("cannot be used in a country or its code", ui::kIdOk, "Country Codes");
    EXPECT_FALSE(e.Save()) << bad.country << " " << bad.code;
  }
  // The prefix is everything after the first comma: a comma there is kept.
  e.entry = {"Norway", "47", "00,1"};
  EXPECT_TRUE(e.Save());
}

struct CountryCodeTest : ::testing::Test {
  testing::FixtureGateway gw{false};
  core::GatewayState state;
  core::testing::TestUi boxes;
  const std::string sms =
      "[Paging]\r\nDir=\r\nCountry=46 (Sweden),00\r\nCountry=1 (USA),011\r\nCountry=49\r\n\r\n[SMS:A]\r\nExt=NRA\r\n";
  CountryCodeTest() {
    state.GatewayDir = gw.Path();
    gw.Write("SMS.INI", sms);
    gw.Write("WORK.INI", "[Paging]\r\nDir=\r\n");
  }
  std::string WorkFile() const { return gw.File("WORK.INI"); }
};

TEST_F(CountryCodeTest, ListBuiltSortedAndChoosingWritesOnlyTheWorkingCopy) {
  CountryCodeSetup c(state, WorkFile());
  c.Open();
  EXPECT_EQ(c.Rows(), (std::vector<std::string>{"1 (USA)==011==", "46 (Sweden)==00==", "49()===="}));
  EXPECT_FALSE(c.OkEnabled());
  EXPECT_FALSE(c.Save());
  c.selected = 2;
  ASSERT_TRUE(c.Save());
  EXPECT_EQ(gw.Read("WORK.INI"), "[Paging]\r\nDir=\r\nCountry=49(),\r\n");
  EXPECT_EQ(gw.Read("SMS.INI"), sms);
  // The paging setup reads the code part back without its brackets.
  EXPECT_EQ(SplitCountryValue("49(),").code, "49");
}

TEST_F(CountryCodeTest, AddedAndEditedCountriesRewriteTheWholeListSorted) {
  CountryCodeSetup c(state, WorkFile());
  c.Open();
  c.Add({"Norway", "47", "00"});
  EXPECT_EQ(c.Rows()[c.selected], "47 (Norway)==00==");
  c.Edit(0, {"Canada", "1", "011"});   // USA becomes Canada
  EXPECT_EQ(c.selected, 0);
  EXPECT_TRUE(c.ListChanged());
  ASSERT_TRUE(c.Save());
  EXPECT_EQ(gw.Read("SMS.INI"),
            "[Paging]\r\nDir=\r\nCountry=1 (Canada),011\r\nCountry=46 (Sweden),00\r\nCountry=47 (Norway),00\r\n"
            "Country=49(),\r\n\r\n[SMS:A]\r\nExt=NRA\r\n");
  EXPECT_EQ(gw.Read("WORK.INI"), "[Paging]\r\nDir=\r\nCountry=1 (Canada),011\r\n");
}

TEST_F(CountryCodeTest, CancelAfterAddingLeavesTheTemplate) {
  {
    CountryCodeSetup c(state, WorkFile());
    c.Open();
    c.Add({"Norway", "47", "00"});
  }
  EXPECT_EQ(gw.Read("SMS.INI"), sms);
  EXPECT_EQ(gw.Read("WORK.INI"), "[Paging]\r\nDir=\r\n");
}

// A template another program holds against writing: OK is refused with the
// box and the dialog keeps what was added, so the same OK can go through
// once the file is free; nothing reaches the working copy meanwhile.
TEST_F(CountryCodeTest, ATemplateThatCannotBeWrittenKeepsTheDialogOpen) {
  CountryCodeSetup c(state, WorkFile());
  c.Open();
  c.Add({"Norway", "47", "00"});
  {
    core::testing::FileHolder holder(gw.File("SMS.INI"), core::kModeDenyWrite, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    boxes->Expect("SMS.INI", ui::kIdOk, "I/O Error #5");
    EXPECT_FALSE(c.Save());
    EXPECT_EQ(gw.Read("SMS.INI"), sms);
    EXPECT_EQ(gw.Read("WORK.INI"), "[Paging]\r\nDir=\r\n");
  }
  ASSERT_TRUE(c.Save());
  EXPECT_NE(gw.Read("SMS.INI").find("Country=46 (Sweden),00\r\nCountry=47 (Norway),00\r\nCountry=49(),\r\n"),
            std::string::npos);
  EXPECT_EQ(gw.Read("WORK.INI"), "[Paging]\r\nDir=\r\nCountry=47 (Norway),00\r\n");
}

TEST_F(CountryCodeTest, TemplateWithoutCountriesGivesAnEmptyList) {
  gw.Write("SMS.INI", "[Paging]\r\nDir=\r\n");
  CountryCodeSetup c(state, WorkFile());
  c.Open();
  EXPECT_TRUE(c.Rows().empty());
  EXPECT_FALSE(c.OkEnabled());
  c.Add({"Sweden", "46", "00"});
  ASSERT_TRUE(c.Save());
  EXPECT_EQ(gw.Read("SMS.INI"), "[Paging]\r\nDir=\r\nCountry=46 (Sweden),00\r\n\r\n");
}

}  // namespace
}  // namespace qor::admin::setup
