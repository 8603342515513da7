// The address rule page without a window: selections to rules and back, the
// rules the page cannot show, and the examples of sample names.
#include "admin/setup/lan/address_rule.h"

#include <gtest/gtest.h>

namespace qor::admin::setup {
namespace {

using F = AddressForm;
using S = Separator;

const RuleSelection kPrimaryStart{};
const RuleSelection kSecondaryStart{F::kNone, 0, 0, S::kPeriod};

TEST(SetupAddressRule, SelectionsToRuleAndBack) {
  struct Case {
    RuleSelection selection;
    const char* rule;
  } cases[] = {
      {{F::kFirstLast, 1, 0, S::kDash}, "F(1)-LastName"},
      {{F::kLastFirst, 0, 0, S::kPeriod}, "LastName.FirstName"},
      {{F::kLoginName, 0, 0, S::kNone}, "QOR"},
      {{F::kLoginName, 0, 0, S::kUnderscore}, "_QOR"},
      {{F::kFirstName, 3, 0, S::kNone}, "F(3)"},
      {{F::kLastFirst, 2, 8, S::kUnderscore}, "L(8)_F(2)"},
      {{F::kExchangeSmtp, 0, 0, S::kNone}, "EXCHANGE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildAddressRule(c.selection), c.rule);
    EXPECT_EQ(ReadAddressRule(c.rule, kPrimaryStart, true), c.selection) << c.rule;
    EXPECT_TRUE(RuleRepresentable(c.rule, kPrimaryStart, true)) << c.rule;
  }
  // Stored in another case it reads back the same.
  EXPECT_EQ(ReadAddressRule("lastname . firstname", kPrimaryStart, false),
            (RuleSelection{F::kLastFirst, 0, 0, S::kPeriod}));
  // Without MS Exchange the word is no form: the initial item stays.
  EXPECT_EQ(ReadAddressRule("EXCHANGE", kSecondaryStart, false).form, F::kNone);
}

TEST(SetupAddressRule, ALastNameAloneKeepsTheInitialItemWithItsCount) {
  EXPECT_EQ(ReadAddressRule("L(3)", kPrimaryStart, false), (RuleSelection{F::kLoginName, 0, 3, S::kNone}));
  EXPECT_EQ(ReadAddressRule("LastName", kSecondaryStart, false), (RuleSelection{F::kNone, 0, 0, S::kNone}));
}

TEST(SetupAddressRule, RulesThePageCannotShowAreWrittenBackUntilChanged) {
  for (const char* stored : {"F(9).LastName", "F(x)", "SHORTNAME", "L(3)", "QOR."}) {
    EXPECT_FALSE(RuleRepresentable(stored, kPrimaryStart, false)) << stored;
    AddressRulePage page;
    page.Load(stored, stored, false, "");
    EXPECT_EQ(page.PrimaryRule(), stored);
    EXPECT_EQ(page.SecondaryRule(), stored);
    page.primary.separator = page.primary.separator == S::kDash ? S::kPeriod : S::kDash;
    EXPECT_NE(page.PrimaryRule(), stored);   // a changed selection builds the rule
    EXPECT_EQ(page.SecondaryRule(), stored);
  }
  // An empty primary rule is the page's own start: built on the first showing.
  AddressRulePage page;
  page.Load("", "", false, "");
  EXPECT_EQ(page.PrimaryRule(), ".QOR");
  EXPECT_EQ(page.SecondaryRule(), "");
}

TEST(SetupAddressRule, Examples) {
  struct Case {
    const char* name;
    RuleSelection primary;
    RuleSelection secondary;
    bool ae;
    bool lastBlank;
    const char* primaryExample;
    const char* secondaryExample;
  } cases[] = {
      {"Ann Lee Smith", {F::kFirstLast, 0, 0, S::kPeriod}, kSecondaryStart, false, false, "Ann.Lee.Smith@company.com",
       "-"},
      {"Ann Lee Smith", {F::kFirstLast, 0, 0, S::kNone}, kSecondaryStart, false, false, "AnnLeeSmith@company.com",
       "-"},
      {"Annabel Smith", {F::kFirstName, 3, 0, S::kPeriod}, {F::kLoginName, 0, 0, S::kDash}, false, false,
       "Ann@company.com", "loginname@company.com"},
      {"J\xF6rg M\xFCller", {F::kLastFirst, 0, 1, S::kUnderscore}, kSecondaryStart, true, false,
       "M_Joerg@company.com", "-"},
      {"J\xF6rg M\xFCller", {F::kLastFirst, 0, 1, S::kUnderscore}, kSecondaryStart, false, false,
       "M_Jorg@company.com", "-"},
      // The separator does not end an address whose last part is empty.
      {"Cher", {F::kFirstLast, 0, 0, S::kDash}, {F::kLastFirst, 0, 0, S::kNone}, false, false, "Cher@company.com",
       "Cher@company.com"},
      // MS Mail "Last Name First Name": the last blank splits.
      {"Smith Ann", {F::kFirstLast, 0, 0, S::kPeriod}, kSecondaryStart, false, true, "Ann.Smith@company.com", "-"},
      {"   ", {F::kFirstLast, 0, 0, S::kPeriod}, kSecondaryStart, false, false, "-", "-"},
  };
  for (const Case& c : cases) {
    AddressRulePage page;
    page.primary = c.primary;
    page.secondary = c.secondary;
    page.ae = c.ae;
    page.sampleName = c.name;
    page.splitAtLastBlank = c.lastBlank;
    page.MakeExample();
    EXPECT_EQ(page.PrimaryExample(), c.primaryExample) << c.name;
    EXPECT_EQ(page.SecondaryExample(), c.secondaryExample) << c.name;
  }
}

TEST(SetupAddressRule, AnEmptiedNameShowsDashesAndTheRulesFollowTheSelections) {
  AddressRulePage page;
  page.Load("F(1)-LastName", "", false, "");
  page.sampleName = "";
  page.MakeExample();
  EXPECT_EQ(page.PrimaryExample(), "-");
  EXPECT_EQ(page.PrimaryRule(), "F(1)-LastName");
  // A selection changed meanwhile is what OK stores.
  page.primary.separator = S::kPeriod;
  page.MakeExample();
  EXPECT_EQ(page.PrimaryRule(), "F(1).LastName");
}

TEST(SetupAddressRule, ExampleDomainFollowsTheFirstGateName) {
  EXPECT_EQ(ExampleDomain("HQ {hq.example.com sales.example.com}"), "hq.example.com");
  EXPECT_EQ(ExampleDomain("HQ {hq.example.com}"), "hq.example.com");
  EXPECT_EQ(ExampleDomain("HQ"), "company.com");
  EXPECT_EQ(ExampleDomain("HQ {}"), "company.com");
  AddressRulePage page;
  page.Load("FirstName", "", false, "HQ {hq.example.com}");
  EXPECT_EQ(page.PrimaryExample(), "Jorg@hq.example.com");
  page.ae = true;
  page.MakeExample();
  EXPECT_EQ(page.PrimaryExample(), "Joerg@hq.example.com");
  EXPECT_EQ(page.PrimaryRule(), "FirstName");   // AE changes no rule
}

TEST(SetupAddressRule, ExchangeSmtpEmptiesTheSecondary) {
  AddressRulePage page(AddressRuleOptions{"User ID", "userid", true});
  page.Load("exchange", "", false, "");
  EXPECT_EQ(page.primary.form, F::kExchangeSmtp);
  page.primary.form = F::kFirstName;
  page.secondary.form = F::kLoginName;
  page.ChooseExchangeSmtp();
  EXPECT_EQ(page.PrimaryRule(), "EXCHANGE");
  EXPECT_EQ(page.SecondaryRule(), "");
  EXPECT_EQ(page.PrimaryExample(), "-");
  EXPECT_EQ(page.SecondaryExample(), "-");

  // Stored beside a secondary rule: loaded as chosen, the secondary is None.
  AddressRulePage stored(AddressRuleOptions{"User ID", "userid", true});
  stored.Load("EXCHANGE", "QOR", false, "");
  EXPECT_EQ(stored.secondary.form, F::kNone);
  EXPECT_EQ(stored.SecondaryRule(), "");
}

}  // namespace
}  // namespace qor::admin::setup
