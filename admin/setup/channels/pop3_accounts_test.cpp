#include "admin/setup/channels/pop3_accounts.h"

#include <gtest/gtest.h>

namespace qor::admin::setup::channels {
namespace {

TEST(SetupPop3Accounts, StoredPasswordForm) {
  struct Case {
    const char* typed;
    const char* stored;
    const char* readBack;
  };
  const Case cases[] = {
      {"a b", "a_b", "a b"},        // a blank inside
      {"a_b", "a__b", "a_b"},       // "_" doubled
      {"ab_", "ab_", "ab_"},        // a last "_" stays single
      {"ab  ", "ab", "ab"},         // trailing blanks go
      {"_", "_", "_"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeStoredPassword(c.typed), c.stored) << c.typed;
    EXPECT_EQ(DecodeStoredPassword(c.stored), c.readBack) << c.stored;
  }
  // A field ending in a letter and two underscores: one underscore, and the
  // read stops at the end of the field.
  EXPECT_EQ(DecodeStoredPassword("x__"), "x_");
}

TEST(SetupPop3Accounts, AccountLines) {
  std::string text;
  AccountFields f = ParseAccountLine(";10.0.0.5 joe@x.com joe se_cret Joe Smith", &text);
  EXPECT_FALSE(f.active);
  EXPECT_EQ(f.ip, "10.0.0.5");
  EXPECT_EQ(f.internetAddress, "joe@x.com");
  EXPECT_EQ(f.login, "joe");
  EXPECT_EQ(f.password, "se cret");
  EXPECT_EQ(text, "Joe Smith");
  f.active = true;
  EXPECT_EQ(BuildAccountLine(f, text), "10.0.0.5 joe@x.com joe se_cret Joe Smith");
}

TEST(SetupPop3Accounts, AddDomainAndUserAccounts) {
  Pop3Accounts a;
  a.Load("");
  a.AddDomainAccount();
  EXPECT_EQ(a.fields.internetAddress, "*");
  a.AddUserAccount("Ann Lee", "ann@x.com");   // stores the domain account first
  // A fresh user account pressed OK at once: IP, login and password empty.
  EXPECT_EQ(a.FileText(), " *   Domain Account\r\n ann@x.com   Ann Lee\r\n");
  EXPECT_EQ(a.DisplayTexts(), (std::vector<std::string>{"Domain Account", "Ann Lee"}));
}

TEST(SetupPop3Accounts, EditsLandInTheirLinesAndDeleteLeavesAnEmptyFile) {
  Pop3Accounts a;
  a.Load("\r\n;1.2.3.4 a@x a p A A\r\n   \r\n 1@x b q B B\r\n");
  ASSERT_EQ(a.Lines().size(), 2u);   // blank lines skipped
  EXPECT_EQ(a.Current(), 0);
  EXPECT_FALSE(a.fields.active);
  a.fields.active = true;
  a.fields.password = "new pw";
  a.Select(1);
  EXPECT_EQ(a.fields.login, "b");
  EXPECT_EQ(a.Lines()[0], "1.2.3.4 a@x a new_pw A A");
  a.fields.login = "b c";
  EXPECT_EQ(a.FieldWithBlank(), "Login:");
  a.DeleteCurrent();
  a.Select(0);
  a.DeleteCurrent();
  EXPECT_EQ(a.FileText(), "");
}

}  // namespace
}  // namespace qor::admin::setup::channels
