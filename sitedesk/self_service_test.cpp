/*
 * Checks the self-service pages at two levels: naming, tags, page choice, parsing and escaping as
 * plain functions, and whole requests served against a scratch gateway directory. The fixture
 * writes settings, users, groups and templates; Get and Post then pass requests through Serve, as
 * user 1 unless told otherwise. Results are read from the reply, the stored record, the files on
 * disk and the log. Requests within one test build on what earlier ones left, so their order
 * matters.
 */
#include "sitedesk/self_service.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "sitedesk/personal_file.h"
#include "sitedesk/user_edit.h"
#include "sitedesk/user_table.h"
#include "sitedesk/testing/directory.h"

namespace qor::sitedesk {
namespace {

using core::UserRecord;
using testing::Request;
using testing::Serve;

// Records hold OEM text, so ANSI literals pass through here before they are set or compared.
std::string Oem(std::string_view ansi) { return platform::codepage::AnsiToOem(ansi); }

// The expected names show the steps: four characters of each name are taken, then non-letters
// dropped, and accents removed. O'Neil gives O'Ne and then ONe, Ed is added, and counter 2
// replaces the last letter: ONeE2.
TEST(PersonalFileName, LettersAndCounter) {
  // The literal after \xD6 is split because the b and e of berg are hex digits and would be read
  // as part of the escape.
  struct Case {
    const char* last;
    const char* first;
    int counter;
    const char* name;
  } cases[] = {
      {"Smith", "John", 1, "SmitJoh1"},  {"\xD6" "berg", "\xC5" "sa", 1, "OberAs1"},   {"Smith", "John", 10, "SmitJo10"},
      {"O'Neil", "Ed", 2, "ONeE2"},     {"12-3", "4 5", 1, "1"},          {"", "", 12, "12"},
      {"Ab", "", 123, "123"},            {"\xE4\xF6", "Xy", 3, "aoX3"},
  };
  // The counter overwrites the end and doesn't extend the name: SmitJohn with 10 becomes SmitJo10,
  // and Ab with 123 is overwritten entirely.
  for (const Case& c : cases) {
    UserRecord r;
    r.SetLastName(Oem(c.last));
    r.SetFirstName(Oem(c.first));
    EXPECT_EQ(PutCounterAtEnd(PersonalFileLetters(r), c.counter), c.name) << c.last << " " << c.first;
  }
  // The counter goes over the previous try's digits.
  EXPECT_EQ(PutCounterAtEnd(PutCounterAtEnd("SmitJohn", 9), 10), "SmitJo10");
}

TEST(PersonalFileTags, FirstOccurrenceOnlyWithCase) {
  // The values are given by position: last name, first name, internet address, mailbox, MCI
  // account, X.400 address. The account is empty here, so its tag has to vanish without a trace.
  TagValues v{"Smith", "John", "john@x.test", "Smith John @ PO", "", "G=John/S=Smith/DDA:MBX1=x/DDA:EMS=/C=US/A=MCI"};
  EXPECT_EQ(FillTemplateTags("<FIRSTNAME> <FIRSTNAME> <firstname>", v), "John <FIRSTNAME> <firstname>");
  EXPECT_EQ(FillTemplateTags("<LASTNAME>,<INTERNET>;<MBX>|<MCIACCOUNT>|<X400>!", v),
            "Smith,john@x.test;Smith John @ PO||G=John/S=Smith/DDA:MBX1=x/DDA:EMS=/C=US/A=MCI!");
  // Shorter and longer results keep every byte behind the tags.
  EXPECT_EQ(FillTemplateTags("<X400>tail\r\n", TagValues{}), "tail\r\n");
  // At 300 characters the value is far longer than its tag, so text behind the tag has to move
  // back, not be overwritten.
  v.internet = std::string(300, 'i');
  EXPECT_EQ(FillTemplateTags("a<INTERNET>b", v), "a" + v.internet + "b");
}

// The last character of rest isn't compared, which explains the odd rows: createautoreply loses
// its y and is then a prefix of createautorepl.html, and the single x leaves an empty key that
// matches page 0.
TEST(SelfServicePages, PageChoice) {
  struct Case {
    const char* rest;
    int page;
  } cases[] = {
      {"editsign.html", 1}, {"editsign.html?", 1}, {"createsign", 3},  {"createsign.html?", 3},
      {"x", 0},             {"changepasswd.html", 0}, {"removesign.html", 2}, {"editautorepl.html?", 4},
      {"removeautorepl.html", 5}, {"createautoreply", 6}, {"createautorepl.html?", 6}, {"nothing", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(SelfServicePageIndex(c.rest), c.page) << c.rest;
}

// In the password row the three password fields set kOtherAction first and the button, coming
// last, turns it into kSaveAction. A body with TEXT alone keeps kNoAction, since TEXT doesn't take
// part.
TEST(SelfServiceForm, LastFieldOtherThanTextDecides) {
  struct Case {
    const char* body;
    int action;
    const char* text;   // nullptr: none
  } cases[] = {
      {"TEXT=a+%3C+b&SAVE=SAVE", kSaveAction, "a < b"},
      {"SAVE=SAVE&TEXT=x%0D%0Ay", kSaveAction, "x\r\ny"},
      {"TEXT=x&SAVE=SAVE&CANCEL=CANCEL", kOtherAction, "x"},
      {"OLDPASSWD=a&NEWPASSWD1=b&NEWPASSWD2=b&CHANGE+PASSWORD=SAVE", kSaveAction, nullptr},
      {"CREATE=CREATE", kCreateAction, nullptr},
      {"  save=save", kSaveAction, nullptr},
      {"", kNoAction, nullptr},
      {"TEXT=only", kNoAction, "only"},
  };
  for (const Case& c : cases) {
    SelfServiceForm f = WebParseSelfServiceForm(c.body);
    EXPECT_EQ(f.action, c.action) << c.body;
    EXPECT_EQ(f.text.has_value(), c.text != nullptr) << c.body;
    // EXPECT doesn't stop the test, so the value is tested again here before it is dereferenced.
    if (c.text != nullptr && f.text) {
      EXPECT_EQ(*f.text, c.text) << c.body;
    }
  }
  // The 150 letters are cut to 99, and %26 is decoded after the fields are separated, so it ends
  // up as an ampersand inside the password.
  SelfServiceForm f = WebParseSelfServiceForm("OLDPASSWD=" + std::string(150, 'o') + "&NEWPASSWD1=n%26&NEWPASSWD2=m");
  EXPECT_EQ(f.oldPassword, std::string(99, 'o'));
  EXPECT_EQ(f.newPassword1, "n&");
  EXPECT_EQ(f.newPassword2, "m");
}

// Quotes pass unchanged, and an ampersand that already starts a reference is escaped once more, so
// the browser shows the text exactly as it was in the file.
TEST(SelfServiceText, EscapeLineOnlyThree) {
  EXPECT_EQ(HtmlEscapeLine("a < b & c > d \"'&lt;"), "a &lt; b &amp; c &gt; d \"'&amp;lt;");
}

class SelfServiceTest : public ::testing::Test {
 protected:
  // User 1 starts with no files of his own, user 2 has none as his signature, and user 3 has an
  // empty signature field, so his group's file counts. Their group, Sales, is record 1 and names a
  // signature but no auto-reply.
  void SetUp() override {
    dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERCHANGES=ON\r\n");
    testing::WriteDirectory(dir_,
                            {{"John", "Smith", 1, 1, 1, "", "john@x.test"},
                             {"Åsa", "Öberg", 1, 0, 0, "None", ""},
                             {"Eve", "Hidden", 1, -1, 1, "", ""}},
                            {{" Default Group"}, {"Sales", 1, 1, "sign\\GROUP.TXT"}});
    // The two templates from which creation makes its files; the tests compare created files with
    // these texts after the tags are filled.
    dir_.Write("sign/_default.sig", "Regards, <FIRSTNAME> <LASTNAME>\r\n<INTERNET> <MBX> <X400>\r\n");
    dir_.Write("auto/_default.sig", "Away: <FIRSTNAME>\r\n");
    dir_.Write("sign/GROUP.TXT", "group a < b\r\n");
    SetPassword(1, "jpw");
    state_.ReadSitedeskSettings(false);
    // Attached after the settings are read, so log_ starts without the lines of that first read.
    state_.Log().SetObserver([this](const std::string& line) { log_ += line; });
  }
  // Stores the bytes as given, without conversion to OEM. That makes no difference for the ASCII
  // passwords used here.
  void SetPassword(std::int32_t n, const std::string& pw) {
    state_.Directory().UpdateUserRecord(n, [&](UserRecord& r) { r.SetWebPassword(pw); });
  }
  UserRecord Record(std::int32_t n) { return state_.Directory().WebReadUserRecord(n); }
  // As the browser asks from the user's menu page on this server.
  std::string Get(const std::string& url, const std::string& cred = "John:jpw") {
    // The referer is fixed to user 1's menu, also when a test signs in as someone else.
    Request q;
    q.url = url;
    q.referer = "admin/user1";
    q.credentials = cred;
    return Serve(state_, q);
  }
  // The content length is the exact size of the body, so the handler neither trims the form nor
  // waits for more of it.
  std::string Post(const std::string& url, const std::string& body, const std::string& cred = "John:jpw") {
    Request q;
    q.method = "POST";
    q.url = url;
    q.referer = url;
    q.credentials = cred;
    q.body = body;
    q.contentLength = std::to_string(body.size());
    return Serve(state_, q);
  }

  platform::fs::testing::ScratchDir dir_;
  // Must stay below dir_: members are built in the order of declaration, and the state needs the
  // directory's path.
  SitedeskState state_{dir_.Path(), false};
  std::string log_;
};

// Menu buttons depend on the record's fields, so the same URL offers creation first and, once a
// path is stored, editing and removal.
TEST_F(SelfServiceTest, MenuOffersCreationThenEditing) {
  std::string page = Get("admin/user1");
  EXPECT_NE(page.find("ACTION=user1/createsign.html>"), std::string::npos);
  EXPECT_NE(page.find("ACTION=user1/createautorepl.html>"), std::string::npos);
  EXPECT_NE(page.find("<A HREF=/group1>Back</A>"), std::string::npos);
  // Creation: a file from the template with the tags filled, its path stored.
  page = Get("admin/user1/createsign.html?");
  EXPECT_NE(page.find("HTTP/1.0 302"), std::string::npos) << page;
  EXPECT_NE(page.find("Location: /admin/user1/editsign.html"), std::string::npos);
  // The record keeps the full path with backslashes, converted to ANSI here for the comparison.
  const std::string path = OemShortToAnsi(Record(1).SignatureFile());
  EXPECT_EQ(path, dir_.Path() + "\\sign\\SmitJoh1.TXT");
  // User 1 has no MCI account, so the EMS part of the X.400 address stays empty.
  EXPECT_EQ(dir_.Read("sign/SmitJoh1.TXT"),
            "Regards, John Smith\r\njohn@x.test Smith John @ PO G=John/S=Smith/DDA:MBX1=Smith John @ "
            "PO/DDA:EMS=/C=US/A=MCI\r\n");
  // A second creation takes the next name.
  Get("admin/user1/createsign");
  // SmitJoh1.TXT is taken, so the counter moves to 2, and the record points to the newer file.
  EXPECT_EQ(OemShortToAnsi(Record(1).SignatureFile()), dir_.Path() + "\\sign\\SmitJoh2.TXT");
  page = Get("admin/user1");
  EXPECT_NE(page.find("ACTION=user1/editsign.html>"), std::string::npos);
  EXPECT_NE(page.find("ACTION=user1/removesign.html>"), std::string::npos);
}

// Removal and creation change data on a plain GET, so proof of origin is asked for there as well.
// A foreign Origin is refused even though the Referer looks right, and a missing Host is refused
// because there is nothing to compare with.
TEST_F(SelfServiceTest, PagesThatChangeDataTakeOnlyRequestsFromThisServer) {
  Get("admin/user1/createsign.html");
  Get("admin/user1/createautorepl.html");
  const std::string sign = Record(1).SignatureFile(), autoReply = Record(1).AutoReplyFile();
  // Needed for the comparison at the end: if the fields were empty from the start, a removal that
  // slipped through would leave no difference.
  ASSERT_FALSE(sign.empty());
  ASSERT_FALSE(autoReply.empty());
  struct Case {
    const char* name;
    std::string referer, host, origin;
  } forged[] = {
      {"neither Origin nor Referer", "", "gw.test:8080", ""},
      {"a page elsewhere on a user path", "admin/user1", "gw.test:8080", "http://127.0.0.2:8080"},
      {"no Host to compare with", "admin/user1", "", ""},
  };
  // The user's own links, and the administrator's creations.
  const std::pair<const char*, const char*> asks[] = {
      {"admin/user1/removesign.html", "John:jpw"},  {"admin/user1/removeautorepl.html", "John:jpw"},
      {"admin/user1/createsign.html", "John:jpw"},  {"admin/user1/createautorepl.html", "John:jpw"},
      {"admin/user1/createsign", "admin:secret"}, {"admin/user1/createautoreply", "admin:secret"}};
  // Six requests with three forgeries each make 18 refusals; one that got through would change a
  // field compared below.
  for (const auto& [url, cred] : asks) {
    {
      for (const Case& c : forged) {
        Request q;
        q.url = url;
        q.credentials = cred;
        q.referer = c.referer;
        q.host = c.host;
        q.origin = c.origin;
        const std::string page = Serve(state_, q);
        EXPECT_NE(page.find("HTTP/1.0 403"), std::string::npos) << url << " " << cred << ": " << c.name;
      }
    }
  }
  EXPECT_EQ(Record(1).SignatureFile(), sign);
  EXPECT_EQ(Record(1).AutoReplyFile(), autoReply);
  EXPECT_NE(log_.find("refused /admin/user1/removesign.html: not sent from a page of this server"),
            std::string::npos);
  // Reading pages need no such proof.
  Request q;
  // The editor changes nothing by being read, so it must open for a request that gives no origin.
  q.url = "admin/user1/editsign.html";
  q.credentials = "John:jpw";
  EXPECT_NE(Serve(state_, q).find("<TEXTAREA"), std::string::npos);
}

// An account of -1 in the user's record takes the group's, here 4711, while 0 means no account
// even though the group still has one.
TEST_F(SelfServiceTest, MciAccountOfTheGroup) {
  state_.Directory().UpdateUserRecord(1, [](UserRecord& r) { r.SetMciAccount(-1); });
  std::string groups = dir_.Read("GATES/GROUP.DB");
  UserRecord g;
  // The group file is an array of records of kSize bytes, so group 1 starts at offset kSize. The
  // record is changed in a copy and put back at the same size, which leaves the others in place.
  std::copy_n(reinterpret_cast<const std::uint8_t*>(groups.data()) + UserRecord::kSize, UserRecord::kSize, g.Data());
  g.SetMciAccount(4711);
  groups.replace(UserRecord::kSize, UserRecord::kSize, testing::Bytes(g));
  dir_.Write("GATES/GROUP.DB", groups);
  const MciX400 m = BuildMciX400Address(state_.Directory(), Record(1));
  EXPECT_EQ(m.account, "4711");
  EXPECT_EQ(m.x400, "G=John/S=Smith/DDA:MBX1=Smith John @ PO/DDA:EMS=4711/C=US/A=MCI");
  state_.Directory().UpdateUserRecord(1, [](UserRecord& r) { r.SetMciAccount(0); });
  EXPECT_EQ(BuildMciX400Address(state_.Directory(), Record(1)).account, "");
}

// Follows one text both ways: escaped on its way into the form, and decoded back to plain bytes on
// saving.
TEST_F(SelfServiceTest, EditorShowsEscapedAndSaveWritesBytes) {
  Get("admin/user1/createsign.html");
  // Replaces the text made from the template, so the file holds the three characters that need
  // escaping.
  dir_.Write("sign/SmitJoh1.TXT", "a < b & c > d\r\n");
  std::string page = Get("admin/user1/editsign.html");
  EXPECT_NE(page.find("<TEXTAREA NAME=\"TEXT\" ROWS=10 COLS=80>a &lt; b &amp; c &gt; d\r\n</TEXTAREA>"),
            std::string::npos);
  EXPECT_NE(page.find("ACTION=/admin/user1/editsign>"), std::string::npos);
  page = Post("admin/user1/editsign", "TEXT=x+%3C+y%0D%0A%26z&SAVE=SAVE");
  EXPECT_NE(page.find("Location: /group1"), std::string::npos);
  // The plus became a space, and %3C, %0D%0A and %26 their characters. No line end is added, so
  // the file holds exactly what was sent.
  EXPECT_EQ(dir_.Read("sign/SmitJoh1.TXT"), "x < y\r\n&z");
  // CANCEL last, or no TEXT: the file stays.
  Post("admin/user1/editsign", "TEXT=gone&SAVE=SAVE&CANCEL=CANCEL");
  Post("admin/user1/editsign", "SAVE=SAVE");
  EXPECT_EQ(dir_.Read("sign/SmitJoh1.TXT"), "x < y\r\n&z");
  // The administrator is led back to the user's form.
  page = Post("admin/user1/editsign", "TEXT=adm&SAVE=SAVE", "admin:secret");
  EXPECT_NE(page.find("Location: /admin/user1"), std::string::npos);
  EXPECT_EQ(dir_.Read("sign/SmitJoh1.TXT"), "adm");
}

// One path is absolute and outside the folder; the other starts in sign and climbs out again, so a
// test of the first letters alone would let it pass.
TEST_F(SelfServiceTest, SaveOutsideTheFolderWritesNothing) {
  dir_.Write("elsewhere/keep.txt", "keep");
  for (const std::string& path : {dir_.Path() + "/elsewhere/keep.txt", std::string("sign\\..\\elsewhere\\keep.txt")}) {
    state_.Directory().UpdateUserRecord(1, [&](UserRecord& r) { r.SetSignatureFile(path); });
    // Cleared in each round, so the refusal found below belongs to this path and not to the one
    // before.
    log_.clear();
    std::string page = Post("admin/user1/editsign", "TEXT=evil&SAVE=SAVE");
    // A refused save redirects like a successful one; just the log and the unchanged file tell
    // them apart.
    EXPECT_NE(page.find("302 Found"), std::string::npos);
    EXPECT_EQ(dir_.Read("elsewhere/keep.txt"), "keep") << path;
    EXPECT_NE(log_.find("Refused to write signature file outside its folder"), std::string::npos);
  }
}

// Without an auto-reply the user gets a message and the administrator a button. The test then
// presses that button and removes the result as the user.
TEST_F(SelfServiceTest, NoFileEditorAndRemoval) {
  std::string page = Get("admin/user1/editautorepl.html");
  EXPECT_NE(page.find("Your administrator must create one for you"), std::string::npos);
  page = Get("admin/user1/editautorepl.html", "admin:secret");
  EXPECT_NE(page.find("<FORM NAME=\"CREATE\" ACTION=\"/admin/user1/createautorepl.html\" METHOD=\"POST\">"),
            std::string::npos);
  page = Post("admin/user1/createautorepl.html", "CREATE=CREATE", "admin:secret");
  EXPECT_NE(page.find("Location: /admin/user1/editautorepl.html"), std::string::npos);
  // The signature and auto-reply folders are numbered separately, and this one is still empty, so
  // the name starts at 1.
  EXPECT_EQ(dir_.Read("auto/SmitJoh1.TXT"), "Away: John\r\n");
  page = Get("admin/user1/removeautorepl.html");
  EXPECT_NE(page.find("User changes saved"), std::string::npos);
  EXPECT_EQ(Record(1).AutoReplyFile(), "");
  EXPECT_EQ(dir_.Read("auto/SmitJoh1.TXT"), "Away: John\r\n");   // the file stays
  // Creation and removal rewrite the record, and fields they don't concern must survive that.
  EXPECT_EQ(OemShortToAnsi(Record(1).WebPassword()), "jpw");
}

// Three ways to keep the old password: a wrong old one, new ones that differ in case, and CANCEL
// as the last field. Just the fourth row changes it.
TEST_F(SelfServiceTest, PasswordChange) {
  struct Case {
    const char* body;
    const char* stored;
  } cases[] = {
      {"OLDPASSWD=bad&NEWPASSWD1=n&NEWPASSWD2=n&CHANGE+PASSWORD=SAVE", "jpw"},
      {"OLDPASSWD=jpw&NEWPASSWD1=new&NEWPASSWD2=neW&CHANGE+PASSWORD=SAVE", "jpw"},
      {"OLDPASSWD=jpw&NEWPASSWD1=n&NEWPASSWD2=n&CANCEL=CANCEL", "jpw"},
      {"OLDPASSWD=jpw&NEWPASSWD1=%C5sa&NEWPASSWD2=%C5sa&CHANGE+PASSWORD=SAVE", "\xC5sa"},
  };
  for (const Case& c : cases) {
    // Set back in each round, so a change by one row can't influence the next.
    SetPassword(1, "jpw");
    std::string page = Post("admin/user1/changepasswd", c.body);
    EXPECT_NE(page.find("Location: /group1"), std::string::npos);
    EXPECT_EQ(OemShortToAnsi(Record(1).WebPassword()), c.stored) << c.body;
  }
  // Compares the raw field without conversion; the loop converted it and so couldn't tell which
  // code page is stored.
  EXPECT_EQ(Record(1).WebPassword(), Oem("\xC5sa"));   // stored in OEM
  // A change made meanwhile to another field stays.
  SetPassword(1, "jpw");
  state_.Directory().UpdateUserRecord(1, [](UserRecord& r) { r.SetOrganization("Later"); });
  // Two empty new passwords are equal, so this change goes through and leaves an empty password.
  Post("admin/user1/changepasswd", "OLDPASSWD=jpw&NEWPASSWD1=&NEWPASSWD2=&CHANGE+PASSWORD=SAVE");
  EXPECT_EQ(Record(1).WebPassword(), "");
  EXPECT_EQ(Record(1).Organization(), "Later");
}

// Users 99 and -1 lie outside the file and give the read error for PRIV.DB, while user 2 exists
// but is not visible. auser asks for the auto-reply, which neither user 1 nor his group has; user
// 3 shows his group's signature.
TEST_F(SelfServiceTest, DisplayRules) {
  dir_.Write("sign/JOHN.TXT", "if a < b & b > c\r\n");
  state_.Directory().UpdateUserRecord(1, [&](UserRecord& r) { r.SetSignatureFile("sign\\JOHN.TXT"); });
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"sign/user1", "<pre>if a &lt; b &amp; b &gt; c\r\n</pre><A HREF=/group1>Back</A></BODY> </html>"},
      {"sign/user1", "<title>Signature file for John Smith</title>"},
      {"SIGN/USER1", "Signature file for John Smith"},
      {"sign/user99", "Error reading file: <B>PRIV.DB</B>"},
      {"sign/user-1", "Error reading file: <B>PRIV.DB</B>"},
      {"sign/user2", "User don't exist"},
      {"sign/auser1", "Error reading file: <B>Auto-Reply file</B>"},
      {"sign/user3", "Signature file for Eve Hidden</b></h1><hr><pre>group a &lt; b\r\n</pre>"},
  };
  for (const Case& c : cases) {
    // Sent without credentials, as these pages are public.
    std::string page = Get(c.url, "");
    // Error pages come with status 200 too, because the handler sends the HTML header before it
    // reads the record.
    EXPECT_NE(page.find("HTTP/1.1 200 OK"), std::string::npos) << c.url;
    EXPECT_NE(page.find(c.want), std::string::npos) << c.url << ":\n" << page;
  }
  // "None" is no file, also beside a group's; a named file that is missing shows nothing.
  state_.Directory().UpdateUserRecord(3, [&](UserRecord& r) { r.SetSignatureFile("NONE"); });
  // With the field empty, user 3 got the group's text above; the word NONE must stop that
  // fallback.
  EXPECT_NE(Get("sign/user3", "").find("<B>Signature file</B>"), std::string::npos);
  state_.Directory().UpdateUserRecord(3, [&](UserRecord& r) { r.SetSignatureFile("sign\\MISSING.TXT"); });
  EXPECT_NE(Get("sign/user3", "").find("<hr><pre></pre><A HREF=/group1>"), std::string::npos);
  // A name is shown as text.
  state_.Directory().UpdateUserRecord(1, [&](UserRecord& r) { r.SetFirstName("<b>"); });
  // The first name goes into title and heading and must arrive there escaped.
  EXPECT_NE(Get("sign/user1", "").find("file for &lt;b&gt; Smith"), std::string::npos);
}

}  // namespace
// With a limit of 3, the creations make SmitJoh1 to SmitJoh3 and the fourth request gets an error
// page. Neither the folder nor the record may change then.
TEST_F(SelfServiceTest, AUserGetsAtMostTheSettingsNumberOfFiles) {
  dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERCHANGES=ON\r\nMAXPERSONALFILES=3\r\n");
  state_.ReadSitedeskSettings(true);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(Get("admin/user1/createsign.html").find("HTTP/1.0 302"), std::string::npos) << i;
  // Taken after the third creation, so the comparison below shows that the refused request left
  // the path of the third file in place.
  const std::string stored = Record(1).SignatureFile();
  const std::string page = Get("admin/user1/createsign.html");
  EXPECT_NE(page.find("The folder already holds 3 signature files for this user"), std::string::npos) << page;
  EXPECT_FALSE(platform::fs::Exists(dir_.File("sign/SmitJoh4.TXT")));
  EXPECT_EQ(Record(1).SignatureFile(), stored);
  // The default is 20.
  dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERCHANGES=ON\r\n");
  state_.ReadSitedeskSettings(false);
  // Runs past the default on purpose: of 25 requests 20 may create a file. Two-digit counters take
  // two letters, hence SmitJo20 and not SmitJoh20.
  for (int i = 0; i < 25; ++i) Get("admin/user1/createautorepl.html");
  EXPECT_TRUE(platform::fs::Exists(dir_.File("auto/SmitJo20.TXT")));
  EXPECT_FALSE(platform::fs::Exists(dir_.File("auto/SmitJo21.TXT")));
}

// Creation and removal must update one row of the table in place. The proof is in the log, where
// the line of a full rebuild must not appear.
TEST_F(SelfServiceTest, ASignatureChangesOnlyItsUsersRow) {
  SetPassword(2, "apw");
  // User 2 is hidden in the fixture, and his first name has a letter beyond ASCII. He is made
  // visible and renamed so that he has a row and can sign in with plain text.
  state_.Directory().UpdateUserRecord(2, [](UserRecord& r) {
    r.SetWebVisible(1);
    r.SetFirstName("Asa");
  });
  const std::string asa = "Asa:apw";
  state_.ReadSitedeskSettings(true);
  const auto before = state_.Table().Rows();
  auto row = [](const UserTableRows& rows, std::int32_t id) {
    for (const UserTableEntry& e : rows)
      if (e.id == id) return e;
    // An id that isn't found gives a default entry, whose hasSignature could pass for a real
    // answer; the check of the id below rules that out.
    return UserTableEntry{};
  };
  ASSERT_EQ(row(*before, 2).id, 2);
  ASSERT_FALSE(row(*before, 2).hasSignature);
  // Reading the settings may have logged a rebuild; clearing leaves just the lines of the two
  // requests.
  log_.clear();
  EXPECT_NE(Get("admin/user2/createsign.html", asa).find("302"), std::string::npos);
  const auto after = state_.Table().Rows();
  EXPECT_TRUE(row(*after, 2).hasSignature);
  EXPECT_EQ(after->size(), before->size());
  // No rebuild of the table from the directory.
  EXPECT_EQ(log_.find("Reading and sorting the user database"), std::string::npos) << log_;
  Get("admin/user2/removesign.html", asa);
  EXPECT_FALSE(row(*state_.Table().Rows(), 2).hasSignature);
  EXPECT_EQ(log_.find("Reading and sorting the user database"), std::string::npos);
}

// A name can look harmless in ANSI and become a step upwards once stored, so the check has to
// judge the converted form. The rows try it at the end, before a further name, and with one real
// full stop beside a converted one.
TEST_F(SelfServiceTest, FolderCheckLooksAtTheNameAfterItsCodePage) {
  // 0x85, an ellipsis in 1252, is stored in 850 as a full stop: "sign\\..".
  for (const std::string& value : {std::string("sign\\\x85\x85"), std::string("sign\\\x85\x85\\QOR3.INI"),
                                   std::string("sign\\.\x85\\x")})
    EXPECT_FALSE(AcceptablePersonalFile(dir_.Path(), "sign", value)) << value;
  // The counterpart: a letter beyond ASCII that keeps its meaning in both code pages must still be
  // accepted.
  EXPECT_TRUE(AcceptablePersonalFile(dir_.Path(), "sign", "sign\\J\xF6rg1.TXT"));
}

}  // namespace qor::sitedesk
