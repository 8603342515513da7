/*
 * Tests the form parser and the conversion prefix directly, and the rest through whole requests.
 * The fixture sets up a scratch directory with one list owner, user 1, and his member file; a test
 * posts as that owner through Serve and then compares the file's bytes, the returned page or the
 * collected log. Two edits at the same time and an owner whose record was deleted are covered as
 * well.
 */
#include "sitedesk/list_owner.h"

#include <gtest/gtest.h>

#include <thread>

#include "sitedesk/testing/directory.h"

namespace qor::sitedesk {
namespace {

using core::UserRecord;
using testing::Request;
using testing::Serve;

// The body mixes the separators: "&", a line end in its place, and "&&" with an empty field
// between. Looking up "formname" also shows that names are found regardless of case.
TEST(ListForms, ParseFormBody) {
  const std::string body = "  \r\nFormName=AddInterNet&iname=&x\r\nCharacter_conversion=MS+%28Microsoft-TNEF%29&&a=b";
  NameValueTable t = ParseFormBody(body, body.size());
  EXPECT_EQ(t.LookupNameValue("formname"), "AddInterNet");
  ASSERT_TRUE(t.Lookup("iname").has_value());
  EXPECT_FALSE(t.Lookup("iname")->has_value());   // nothing behind "="
  EXPECT_TRUE(t.Lookup("x").has_value());
  EXPECT_EQ(t.LookupNameValue("Character_conversion"), "MS (Microsoft-TNEF)");
  EXPECT_EQ(t.LookupNameValue("a"), "b");
  // The length bounds the body.
  EXPECT_FALSE(ParseFormBody("a=1&b=2", 3).Lookup("b").has_value());
}

// Options with a blank are cut there, while MIMEJP7 and JP7 have none and come back whole. The
// empty and the unknown option both fall back to MIME.
TEST(ListForms, ConversionPrefix) {
  struct Case {
    const char* option;
    const char* prefix;
  } cases[] = {{"MIME", "MIME@GW"},
               {"SE (ISO-646)", "SE@GW"},
               {"RTF (Rich Text Format)", "RTF@GW"},
               {"MS (Microsoft-TNEF)", "MS@GW"},
               {"UNIX (ISO-8859-1)", "UNIX@GW"},
               {"MIMEJP7", "MIMEJP7@GW"},
               {"JP7", "JP7@GW"},
               {"", "MIME@GW"},
               {"EVIL@X {a}", "MIME@GW"}};
  for (const Case& c : cases) EXPECT_EQ(ConversionAddressPrefix(c.option, "GW"), c.prefix) << c.option;
}

class ListOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Ini("ON");
    testing::WriteDirectory(dir_, {{"Sales", "ListServer", 1, 1, 0, "", "sales@x.test"}, {"Ann", "One"}});
    // The Sales record is number 1, which is why the requests below go to admin/user1. The
    // password is what Post and Get sign in with.
    state_.Directory().UpdateUserRecord(1, [](UserRecord& r) { r.SetWebPassword("lpw"); });
    // The blank line after the member lets the tests see that an append leaves such lines alone.
    dir_.Write("LISTS/SALES.SUB", "MIME@INET {a@x.test}\r\n\r\n");
    state_.ReadSitedeskSettings(false);
    state_.Log().SetObserver([this](const std::string& line) { log_ += line; });
  }
  // The server reads its settings when told to, as the console's R key does.
  void Ini(const std::string& active) {
    // Each gate has a different name, so a member line shows which section was read. The Display
    // entry ties SALES.SUB to the name Sales, by which the owner's record finds its file.
    dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERCHANGES=ON\r\n[SMTP]\r\nActive=" +
                             active + "\r\nGateName=INET\r\n[UUCP]\r\nGateName=UUGATE\r\n[MCIMail]\r\nGateName=MCI\r\n"
                             "[ListServ]\r\nDir=" + dir_.Path() + "/LISTS\r\nDisplay=SALES.SUB:Sales\r\n");
    state_.ReadSitedeskSettings(false);
  }
  std::string Post(const std::string& body) {
    Request q;
    q.method = "POST";
    q.url = "admin/user1";
    q.referer = "admin/user1";
    q.credentials = "Sales:lpw";
    q.body = body;
    // Must cover the whole body, because the parser stops at this length.
    q.contentLength = std::to_string(body.size());
    return Serve(state_, q);
  }
  std::string Get(const std::string& url) {
    Request q;
    q.url = url;
    q.credentials = "Sales:lpw";
    return Serve(state_, q);
  }
  std::string Members() { return dir_.Read("LISTS/SALES.SUB"); }

  // Declared before state_, whose initializer already needs the path.
  platform::fs::testing::ScratchDir dir_;
  SitedeskState state_{dir_.Path(), false};
  std::string log_;
};

TEST_F(ListOwnerTest, PageShowsMembersEscaped) {
  dir_.Write("LISTS/SALES.SUB", "<script>x</script> {b}\r\n  \r\n");
  std::string page = Get("admin/user1");
  EXPECT_NE(page.find("<OPTION>&lt;script&gt;x&lt;/script&gt; {b}"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("<INPUT VALUE=\"sales@x.test\" SIZE=30 NAME=\"Internet_address\">"), std::string::npos);
  EXPECT_NE(page.find("<FORM ACTION=\"/admin/user1\" METHOD=\"POST\">"), std::string::npos);
  // A file with nothing but a blank line counts as a list without members.
  dir_.Write("LISTS/SALES.SUB", "\r\n");
  EXPECT_NE(Get("admin/user1").find("<OPTION>&lt;NO PERSONS IN THIS LIST&gt;"), std::string::npos);
  // A page name below the owner's number: the header alone.
  page = Get("admin/user1/anything");
  EXPECT_NE(page.find("200 OK"), std::string::npos);
  EXPECT_EQ(page.find("QOR Listserver"), std::string::npos);
}

// Each row gives the Active setting, one post and the exact file expected afterwards. The "on" row
// lands at UUGATE because the comparison is exact. The row with %0D%0A would add a second member
// line and must leave the file alone. The "listserver" row has two blanks inside the name and one
// behind it, yet it still removes the member, leaving only the blank line.
TEST_F(ListOwnerTest, Forms) {
  struct Case {
    const char* smtpActive;
    const char* body;
    const char* members;   // afterwards
  } cases[] = {
      {"ON", "FormName=AddInterNet&iname=b%40x.test&Character_conversion=MS+%28Microsoft-TNEF%29",
       "MIME@INET {a@x.test}\r\n\r\nMS@INET {b@x.test}\r\n"},
      {"on", "FormName=AddInterNet&iname=c%40x.test", "MIME@INET {a@x.test}\r\n\r\nMIME@UUGATE {c@x.test}\r\n"},
      {"ON", "FormName=AddInterNet&iname=&Character_conversion=MIME", "MIME@INET {a@x.test}\r\n\r\n"},
      {"ON", "FormName=AddInterNet&iname=d%0D%0AMIME%40INET+%7Bevil%7D", "MIME@INET {a@x.test}\r\n\r\n"},
      {"ON", "FormName=AddMCI&Full_Name=Joe+Doe&MCI_Mail_Account_ID=123-4567&MBX=",
       "MIME@INET {a@x.test}\r\n\r\n-@MCI {NAME: Joe Doe | EMS: 123-4567 | MBX: }\r\n"},
      {"ON", "formname=listserver&Group=MIME%40INET++%7Ba%40x.test%7D+&DeleteButton=Delete", "\r\n"},
      {"ON", "FormName=ListServer&DeleteButton=Delete", "MIME@INET {a@x.test}\r\n\r\n"},
      {"ON", "FormName=ListServerEditForm&oldvalue=MIME%40INET+%7Ba%40x.test%7D&EditName=X&CANCEL=CANCEL",
       "MIME@INET {a@x.test}\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Settings and file are written anew for each row, so no row builds on the one before.
    Ini(c.smtpActive);
    dir_.Write("LISTS/SALES.SUB", "MIME@INET {a@x.test}\r\n\r\n");
    std::string page = Post(c.body);
    // Holds for refused and cancelled posts too: the owner gets his list back either way.
    EXPECT_NE(page.find("<title>QOR Listserver</title>"), std::string::npos) << c.body;
    EXPECT_EQ(Members(), c.members) << c.body;
  }
}

TEST_F(ListOwnerTest, EditMovesToTheEndAndDeleteTakesEveryCopy) {
  dir_.Write("LISTS/SALES.SUB", "A {1}\r\nB {2}\r\nA {1}\r\nC {3}\r\n");
  // The first step of an edit only returns the form with the old name in it; the file changes with
  // the ListServerEditForm post below.
  std::string page = Post("FormName=ListServer&Group=B+%7B2%7D&EditButton=Edit");
  EXPECT_NE(page.find("<INPUT VALUE=\"B {2}\" TYPE=HIDDEN NAME=oldvalue>"), std::string::npos) << page;
  EXPECT_NE(page.find("NAME=\"EditName\""), std::string::npos);
  Post("FormName=ListServerEditForm&oldvalue=B+%7B2%7D&EditName=B+%7B22%7D&OK=OK");
  // B {2} stood between the two A lines; its new name is written at the end instead of in the old
  // place.
  EXPECT_EQ(Members(), "A {1}\r\nA {1}\r\nC {3}\r\nB {22}\r\n");
  Post("FormName=ListServer&Group=A+%7B1%7D&DeleteButton=Delete");
  // One delete took both A {1} lines.
  EXPECT_EQ(Members(), "C {3}\r\nB {22}\r\n");
  // A new name with a line end is refused.
  Post("FormName=ListServerEditForm&oldvalue=C+%7B3%7D&EditName=C%0AD&OK=OK");
  EXPECT_EQ(Members(), "C {3}\r\nB {22}\r\n");
  // Emptied so that the message searched for below can only come from the next post.
  log_.clear();
  Post("FormName=ListServerEditForm&EditName=Z&OK=OK");
  // The two blanks in the text are where the missing old name was printed as an empty string.
  EXPECT_NE(log_.find("Couldn't edit listserver name  to Z."), std::string::npos);
}

// The first post has no FormName and the second an unknown one. They log different messages, and
// neither gets the list page.
TEST_F(ListOwnerTest, UnknownFormsSendNothing) {
  EXPECT_EQ(Post("iname=x").find("QOR Listserver"), std::string::npos);
  EXPECT_NE(log_.find("Tried to edit unknown Form without formname. "), std::string::npos);
  EXPECT_EQ(Post("FormName=Other").find("QOR Listserver"), std::string::npos);
  EXPECT_NE(log_.find("Tried to edit unknown form : Other"), std::string::npos);
}

// One thread adds twenty members while the other renames one. If either wrote back a file it had
// read before the other's change, a name would be lost or the old one would return.
TEST_F(ListOwnerTest, TwoEditsAtOnceBothLand) {
  dir_.Write("LISTS/SALES.SUB", "A {1}\r\nB {2}\r\n");
  std::thread t1([&] {
    for (int i = 0; i < 20; ++i) Post("FormName=AddInterNet&iname=t1-" + std::to_string(i));
  });
  std::thread t2([&] { Post("FormName=ListServerEditForm&oldvalue=A+%7B1%7D&EditName=A+%7B11%7D&OK=OK"); });
  t1.join();
  t2.join();
  const std::string m = Members();
  // The closing brace and line end keep this from matching the new name A {11}.
  EXPECT_EQ(m.find("A {1}\r\n"), std::string::npos);
  EXPECT_NE(m.find("A {11}\r\n"), std::string::npos);
  // The braces matter: without them t1-1 would also be found in t1-10.
  for (int i = 0; i < 20; ++i) EXPECT_NE(m.find("{t1-" + std::to_string(i) + "}"), std::string::npos) << i;
}

}  // namespace
// What directory synchronisation's delete leaves: the owner's record with
// Id 0, name and password kept. He can no longer see or edit his list.
TEST_F(ListOwnerTest, ADeletedOwnerNoLongerEditsHisList) {
  state_.Directory().UpdateUserRecord(1, [](UserRecord& r) { r.SetId(0); });
  // Compared at the end, because the 401 alone would not prove that nothing was appended.
  const std::string before = dir_.Read("LISTS/SALES.SUB");
  EXPECT_NE(Post("FormName=AddInterNet&iname=late%40x.test&Character_conversion=MIME").find("HTTP/1.0 401"),
            std::string::npos);
  EXPECT_NE(Get("admin/user1").find("HTTP/1.0 401"), std::string::npos);
  EXPECT_EQ(dir_.Read("LISTS/SALES.SUB"), before);
}

}  // namespace qor::sitedesk
