/*
 * Tests the administrator's user form from the posted text to the directory files: the parser and
 * its helper functions directly, then whole requests served against a scratch gateway directory.
 * Each test starts from the same three users and three groups, and reads the outcome from the
 * reply page, the records, the raw files or the captured log. Posts go to one URL whichever user
 * they edit; the referer tells which user, or the new-user page, is meant. The last three tests
 * look at the save as a whole: a damaged directory, writes that fail part way, and several writers
 * at once.
 */
#include "sitedesk/user_edit.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/directory_check.h"
#include "core/directory_save.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "sitedesk/testing/directory.h"
#include "sitedesk/testing/gateway.h"

namespace qor::sitedesk {
namespace {

using core::UserRecord;
using testing::Request;
using testing::Serve;
using testing::UserSpec;

// Must match the LOGIN and PW lines that Settings writes, since the requests are served under
// those settings.
constexpr const char* kAdmin = "admin:secret";

// Gives each test a fresh scratch directory and a state that serves requests from it. Users are
// numbered from 1 because record 0 is reserved, so Ann is 1, Bob 2, Cid 3, and the first new user
// becomes 4. Groups count from 0: Sales is 1 and Staff is 2.
class UserEditTest : public ::testing::Test {
 protected:
  // Also called by hand inside the loops of the later tests, to put the files back before the next
  // round damages them again.
  void SetUp() override {
    Settings("ON");
    // Bob and Cid share one Internet address on purpose: AddAndDelete needs equal texts under
    // different owners, and the check for duplicates at the end has to leave that text out.
    testing::WriteDirectory(dir_,
                            {{"Ann", "One", 1, 1, 1, "", "ann@x.test"},
                             {"Bob", "Two", 1, 1, 1, "", "same@x.test"},
                             {"Cid", "Three", 1, 1, 2, "", "same@x.test"}},
                            {{" Default Group"}, {"Sales"}, {"Staff"}});
    log_.clear();
    state_.Log().SetObserver([this](const std::string& line) { log_ += line; });
  }
  // Writes the whole settings file anew, so every call keeps the login and the gateway lines and
  // changes only ALLOWUSERADMIN. The MCI section supplies the account that the edit page offers as
  // an option.
  void Settings(const std::string& admin) {
    dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERADMIN=" + admin +
                             "\r\n[SMTP]\r\nACTIVE=on\r\nGATENAME=INET\r\n[MCI:4711]\r\nx=1\r\n");
    // The state is told to read the file again, so that a test can switch user administration off
    // and on between two posts.
    state_.ReadSitedeskSettings(false);
  }
  // Posts a form as the administrator. The referer selects the user, for example "admin/user1" or
  // "admin/user_new", while the URL stays the same. Pieces in more are what arrives after body; a
  // test that uses them passes the total length in contentLength.
  std::string Post(const std::string& referer, const std::string& body, std::deque<std::string> more = {},
                   const std::string& contentLength = "") {
    Request q;
    q.method = "POST";
    q.url = "admin/users";
    q.referer = referer;
    q.credentials = kAdmin;
    q.body = body;
    q.more = std::move(more);
    q.contentLength = contentLength;
    return Serve(state_, q);
  }
  std::string Get(const std::string& url) {
    Request q;
    q.url = url;
    q.credentials = kAdmin;
    return Serve(state_, q);
  }
  // Runs the parser alone, without a request: one Feed with the whole body, then Finish, which
  // also closes the last pair, as no "&" follows it.
  UserForm Parse(const std::string& body) {
    UserFormParser p(dir_.Path(), state_.Log(), 0);
    p.Feed(body);
    return p.Finish();
  }
  // Reads through the web server's own directory object, whereas Addresses and Size go to the
  // bytes on disk.
  UserRecord User(std::int32_t n) { return state_.Directory().WebReadUserRecord(n); }
  // The position in the result is the record number, so a record's PrimaryGatewayAddress or
  // PrimaryInternetAddress can be used directly as an index into it.
  std::vector<core::AddressRecord> Addresses(const char* file) {
    return testing::AddressRecords(dir_.Read(std::string("GATES/") + file));
  }
  std::string Size(const char* file) { return std::to_string(dir_.Read(std::string("GATES/") + file).size()); }
  core::DirectoryPaths Paths() const { return core::DirectoryPaths::InGatewayDir(dir_.Path()); }
  // The contents of the group, user and two address files, for comparing the directory byte for
  // byte before and after a refused save.
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    for (const char* f : {"GROUP.DB", "PRIV.DB", "PRIV.INT", "PRIV.QOR"}) out.push_back(dir_.Read(std::string("GATES/") + f));
    return out;
  }
  // The texts of the addresses a record number owns, gateway ones first.
  std::vector<std::string> OwnedBy(std::int32_t n) {
    std::vector<std::string> out;
    for (const char* f : {"PRIV.QOR", "PRIV.INT"})
      for (const core::AddressRecord& a : Addresses(f))
        if (a.Owner() == n) out.push_back(a.Address());
    return out;
  }

  // Must stay ahead of state_, whose initializer takes the path from it; members are initialized
  // in the order they are declared.
  platform::fs::testing::ScratchDir dir_;
  SitedeskState state_{dir_.Path(), false};
  std::string log_;
};

// Field names are matched without regard to case, as "editsign" and "REMOVEAUTOREPLY" show, but
// the value of GOButton is not: "ok" counts as another button, not as OK. Any InetButton value
// here other than "Add" means delete, while an EditSign value that is not "edit" in some case
// leaves the form without a button.
TEST_F(UserEditTest, ButtonCodes) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"GOButton=OK", kOkButton},           {"GOButton=Cancel", kOtherGoButton},
      {"GOButton=ok", kOtherGoButton},      {"InetButton=Add", kAddButton},
      {"InetButton=Delete", kDeleteButton}, {"InetButton=x", kDeleteButton},
      {"editsign=edit", kEditSignButton},   {"EditAutoReply=Edit", kEditAutoReplyButton},
      {"REMOVEAUTOREPLY=remove", kRemoveAutoReplyButton},
      {"EditSign=Show", kNoButton},         {"FName=x", kNoButton},
  };
  for (const auto& [body, code] : cases) EXPECT_EQ(Parse(body).button, code) << body;
}

// One body covers the conversions: percent and plus decoding, numbers, and the words of the option
// lists. For the sizes, "abc" gives 0, an empty value gives -1, and "12kb" gives 12 because the
// leading digits count.
TEST_F(UserEditTest, FieldValues) {
  UserForm f = Parse(
      "FName=J%F6rg+M&LName=a%0D%0Ab%00c\r\n&InetSize=abc&OtherSize=&MCIMailSize=12kb&MCIAccount=Group"
      "&Active=Off&Envelope=Message&Sitedesk=maybe&Translator=On&Export=Group&Pagehand=Off&Encryption="
      "&Group=Sales&QORAddress1=" + std::string(150, 'q') + "&Nonsense=1");
  EXPECT_EQ(f.firstName, "J\xF6rg M");
  EXPECT_EQ(f.lastName, "abc");   // line ends and NULs dropped, decoded or raw
  EXPECT_EQ(f.internetSize, 0);   // letters: 0
  EXPECT_EQ(f.localSize, -1);     // empty: -1
  EXPECT_EQ(f.mciMailSize, 12);
  EXPECT_EQ(f.mciAccount, -1);
  EXPECT_EQ(f.gatewayActive, 0);
  EXPECT_EQ(f.envelopeInfo, 1);
  EXPECT_EQ(f.webVisible, -1);
  EXPECT_EQ(f.translatorActive, 1);
  // The group setting is 255 in these unsigned byte fields, but -1 in the signed ones, as with
  // mciAccount above.
  EXPECT_EQ(f.userExport, 255);
  EXPECT_EQ(f.pagehandActive, 0);
  EXPECT_EQ(f.encryptionActive, -1);
  EXPECT_EQ(f.group, "Sales");
  // 150 characters were posted; the address is cut to its limit of 99 and not rejected.
  EXPECT_EQ(f.qorAddress1.size(), 99u);
  EXPECT_FALSE(f.organization.has_value());   // not posted: the record keeps it
  EXPECT_NE(log_.find("Unknown value received from client: Nonsense"), std::string::npos);
  // With "Message" giving 1 above, these are the other outcomes for Envelope; an unknown word
  // falls to 255, the same value that "Group" gives Export.
  for (auto [text, value] : {std::pair{"Envelope=Off", 2}, {"Envelope=Attachment", 0}, {"Envelope=x", 255}})
    EXPECT_EQ(Parse(text).envelopeInfo, value) << text;
  EXPECT_EQ(Parse("MCIAccount=None").mciAccount, 0);
  EXPECT_EQ(Parse("MCIAccount=4711").mciAccount, 4711);
}

// The folder name matches in any case and with either slash, and may stand alone or behind the
// gateway directory. After it exactly one file name must follow: a further separator, as in
// "sign\sub\A.TXT" or "sign\..\QOR3.INI", is refused, and so is the bare "sign\".
TEST_F(UserEditTest, PersonalFileNamesStayInTheirFolders) {
  const std::string gw = dir_.Path();
  const std::vector<std::pair<std::string, bool>> sig = {
      {"", true},
      {"None", true},
      {"NONE", true},
      {gw + "\\sign\\SmitJoh1.TXT", true},
      {"sign\\A.TXT", true},
      {"SIGN/A.TXT", true},
      {"sign\\..\\QOR3.INI", false},
      {"..\\sign\\A.TXT", false},
      {"sign\\sub\\A.TXT", false},
      {"/etc/passwd", false},
      {gw + "\\QOR3.INI", false},
      {"auto\\A.TXT", false},
      {"sign\\", false},
  };
  for (const auto& [value, ok] : sig) EXPECT_EQ(AcceptablePersonalFile(gw, "sign", value), ok) << value;
  EXPECT_TRUE(AcceptablePersonalFile(gw, "auto", "auto\\A.TXT"));

  UserForm f = Parse("Sig=sign%5C..%5CQOR3.INI&AReply=auto%5CR.TXT");
  // A refused name leaves the field unset, not empty, so the record would keep the file it has; an
  // empty value is an accepted one and would clear it.
  EXPECT_FALSE(f.signatureFile.has_value());
  EXPECT_EQ(f.autoReplyFile, "auto\\R.TXT");
  EXPECT_NE(log_.find("sign\\..\\QOR3.INI"), std::string::npos);
}

// The section prefix matches in any case. An empty name is kept as an empty entry, text after the
// bracket is ignored, and a last section without its closing bracket still yields "9".
TEST_F(UserEditTest, MciAccountsBetweenTheirBrackets) {
  EXPECT_EQ(MciAccounts("[MCI:4711]\r\n[mci:12]\n[MCI:]\r\n[MCI:7] x\r\n[Other]\r\n[MCI:9"),
            (std::vector<std::string>{"4711", "12", "", "7", "9"}));
}

TEST_F(UserEditTest, OkSavesTheFormIntoTheRecordAndItsAddresses) {
  std::string page = Post("admin/user1",
                          "FName=Anna&LName=One&Org=Acme&QORAddress1=One+Anna+%40+PO&QORAddress2=Extra+%40+PO"
                          "&QORAddress3=&Forward=&Group=Staff&InetAddress1=anna%40x.test&InetSize=50"
                          "&Active=Group&Sitedesk=Off&GOButton=OK");
  // The link back leads to the group just posted: Staff is number 2, although Ann was in group 1
  // before.
  EXPECT_NE(page.find("<H1>User changes saved</H1><A HREF=\"/group2\">Back</A>"), std::string::npos) << page;
  UserRecord r = User(1);
  EXPECT_EQ(r.FirstName(), "Anna");
  EXPECT_EQ(r.Organization(), "Acme");
  EXPECT_EQ(r.GroupNo(), 2);
  EXPECT_EQ(r.InternetSize(), 50);
  EXPECT_EQ(r.GatewayActive(), 255);
  EXPECT_EQ(r.WebVisible(), 0);
  std::vector<core::AddressRecord> qor = Addresses("PRIV.QOR"), inet = Addresses("PRIV.INT");
  // Ann's existing primary records are rewritten in place at number 1, while the second gateway
  // address is a new record at the end. The empty third address adds nothing, or it would be the
  // last record instead.
  EXPECT_EQ(qor[1].Address(), "One Anna @ PO");
  EXPECT_EQ(qor.back().Address(), "Extra @ PO");
  EXPECT_EQ(qor.back().Owner(), 1);
  EXPECT_EQ(inet[1].Address(), "anna@x.test");
  // The others are untouched.
  EXPECT_EQ(User(2).FirstName(), "Bob");
}

TEST_F(UserEditTest, ForwardBecomesThePrimaryGatewayAddress) {
  Post("admin/user1", "FName=Ann&LName=One&QORAddress1=One+Ann+%40+PO&Forward=UNIX%3Aann%40far.test&GOButton=OK");
  UserRecord r = User(1);
  std::vector<core::AddressRecord> qor = Addresses("PRIV.QOR");
  ASSERT_LT(std::size_t(r.PrimaryGatewayAddress()), qor.size());
  EXPECT_EQ(qor[std::size_t(r.PrimaryGatewayAddress())].Address(), "UNIX@INET{ann@far.test}");
}

TEST_F(UserEditTest, NewUserFromTheDefaults) {
  std::string page = Post("admin/user_new", "FName=%D6berg&LName=%C5sa&QORAddress1=Oberg+%40+PO&InetAddress1="
                                            "&Group=Sales&GOButton=OK");
  EXPECT_NE(page.find("User changes saved"), std::string::npos);
  UserRecord r = User(4);
  EXPECT_EQ(r.Id(), 4);
  // The literal is split because "b" and "e" are hexadecimal digits and would otherwise be read as
  // part of the \xD6 escape.
  EXPECT_EQ(r.FirstName(), platform::codepage::AnsiToOem("\xD6" "berg"));
  // Neither this field nor the next four are in the posted body, so their values come from the
  // defaults a new user starts with.
  EXPECT_EQ(r.RealNameInAddress(), -1);
  EXPECT_EQ(r.ReservedStatus(), -1);
  EXPECT_EQ(r.StatisticsStart(), 0);
  EXPECT_EQ(r.MciAccount(), 0);
  EXPECT_EQ(r.GatewayActive(), 255);
  EXPECT_EQ(r.GroupNo(), 1);
  std::vector<core::AddressRecord> qor = Addresses("PRIV.QOR");
  EXPECT_EQ(qor[std::size_t(r.PrimaryGatewayAddress())].Address(), "Oberg @ PO");   // the placeholder replaced
  EXPECT_EQ(qor[std::size_t(r.PrimaryGatewayAddress())].Owner(), 4);
  // An Internet address record is made for the new user even though the posted address was empty.
  EXPECT_EQ(Addresses("PRIV.INT")[std::size_t(r.PrimaryInternetAddress())].Owner(), 4);

  // Both names empty or blank: nothing is created.
  const std::string before = Size("PRIV.DB") + Size("PRIV.INT") + Size("PRIV.QOR");
  // "+" decodes to a blank, so both names are blank here. The reply is still the saved page, which
  // is why the file sizes have to show that no user was added.
  page = Post("admin/user_new", "FName=+&LName=&QORAddress1=x&GOButton=OK");
  EXPECT_NE(page.find("User changes saved"), std::string::npos);
  EXPECT_EQ(Size("PRIV.DB") + Size("PRIV.INT") + Size("PRIV.QOR"), before);
}

TEST_F(UserEditTest, TwoNewUsersAtOnceGetTwoNumbers) {
  std::thread a([&] { Post("admin/user_new", "FName=First&LName=New&QORAddress1=A+%40+PO&GOButton=OK"); });
  std::thread b([&] { Post("admin/user_new", "FName=Second&LName=New&QORAddress1=B+%40+PO&GOButton=OK"); });
  a.join();
  b.join();
  // Either thread may win number 4, so the names are compared as a set. What must hold is that
  // neither save overwrites the other, and that each record's Id and primary address belong to its
  // own number.
  std::set<std::string> names = {User(4).FirstName(), User(5).FirstName()};
  EXPECT_EQ(names, (std::set<std::string>{"First", "Second"}));
  for (std::int32_t n : {4, 5}) {
    UserRecord r = User(n);
    EXPECT_EQ(r.Id(), n);
    EXPECT_EQ(Addresses("PRIV.QOR")[std::size_t(r.PrimaryGatewayAddress())].Owner(), n);
  }
}

TEST_F(UserEditTest, WhatChangedOnDiskDuringTheSaveSurvives) {
  // While the body is still arriving the user changes his password and a
  // counter moves; the save changes only what the form holds.
  auto hook = [&] {
    state_.Directory().UpdateUserRecord(1, [](UserRecord& r) {
      r.SetWebPassword("new-password");
      r.SetInternetUsage(77);
    });
  };
  // Has no button yet; the button arrives as the second piece, so the form is not complete until
  // the rest has been received.
  const std::string body = "FName=Annie&LName=One&QORAddress1=One+Ann+%40+PO&InetAddress1=ann%40x.test";
  Request q;
  q.method = "POST";
  q.url = "admin/users";
  q.referer = "admin/user1";
  q.credentials = kAdmin;
  q.body = body;
  q.more = {"&GOButton=OK"};
  // 12 is the length of "&GOButton=OK", the piece still to come.
  q.contentLength = std::to_string(body.size() + 12);
  q.hook = hook;
  EXPECT_NE(Serve(state_, q).find("User changes saved"), std::string::npos);
  UserRecord r = User(1);
  EXPECT_EQ(r.FirstName(), "Annie");
  // A save that wrote back a record read before the body was complete would bring the old password
  // and the old counter back.
  EXPECT_EQ(r.WebPassword(), "new-password");
  EXPECT_EQ(r.InternetUsage(), 77);
}

TEST_F(UserEditTest, ABodyPastTheBufferThroughReceiveMore) {
  // "Org=" and 10236 letters make exactly 10240 bytes, so every later field has to come from the
  // following pieces.
  std::string body = "Org=" + std::string(10236, 'o');   // the buffer's 10240 bytes
  std::string rest = "&FName=Late&LName=Comer&QORAddress1=L+%40+PO&GOButton=OK";
  // The cut after 20 characters falls inside "Comer", so a pair has to be carried over from one
  // piece to the next.
  std::string page = Post("admin/user1", body, {rest.substr(0, 20), rest.substr(20)},
                          std::to_string(body.size() + rest.size()));
  EXPECT_NE(page.find("User changes saved"), std::string::npos);
  EXPECT_EQ(User(1).FirstName(), "Late");
  // The long value is not refused but cut to the 35 characters that the record field holds.
  EXPECT_EQ(User(1).Organization(), std::string(35, 'o'));
  // A body that stops short of its length ends the request by error.
  EXPECT_NE(Post("admin/user1", "FName=x", {}, "500").find("<ended by error>"), std::string::npos);
}

// The steps build on each other: each one starts from the address records the one before has left.
TEST_F(UserEditTest, AddAndDelete) {
  // Add with an empty box writes nothing.
  const std::string before = Size("PRIV.INT");
  // Three plus signs decode to three blanks, which count as an empty box. The reply leads back to
  // the user's page.
  EXPECT_NE(Post("admin/user1", "NewInetAddress=+++&InetButton=Add").find("\"/admin/user1\""), std::string::npos);
  EXPECT_EQ(Size("PRIV.INT"), before);
  // With a primary text: appended.
  Post("admin/user1", "FName=Changed&NewInetAddress=ann2%40x.test+&InetButton=Add");
  std::vector<AddressEntry> list = state_.Directory().WebReadUserInternetAddresses(1, 1);
  ASSERT_EQ(list.size(), 2u);
  // The blank posted behind the address is trimmed off.
  EXPECT_EQ(list[1].text, "ann2@x.test");
  EXPECT_EQ(User(1).FirstName(), "Ann");   // no other change is saved
  // A primary record with an empty text: the new address fills it.
  {
    // The braces end the hold's life before the next post, which has to save through the same
    // directory.
    WebUserDirectory::UserFileHold hold = state_.Directory().HoldUserFile();
    state_.Directory().WebUpdateInternetAddresses(hold, 2, 2, "", "");
    hold.Commit();
  }
  Post("admin/user2", "NewInetAddress=bob%40x.test&InetButton=Add");
  // The text goes into Bob's existing record 2 and no new record is appended for it.
  EXPECT_EQ(Addresses("PRIV.INT")[2].Address(), "bob@x.test");

  // Delete: only this user's record of that text.
  Post("admin/user3", "InternetAddress=%3CEMPTY%3E&InetButton=Delete");
  // "<EMPTY>" matches none of Cid's address texts, so his record 3 stays as it was.
  EXPECT_EQ(Addresses("PRIV.INT")[3].Address(), "same@x.test");
  {
    WebUserDirectory::UserFileHold hold = state_.Directory().HoldUserFile();
    // Gives Bob the text that Cid's record 3 also has, so the next delete must tell the two apart
    // by owner.
    state_.Directory().WebAppendInternetAddress(hold, 2, "same@x.test");
    hold.Commit();
  }
  Post("admin/user3", "InternetAddress=same%40x.test&InetButton=Delete");
  std::vector<core::AddressRecord> inet = Addresses("PRIV.INT");
  // Deleting sets the owner to 0 and leaves the record where it is, so the numbers of the other
  // address records, which the users refer to, do not shift.
  EXPECT_EQ(inet[3].Owner(), 0);
  EXPECT_EQ(inet.back().Owner(), 2);
  EXPECT_EQ(inet.back().Address(), "same@x.test");
}

TEST_F(UserEditTest, RemoveAutoReplySavesTheFieldsButNotTheGroup) {
  state_.Directory().UpdateUserRecord(1, [](UserRecord& r) { r.SetAutoReplyFile("auto\\R.TXT"); });
  std::string page = Post("admin/user1", "FName=Renamed&Group=Staff&RemoveAutoReply=Remove");
  EXPECT_NE(page.find("\"/admin/user1\""), std::string::npos);
  UserRecord r = User(1);
  EXPECT_EQ(r.AutoReplyFile(), "");
  EXPECT_EQ(r.FirstName(), "Renamed");
  // Staff was posted, yet Ann stays in group 1: only the OK button moves a user to another group.
  EXPECT_EQ(r.GroupNo(), 1);
  // Not on the reserved record 0.
  const std::string zero = dir_.Read("GATES/PRIV.DB").substr(0, 1281);
  Post("admin/user0", "FName=Zero&RemoveAutoReply=Remove");
  EXPECT_EQ(dir_.Read("GATES/PRIV.DB").substr(0, 1281), zero);
}

TEST_F(UserEditTest, EditButtonsRedirect) {
  EXPECT_NE(Post("admin/user2", "EditSign=Edit").find("Location: /admin/user2/editsign.html\r\n"), std::string::npos);
  EXPECT_NE(Post("admin/user2", "EditAutoReply=Edit").find("Location: /admin/user2/editautorepl.html\r\n"),
            std::string::npos);
}

TEST_F(UserEditTest, WithoutUserAdminTheGroupPageAndNoWrite) {
  Settings("OFF");
  const std::string before = dir_.Read("GATES/PRIV.DB");
  std::string page = Post("admin/user3", "FName=Nobody&LName=X&GOButton=OK");
  // The reply is the page of Cid's own group, Staff, instead of the saved page.
  EXPECT_NE(page.find("<TH>Group Name</TH><TH>Staff</TH>"), std::string::npos) << page;
  EXPECT_EQ(dir_.Read("GATES/PRIV.DB"), before);
  // No button: no reply at all.
  Settings("ON");
  EXPECT_EQ(Post("admin/user3", "FName=Nobody"), "");
  EXPECT_EQ(dir_.Read("GATES/PRIV.DB"), before);
}

TEST_F(UserEditTest, TheEditPageEscapesWhatItShows) {
  state_.Directory().UpdateUserRecord(2, [](UserRecord& r) {
    r.SetFirstName("\"><script>x</script>");
    r.SetOrganization("A&B 'Q'");
  });
  // The name tries to close the VALUE attribute and open a tag; quotes, angle brackets, ampersands
  // and apostrophes must all come out as entities.
  std::string page = Get("admin/user2");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("VALUE=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""), std::string::npos);
  EXPECT_NE(page.find("VALUE=\"A&amp;B &#39;Q&#39;\""), std::string::npos);
  // The account comes from the [MCI:4711] section of the settings, and the selected group below
  // from Bob's group number 1.
  EXPECT_NE(page.find("<OPTION VALUE=\"4711\">4711"), std::string::npos);
  EXPECT_NE(page.find("<OPTION VALUE=\"Sales\" SELECTED>Sales"), std::string::npos);
  // The new user's form: defaults, no Internet list.
  page = Get("admin/user_new");
  EXPECT_NE(page.find("<OPTION VALUE=\"None\" SELECTED>None"), std::string::npos);
  EXPECT_EQ(page.find("NewInetAddress"), std::string::npos);
  EXPECT_EQ(page.find("EditSign"), std::string::npos);
  // Beyond the file and negative: no such user.
  for (const char* url : {"admin/user9", "admin/user-2"})
    EXPECT_NE(Get(url).find("User don't exist"), std::string::npos) << url;
}

// A cut or empty user, group or address file: every save is refused with a
// page that says why, the server's log has the same words, and every file
// stays byte for byte as it was.
TEST_F(UserEditTest, ADamagedDirectoryRefusesEverySaveWithAPageAndALogLine) {
  struct Case {
    const char* file;
    std::size_t cut;   // bytes off the end; 0 empties the file
  } cases[] = {{"PRIV.DB", 2}, {"GROUP.DB", 5}, {"PRIV.QOR", 52}, {"PRIV.INT", 1}, {"PRIV.DB", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " less " + std::to_string(c.cut));
    // Rebuilds the whole directory, so each case has exactly one damaged file.
    SetUp();
    const std::string whole = dir_.Read(std::string("GATES/") + c.file);
    dir_.Write(std::string("GATES/") + c.file, c.cut == 0 ? std::string() : whole.substr(0, whole.size() - c.cut));
    // Asked after the damage is done; this very text must then appear in both the page and the
    // log.
    const std::string why = core::DirectoryWriteRefusal(Paths());
    ASSERT_EQ(why.rfind(std::string(c.file) + " is damaged: ", 0), 0u) << why;
    // Taken from the damaged state and compared only after all five posts, so neither a repair nor
    // a partial write by any of them goes unnoticed.
    const std::vector<std::string> before = Files();
    // One body for each way a form can write: a new user, OK on an existing one, adding an
    // address, deleting one, and removing the auto-reply.
    for (const auto& [referer, body] : std::vector<std::pair<std::string, std::string>>{
             {"admin/user_new", "FName=New&LName=User&QORAddress1=New+%40+PO&InetAddress1=new%40x.test&GOButton=OK"},
             {"admin/user1", "FName=Annie&LName=One&QORAddress1=One+Ann+%40+PO&GOButton=OK"},
             {"admin/user1", "NewInetAddress=ann2%40x.test&InetButton=Add"},
             {"admin/user1", "InternetAddress=ann%40x.test&InetButton=Delete"},
             {"admin/user1", "FName=Ann&RemoveAutoReply=Remove"}}) {
      // Cleared before each post, so that every refusal has to log its own line.
      log_.clear();
      const std::string page = Post(referer, body);
      EXPECT_NE(page.find("User directory damaged"), std::string::npos) << body;
      EXPECT_NE(page.find(why), std::string::npos) << page;
      EXPECT_NE(log_.find(why), std::string::npos) << log_;
    }
    EXPECT_EQ(Files(), before);
  }
}

// Killed at any write of a new user's save, the web server leaves nothing
// that the next new user inherits.
TEST_F(UserEditTest, ACrashDuringANewUsersSaveGivesTheNextOneNothingOfHis) {
  bool whole = false;
  // Moves the failure one write further each round until a save gets through untouched. If a save
  // needed 12 writes, rounds 1 to 12 would each break it and round 13 would end the loop.
  for (long crashAt = 1; !whole && crashAt < 60; ++crashAt) {
    SCOPED_TRACE("crash at write " + std::to_string(crashAt));
    SetUp();
    platform::fs::FailWritesFrom(crashAt);
    Post("admin/user_new", "FName=Victim&LName=V&QORAddress1=Victim+%40+PO&InetAddress1=victim%40x.test&GOButton=OK");
    whole = platform::fs::WritesCounted() < crashAt;   // no write was failed
    platform::fs::FailWritesFrom(0);
    // Checked before the next user is added: the interrupted save alone must leave a directory
    // without complaints.
    EXPECT_EQ(core::CheckUserDirectory(Paths()), std::vector<std::string>{});

    Post("admin/user_new",
         "FName=Innocent&LName=Newcomer&QORAddress1=Newcomer+%40+PO&InetAddress1=newcomer%40x.test&GOButton=OK");
    // Depending on where the save broke off, the first user may or may not exist, so the
    // newcomer's number is worked out from the file size and not fixed at 4.
    const std::int32_t users = std::int32_t(dir_.Read("GATES/PRIV.DB").size() / UserRecord::kSize);
    const UserRecord last = User(users - 1);
    ASSERT_EQ(last.FirstName(), "Innocent");
    // The whole list is compared, so an address left over from the interrupted save under this
    // number would show.
    EXPECT_EQ(OwnedBy(users - 1), (std::vector<std::string>{"Newcomer @ PO", "newcomer@x.test"}));
    EXPECT_EQ(core::CheckUserDirectory(Paths()), std::vector<std::string>{});
  }
  // Fails if 59 rounds were not enough to reach a complete save, in which case the later writes
  // would have gone untested.
  EXPECT_TRUE(whole);
}

// The web server saving new users while profiles are saved through the
// core and qorusers adds users from processes of its own: every user and
// every address once, and the directory sound.
TEST_F(UserEditTest, WritersAtOnceCrossNoUserAndNoAddress) {
  constexpr int kWeb = 8, kTools = 4, kProfiles = 8;
  std::vector<int> pids;
  // These are separate processes, so a lock inside the web server's own process could not keep
  // them apart from the other writers.
  for (int i = 0; i < kTools; ++i) {
    const std::string n = std::to_string(i);
    pids.push_back(platform::kernel::StartProcess({"setsid", testing::BinDir() + "/qorusers", "add", dir_.Path(),
                                                   "--first", "Tool" + n, "--last", "T", "--address",
                                                   "Tool" + n + " @ PO", "--address", "tool" + n + "@x.test"}));
    ASSERT_GT(pids.back(), 0);
  }
  // The web saves follow one another on this thread; they compete with the profile saves on the
  // main thread and with the started processes.
  std::thread web([&] {
    for (int i = 0; i < kWeb; ++i) {
      const std::string n = std::to_string(i);
      Post("admin/user_new", "FName=Web" + n + "&LName=W&QORAddress1=Web" + n + "+%40+PO&InetAddress1=web" + n +
                                 "%40x.test&GOButton=OK");
    }
  });
  for (int i = 0; i < kProfiles; ++i) {
    // What the administrator's profile OK does: a record and a new address.
    core::DirectorySave save(Paths());
    // Goes round the three existing users: 1, 2, 3, 1 and so on. Only the organization changes, so
    // their names still count once each below.
    const std::int32_t user = 1 + i % 3;
    UserRecord r = save.User(user);
    r.SetOrganization("Profile " + std::to_string(i));
    core::AddressRecord a;
    a.SetOwner(user);
    a.SetAddress("profile" + std::to_string(i) + "@x.test");
    save.AppendAddress(core::DirectoryFileKind::kInternetAddress, a);
    save.PutUser(user, r);
    save.Commit();
  }
  web.join();
  for (int pid : pids) {
    // Starts at -1 so that an exit code that was never filled in fails the check.
    int code = -1;
    if (!platform::kernel::WaitProcess(pid, 60000, &code)) platform::kernel::KillProcess(pid);
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(core::CheckUserDirectory(Paths()), std::vector<std::string>{});
  const std::int32_t users = std::int32_t(dir_.Read("GATES/PRIV.DB").size() / UserRecord::kSize);
  // The reserved record, the three users of SetUp, eight from the web and four from the tools: 16
  // in all. A number given out twice would leave the file shorter.
  EXPECT_EQ(users, 1 + 3 + kWeb + kTools);
  std::multiset<std::string> names, addresses;
  for (std::int32_t n = 1; n < users; ++n) {
    names.insert(User(n).FirstName());
    for (const std::string& a : OwnedBy(n)) addresses.insert(a);
  }
  for (const std::string& name : names) EXPECT_EQ(names.count(name), 1u) << name;
  for (const std::string& a : addresses)
    if (a != "same@x.test") {
      EXPECT_EQ(addresses.count(a), 1u) << a;
    }
  // The loop above sees only addresses that are there; counting by name also catches one that was
  // lost.
  for (int i = 0; i < kWeb; ++i) EXPECT_EQ(addresses.count("web" + std::to_string(i) + "@x.test"), 1u);
  for (int i = 0; i < kProfiles; ++i) EXPECT_EQ(addresses.count("profile" + std::to_string(i) + "@x.test"), 1u);
}

}  // namespace
}  // namespace qor::sitedesk
