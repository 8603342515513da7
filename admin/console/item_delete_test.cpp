// The Delete command's actions on a copy of the fixture, each compared with
// the files it must leave: a list and a mailback service (only their own
// Display line goes, their service user is emptied), users with their
// addresses, a group, the channels and a job file.
#include "admin/console/item_delete.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace fs = platform::fs;

// Changes the first occurrence only. A text that is not found fails the test, so an expectation
// can't silently equal the unchanged file.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

using Edits = testing::StartedAdmin::Edits;

// The fixture, with the settings file changed before the start.
struct Started : testing::StartedAdmin {
  using StartedAdmin::StartedAdmin;
  std::string File(const std::string& name) const { return gw.Read(name); }

  // Appends a user with one gateway and one Internet address; its number.
  std::int32_t AddUser(const std::string& gatewayAddress, const std::string& internetAddress, std::int32_t group = 1) {
    core::UserDirectory& d = s.gateway.Users;
    // Writes one address behind the last record: the size counts records from 0, so it is also the
    // number of the new one. That number is returned for the user record to point at.
    auto append = [](core::AddressRecordFile& f, std::int32_t owner, const std::string& text) {
      f.Reset();
      std::int32_t n = f.Size();
      core::AddressRecord a;
      a.SetOwner(owner);
      a.SetAddress(text);
      f.Seek(n);
      EXPECT_EQ(f.Write(a), 0);
      f.Close();
      return n;
    };
    d.UserFile.Reset();
    // The new user's number is fixed first because both address records carry it as owner. The
    // user record is written last, once the numbers of its two addresses are known.
    const std::int32_t n = d.UserFile.Size();
    d.UserFile.Close();
    core::UserRecord r;
    r.SetId(n);
    r.SetFirstName("Service");
    r.SetGroupNo(group);
    r.SetPrimaryGatewayAddress(append(d.GatewayAddressFile, n, gatewayAddress));
    r.SetPrimaryInternetAddress(append(d.InternetAddressFile, n, internetAddress));
    d.UserFile.Reset();
    d.UserFile.Seek(n);
    EXPECT_EQ(d.UserFile.Write(r), 0);
    d.UserFile.Close();
    return n;
  }
};

constexpr std::size_t kUser = core::UserRecord::kSize, kAddress = core::AddressRecord::kSize;

// Reads a number straight from the file's bytes, so the checks do not depend on the directory
// classes under test.
std::int32_t Int32At(const std::string& file, std::size_t offset) {
  return core::record_bytes::GetInt32(reinterpret_cast<const std::uint8_t*>(file.data()) + offset, 0);
}

// file with the records at these numbers zeroed.
std::string Zeroed(std::string file, std::size_t size, const std::vector<std::int32_t>& records) {
  // The file keeps its length: deletion is expected to blank records, never to shift those behind
  // them.
  for (std::int32_t n : records) file.replace(std::size_t(n) * size, size, std::string(size, '\0'));
  return file;
}

// Numbers of the address records owned by one of users.
std::vector<std::int32_t> OwnedBy(const std::string& file, const std::vector<std::int32_t>& users) {
  std::vector<std::int32_t> out;
  // Starts at 1, as the deletion does, and stops before an incomplete last record. The owner is
  // the first field of an address record, so the record's own offset is enough.
  for (std::size_t i = 1; (i + 1) * kAddress <= file.size(); ++i)
    for (std::int32_t u : users)
      if (Int32At(file, i * kAddress) == u) out.push_back(static_cast<std::int32_t>(i));
  return out;
}

TEST(ItemDelete, AListTakesOnlyItsOwnDisplayLineAndItsServiceUser) {
  // Two entries name the same file, and "SALES.SUB:Sales" is the beginning of "SALES.SUB:Sales
  // Team". Matching by file name or by prefix would take the wrong line.
  Started st(Edits{{"Display=NEWS.SUB:Customer News\r\n",
               "Display=NEWS.SUB:Customer News\r\nDisplay=SALES.SUB:Sales Team\r\nDisplay=SALES.SUB:Sales\r\n"
               "Display=JOBS.LST:Jobs\r\n"}});
  // Stored with blanks around the "@", while the deletion looks for the address without them; the
  // match relies on the normalised form.
  const std::int32_t sales = st.AddUser("SALES @ LISTSERV", "sales@example.test");
  const std::int32_t other = st.AddUser("NEWS @ LISTSERV", "news@example.test");
  st.gw.Write("LISTSERV/SALES.SUB", "anna@example.test\r\n");
  st.gw.Write("LISTSERV/NEWS.SUB", "bert@example.test\r\n");
  // Taken after the users were added and before the deletion, so any difference found later comes
  // from the deletion alone.
  const std::string ini = st.File("QOR3.INI"), users = st.File("GATES/PRIV.DB");
  const std::string qor = st.File("GATES/PRIV.QOR"), internet = st.File("GATES/PRIV.INT");
  auto& list = st.s.Records().ListServSettings.DisplayList;
  ASSERT_EQ(list[3], "SALES.SUB:Sales");

  // Entries count from 1: 4 is the one at index 3, checked just above.
  ASSERT_TRUE(DeleteListServerList(st.s, 4));
  EXPECT_EQ(st.File("QOR3.INI"), Replace(ini, "Display=SALES.SUB:Sales\r\n", ""));
  EXPECT_EQ(list[0], "STAFF.LST:All Staff");
  EXPECT_EQ(list[1], "NEWS.SUB:Customer News");
  EXPECT_EQ(list[2], "SALES.SUB:Sales Team");
  // JOBS.LST was fifth and has moved up, because the list is read again from the settings file.
  EXPECT_EQ(list[3], "JOBS.LST:Jobs");
  EXPECT_EQ(list[4], "");
  EXPECT_FALSE(fs::Exists(st.gw.File("LISTSERV/SALES.SUB")));
  EXPECT_TRUE(fs::Exists(st.gw.File("LISTSERV/NEWS.SUB")));
  // Compared with == inside EXPECT_TRUE, so a failure does not print two whole binary files.
  EXPECT_TRUE(st.File("GATES/PRIV.DB") == Zeroed(users, kUser, {sales}));
  EXPECT_TRUE(st.File("GATES/PRIV.QOR") == Zeroed(qor, kAddress, OwnedBy(qor, {sales})));
  EXPECT_TRUE(st.File("GATES/PRIV.INT") == Zeroed(internet, kAddress, OwnedBy(internet, {sales})));
  // The second service user keeps its one gateway address, so the deletion did not spread to other
  // names of the same gate.
  EXPECT_EQ(OwnedBy(st.File("GATES/PRIV.QOR"), {other}).size(), 1u);
}

TEST(ItemDelete, AMailbackServiceLeavesTheOtherSlotsWhereTheyAre) {
  // MB2 and MB3 have titles that both begin with "News", and the service deleted is the one in the
  // middle, so a shifted slot or a loose match would show.
  Started st(Edits{{"Display=MB1:Price List\r\n",
               "Display=MB1:Price List\r\nDisplay=MB2:News\r\nDisplay=MB3:News Archive\r\n"}});
  const std::int32_t service = st.AddUser("UNIQUE.MB2 @ MAILBACK", "news@example.test");
  st.gw.Write("GATES/MAILBACK/OUT/MB2/REQ1.TXT", "x");
  st.gw.Write("GATES/MAILBACK/OUT/MB2/LOG/MB2.LOG", "x");
  st.gw.Write("GATES/MAILBACK/OUT/MB3/REQ2.TXT", "x");
  const std::string ini = st.File("QOR3.INI"), users = st.File("GATES/PRIV.DB");
  auto& slots = st.s.Records().MailbackSettings.DisplayList;
  ASSERT_EQ(slots[1], "MB2:News");

  ASSERT_TRUE(DeleteMailbackService(st.s, 2));
  EXPECT_EQ(st.File("QOR3.INI"), Replace(ini, "Display=MB2:News\r\n", ""));
  EXPECT_EQ(slots[0], "MB1:Price List");
  // The slot is empty and MB3 stays third; a mailback service's place is its slot number.
  EXPECT_EQ(slots[1], "");
  EXPECT_EQ(slots[2], "MB3:News Archive");
  EXPECT_FALSE(fs::Exists(st.gw.File("GATES/MAILBACK/OUT/MB2/REQ1.TXT")));
  EXPECT_FALSE(fs::Exists(st.gw.File("GATES/MAILBACK/OUT/MB2/LOG/MB2.LOG")));
  // Only the files are deleted; the directories of the service remain.
  EXPECT_TRUE(fs::IsDirectory(st.gw.File("GATES/MAILBACK/OUT/MB2/LOG")));
  EXPECT_TRUE(fs::Exists(st.gw.File("GATES/MAILBACK/OUT/MB3/REQ2.TXT")));
  EXPECT_TRUE(st.File("GATES/PRIV.DB") == Zeroed(users, kUser, {service}));
}

TEST(ItemDelete, UsersGoWithTheirAddressesAndTheOthersStay) {
  Started st;
  const std::string users = st.File("GATES/PRIV.DB");
  const std::string qor = st.File("GATES/PRIV.QOR"), internet = st.File("GATES/PRIV.INT");
  const std::vector<std::int32_t> gone = {2, 4, 5};
  // Without addresses owned by these users the comparisons below would pass and prove nothing.
  ASSERT_FALSE(OwnedBy(qor, gone).empty());
  ASSERT_FALSE(OwnedBy(internet, gone).empty());
  ASSERT_TRUE(UserFilesExist(st.s.gateway));
  int steps = 0;
  DeleteUsers(st.s.gateway, gone, [&] { ++steps; });
  // One step for each of the three users, none for their addresses.
  EXPECT_EQ(steps, 3);
  EXPECT_TRUE(st.File("GATES/PRIV.DB") == Zeroed(users, kUser, gone));
  EXPECT_TRUE(st.File("GATES/PRIV.QOR") == Zeroed(qor, kAddress, OwnedBy(qor, gone)));
  EXPECT_TRUE(st.File("GATES/PRIV.INT") == Zeroed(internet, kAddress, OwnedBy(internet, gone)));
  // Users 1 and 3 sit between the deleted ones and must still own addresses.
  EXPECT_FALSE(OwnedBy(st.File("GATES/PRIV.QOR"), {1, 3}).empty());
}

TEST(ItemDelete, AGroupsUsersMoveToTheDefaultGroup) {
  Started st;
  const std::string users = st.File("GATES/PRIV.DB"), groups = st.File("GATES/GROUP.DB");
  std::string expected = users;
  int members = 0;
  for (std::size_t i = 1; (i + 1) * kUser <= users.size(); ++i)
    if (Int32At(users, i * kUser + core::user_field::kGroupNo) == 2) {
      // The expected file differs only in the group field: four zero bytes are the number 0, the
      // default group. The rest of each member's record has to stay byte for byte.
      expected.replace(i * kUser + core::user_field::kGroupNo, 4, std::string(4, '\0'));
      ++members;
    }
  // Group 2 must have had members, or moving them would not be tested.
  ASSERT_GT(members, 0);
  // The default group is refused before any file is touched, so the group file has to be
  // unchanged.
  EXPECT_FALSE(DeleteGroup(st.s.gateway, 0));
  EXPECT_TRUE(st.File("GATES/GROUP.DB") == groups);
  ASSERT_TRUE(DeleteGroup(st.s.gateway, 2));
  EXPECT_TRUE(st.File("GATES/PRIV.DB") == expected);
  EXPECT_TRUE(st.File("GATES/GROUP.DB") == Zeroed(groups, kUser, {2}));
}

TEST(ItemDelete, ChannelsLeaveTheirSectionWithActiveOff) {
  // The channel is added in front of [ccMail], so the test also shows that deleting its section
  // stops at the next heading.
  Started st(Edits{{"[ccMail]\r\n", "[NETWORK:Branch]\r\nActive=ON\r\nDir=GATES\\VPN_1\r\n\r\n[ccMail]\r\n"}});
  const std::string ini = st.File("QOR3.INI");
  DeleteSmtpSetup(st.s);
  // Each value found ends in a carriage return, so exactly "OFF\r" means that one Active line is
  // left and the earlier one is gone.
  EXPECT_EQ(core::IniReadAllValues(st.s.gateway, "SMTP", "Active", core::kDefaultIniFile), "OFF\r");
  EXPECT_EQ(core::IniReadValue(st.s.gateway, "SMTP", "MailServIP", core::kDefaultIniFile), "");
  EXPECT_FALSE(st.s.Records().ChannelSettings[0].Active);
  DeleteUucpSetup(st.s);
  EXPECT_EQ(core::IniReadAllValues(st.s.gateway, "UUCP", "Active", core::kDefaultIniFile), "OFF\r");
  EXPECT_EQ(core::IniReadValue(st.s.gateway, "UUCP", "NodeName", core::kDefaultIniFile), "");

  const std::string before = st.File("QOR3.INI");
  // The first row has the right prefix but names no channel; the second lacks the prefix
  // altogether.
  EXPECT_FALSE(NetworkChannelOfRow(st.s, "Intranet/VPN:Elsewhere"));
  EXPECT_FALSE(NetworkChannelOfRow(st.s, "Internet SMTP"));
  std::optional<std::string> name = NetworkChannelOfRow(st.s, "Intranet/VPN:Branch");
  ASSERT_TRUE(name);
  // Looking a channel up only reads; the settings file changes with the deletion.
  EXPECT_EQ(st.File("QOR3.INI"), before);
  ASSERT_TRUE(DeleteNetworkChannel(st.s, *name));
  EXPECT_EQ(st.File("QOR3.INI").find("NETWORK:Branch"), std::string::npos);
  EXPECT_NE(st.File("QOR3.INI").find("[ccMail]"), std::string::npos);
  // The record in memory was cleared too, so the same row no longer leads to a channel.
  EXPECT_FALSE(NetworkChannelOfRow(st.s, "Intranet/VPN:Branch"));
}

TEST(ItemDelete, AJobFileGoesAndANameOutsideTheDirectoryIsRefused) {
  Started st;
  st.s.Records().PagehandSettings.Dir = "PAGEHAND";
  st.gw.Write("PAGEHAND/WEB7.JOB", "owner=anna\r\n");
  st.gw.Write("PAGEHAND/WEB8.JOB", "owner=bert\r\n");
  EXPECT_EQ(DeleteJobFile(st.s, "WEB7.JOB"), 0);
  EXPECT_FALSE(fs::Exists(st.gw.File("PAGEHAND/WEB7.JOB")));
  EXPECT_TRUE(fs::Exists(st.gw.File("PAGEHAND/WEB8.JOB")));
  // From PAGEHAND this name would lead to the settings file one level up. The backslash alone gets
  // it refused, and the file must still be there.
  EXPECT_NE(DeleteJobFile(st.s, "..\\QOR3.INI"), 0);
  EXPECT_TRUE(fs::Exists(st.gw.File("QOR3.INI")));
}

}  // namespace
}  // namespace qor::admin
