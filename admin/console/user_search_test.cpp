// Find User's search and Select a User's lists on a copy of the fixture with
// a few users of our own written beside its generated ones: prefixes in
// compare form, post offices, one row per matching address, the current
// group, the inactive rules, the key lines that tie row i to its user, and
// the refusals (a file another program holds, a declined inactive user).
#include "admin/console/user_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "admin/console/tree_model.h"
#include "core/file_mode.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/text/text.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

struct NewUser {
  std::string first, last;   // OEM
  std::int32_t group = 1;
  std::uint8_t active = 1;
  std::vector<std::string> gateway, internet;
  bool deleted = false;
};

// The fixture's directory (memory mode, or the files when cached is false)
// with our users appended; their record numbers by last name.
struct Directory {
  AdminGateway gw{true};
  core::testing::TestUi boxes;
  AdminState s;
  std::map<std::string, std::int32_t> number;

  explicit Directory(bool cached = true) {
    if (!cached) {
      std::string ini = gw.Read("QOR3.INI");
      ini.replace(ini.find("ReadUsers=ON"), 12, "ReadUsers=OFF");
      gw.Write("QOR3.INI", ini);
    }
    gw.Prepare(s);
    testing::NoPasswordHost host;
    EXPECT_EQ(RunStartup(host, s), StartupOutcome::kRun);
    for (const NewUser& u : Users()) Add(u);
    // Group 4 switched off: its users with the group marker are inactive.
    core::UserRecord g = At(s.gateway.Users.GroupFile, 4);
    g.SetGatewayActive(0);
    Put(s.gateway.Users.GroupFile, 4, g);
  }

  static std::vector<NewUser> Users() {
    return {
        {"Ann", "Quarry", 1, 1, {"Quarry Ann @ QUAYSIDE"}, {"qa@example.org", "qa.second@example.org"}},
        {"Bert", "Quarrington", 2, 1, {"Bert @ QUAYSIDE"}, {"bq@example.org"}},
        {"Quentin", "Smith", 1, 1, {"Quay Quentin @ HQ"}, {"qs@example.org"}},
        {"Lea", "Le Quai", 1, 1, {"Le Quai Lea @ HQ"}, {}},
        {"Mark", "Marquarry", 1, 1, {"Marquarry Mark @ HQ"}, {}},
        {"Otto", "Qu\x84rz", 1, 0, {"Quaerz Otto @ HQ"}, {}},   // Quärz in code page 850
        {"Ivy", "Quill", 4, 255, {"Quill Ivy @ SUPPORT"}, {}},
        {"Rex", "Quarrel", 1, 1, {"Quarrel Rex @ QUAYSIDE"}, {}, true},
    };
  }

  template <typename Record>
  Record At(core::RecordFile<Record>& f, std::int32_t n) {
    Record r;
    f.Assign();
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    f.Close();
    return r;
  }
  template <typename Record>
  void Put(core::RecordFile<Record>& f, std::int32_t n, const Record& r) {
    f.Assign();
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Write(r), 0);
    f.Close();
  }
  template <typename Record>
  std::int32_t Append(core::RecordFile<Record>& f, const Record& r) {
    f.Assign();
    f.Reset();
    std::int32_t n = f.Size();
    f.Close();
    Put(f, n, r);
    return n;
  }

  void Add(const NewUser& u) {
    core::UserDirectory& d = s.gateway.Users;
    core::UserRecord r;
    core::InitUserRecord(r, false);
    std::int32_t n = Append(d.UserFile, r);
    auto addresses = [&](core::AddressRecordFile& f, const std::vector<std::string>& texts) {
      std::int32_t first = 0;
      for (const std::string& t : texts) {
        core::AddressRecord a;
        a.SetOwner(n);
        a.SetAddress(t);
        std::int32_t at = Append(f, a);
        if (first == 0) first = at;
      }
      return first;
    };
    r.SetId(u.deleted ? 0 : n);
    r.SetFirstName(u.first);
    r.SetLastName(u.last);
    r.SetGroupNo(u.group);
    r.SetGatewayActive(u.active);
    r.SetPrimaryGatewayAddress(addresses(d.GatewayAddressFile, u.gateway));
    r.SetPrimaryInternetAddress(addresses(d.InternetAddressFile, u.internet));
    Put(d.UserFile, n, r);
    number[u.last] = n;
  }

  UserListData Search(int option, const std::string& text, bool currentGroupOnly = false, std::int32_t group = 1) {
    UserListData out;
    EXPECT_TRUE(SearchUsers(s.gateway, {text, option, currentGroupOnly, group}, out));
    return out;
  }
};

std::vector<std::string> Texts(const UserListData& d) {
  std::vector<std::string> t;
  for (const UserListRow& r : d.rows) t.push_back(r.text);
  return t;
}

// The user number a key line carries: between the first TAB and the first double TAB.
std::int32_t KeyLineUser(const std::string& line) {
  std::size_t tab = line.find('\t');
  return std::stoi(line.substr(tab + 1, line.find("\t\t") - tab - 1));
}

TEST(FindUser, MatchesByPrefixInCompareForm) {
  Directory dir;
  using O = SearchOption;
  struct Case {
    O option;
    std::string text;
    bool currentGroup;
    std::vector<std::string> rows;   // in list order
  } cases[] = {
      // Letter case and blanks do not count on either side; a name holding
      // the text further in, and a deleted user, do not match.
      {O::kLastName, "  quarr ", false, {"Quarrington==Bert==", "Quarry==Ann=="}},
      {O::kLastName, "LE Q", false, {"Le Quai==Lea=="}},
      {O::kLastName, "qu\xe4", false, {"Qu\xe4rz==Otto=="}},   // typed in ANSI, stored in 850
      {O::kFirstName, "quen", false, {"Quentin==Smith=="}},
      // Only the current group's users, so no row of another group's user.
      {O::kLastName, "quarr", true, {"Quarry==Ann=="}},
      // One row per matching address: the user with two is listed twice.
      {O::kInternetAddress, "QA", false,
       {"qa.second@example.org==Quarry==Ann==", "qa@example.org==Quarry==Ann=="}},
      // The gateway address from its start; the post office after its "@",
      // whatever the local part.
      {O::kGatewayAddress, "quay", false, {"Quay Quentin @ HQ==Smith==Quentin=="}},
      {O::kPostOffice, "quay", false, {"Bert @ QUAYSIDE==Quarrington==Bert==", "Quarry Ann @ QUAYSIDE==Quarry==Ann=="}},
      {O::kPostOffice, "quay", true, {"Quarry Ann @ QUAYSIDE==Quarry==Ann=="}},
      {O::kLastName, "xyzzy", false, {}},
  };
  for (const Case& c : cases) {
    UserListData d = dir.Search(static_cast<int>(c.option), c.text, c.currentGroup);
    EXPECT_EQ(Texts(d), c.rows) << static_cast<int>(c.option) << " '" << c.text << "'";
  }
  EXPECT_EQ(SearchStatusText(0), " 0 User(s) Found.");
  EXPECT_EQ(SearchStatusText(12), " 12 User(s) Found.");
  EXPECT_EQ(SearchKeyOf(" le  Qu\xe4 "), SearchKeyOf("LEQU\xc4"));
}

TEST(FindUser, KeyLinesTieEachRowToItsUser) {
  Directory dir;
  // A broad search over the fixture's generated users as well.
  for (int option = 0; option <= 4; ++option) {
    for (bool current : {false, true}) {
      UserListData d = dir.Search(option, "", current, 2);
      ASSERT_FALSE(d.rows.empty()) << option;
      for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const UserListRow& r = d.rows[i];
        EXPECT_EQ(r.key, SearchKeyLine(r.text, r.number, r.primaryInternet, r.primaryGateway));
        if (i > 0) {
          EXPECT_FALSE(platform::text::LessNoCaseCp1252(r.key, d.rows[i - 1].key)) << "sorted at " << i;
        }
        std::int32_t n = KeyLineUser(r.key);
        ASSERT_EQ(n, r.number);
        core::UserRecord u = dir.At(dir.s.gateway.Users.UserFile, n);
        EXPECT_GT(u.Id(), 0);
        if (current) {
          EXPECT_EQ(u.GroupNo(), 2) << r.text;
        }
        if (option == 0) {
          EXPECT_EQ(r.text.substr(0, r.text.find("==")), platform::codepage::OemToAnsi(u.LastName()));
        }
      }
    }
  }
  // A copy: the search result is a temporary.
  const UserListRow quarry = dir.Search(0, "quarry").rows.at(0);
  EXPECT_EQ(quarry.key, "Quarry==Ann==\t" + std::to_string(dir.number["Quarry"]) + "\t\t" +
                            std::to_string(quarry.primaryInternet) + "\t\t\t" + std::to_string(quarry.primaryGateway));
  EXPECT_GT(quarry.primaryInternet, 0);
}

TEST(FindUser, InactiveUsersByTheirOwnValueOrTheirGroups) {
  Directory dir;
  UserListData d = dir.Search(0, "qu");
  std::map<std::string, bool> active;
  for (const UserListRow& r : d.rows) active[r.text.substr(0, r.text.find("=="))] = r.active;
  EXPECT_EQ(active, (std::map<std::string, bool>{
                        {"Quarrington", true}, {"Quarry", true}, {"Qu\xe4rz", false}, {"Quill", false}}));
  EXPECT_EQ(d.activeCount, 2);
}

TEST(FindUser, FileModeAndARefusedFile) {
  Directory dir(false);
  ASSERT_FALSE(dir.s.gateway.UserCacheOn);
  EXPECT_EQ(Texts(dir.Search(4, "quay", true)), std::vector<std::string>{"Quarry Ann @ QUAYSIDE==Quarry==Ann=="});
  core::testing::LocalClock clock;   // the open test's ten seconds pass at once
  clock.Set(2026, 3, 2, 10, 0, 0);
  core::testing::FileHolder holder(dir.gw.File("GATES/PRIV.INT"), core::kModeExclusive, 60000);
  ASSERT_TRUE(holder.Held()) << holder.Report();
  dir.boxes->Expect("File access denied!");
  UserListData d;
  d.rows.resize(3);
  EXPECT_FALSE(SearchUsers(dir.s.gateway, {"quarry", 0, false, 1}, d));
  EXPECT_TRUE(d.rows.empty());
}

TEST(FindUser, ResultRowsAreUserRowsUnderAnyNode) {
  for (NodeId node : {NodeId::kRoot, NodeId::kGroups, NodeId::kErrorScanning, NodeId::kJobs, NodeId::kGroup,
                      NodeId::kTranslatorUsers}) {
    for (bool dbl : {false, true}) {
      RowContext c;
      c.node = node;
      c.row = 0;
      c.text = "Groups==x==";   // a row text the node's own rules would act on
      c.doubleClick = dbl;
      c.searchResults = true;
      Activation a = Activate(c);
      EXPECT_TRUE(a.userRow) << static_cast<int>(node);
      EXPECT_EQ(a.propertiesKind, 42);
      EXPECT_EQ(a.deleteKind, 42);
      EXPECT_EQ(a.open, dbl ? 42 : -1);
      EXPECT_EQ(a.navigate, NodeId::kNone);
      EXPECT_FALSE(a.currentGroup.has_value());
      EXPECT_TRUE(a.moveUsersEnabled);
    }
  }
}

TEST(SelectUser, GroupsAndTheUsersOfEachByMode) {
  Directory dir;
  UserPicker byName(dir.s.gateway, kSelectByName);
  std::vector<GroupItem> groups;
  ASSERT_TRUE(byName.Groups(groups));
  // The default group is listed although its Id is 0; names sorted.
  ASSERT_EQ(groups.size(), 5u);
  auto g = [&](std::int32_t record) {
    return *std::find_if(groups.begin(), groups.end(), [&](const GroupItem& i) { return i.record == record; });
  };
  for (std::size_t i = 1; i < groups.size(); ++i) EXPECT_FALSE(platform::text::LessNoCaseCp1252(groups[i].name, groups[i - 1].name));
  EXPECT_FALSE(g(4).active);
  EXPECT_TRUE(g(1).active);

  std::vector<PickerRow> rows;
  ASSERT_TRUE(byName.Users(g(1), rows));
  auto find = [&](const std::string& text) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const PickerRow& r) { return r.text == text; });
    return it == rows.end() ? nullptr : &*it;
  };
  ASSERT_NE(find("Quarry Ann"), nullptr);
  EXPECT_EQ(find("Quarry Ann")->record, dir.number["Quarry"]);
  EXPECT_EQ(find("Quarry Ann")->Shown(), "Quarry Ann");
  ASSERT_NE(find("Qu\xe4rz Otto"), nullptr);   // converted from 850
  EXPECT_EQ(find("Qu\xe4rz Otto")->Shown(), "Qu\xe4rz Otto  <Inactive>");
  EXPECT_EQ(find("Quarrel Rex"), nullptr);       // deleted
  EXPECT_EQ(find("Quarrington Bert"), nullptr);  // group 2
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FALSE(platform::text::LessNoCaseCp1252(rows[i].text, rows[i - 1].text));

  ASSERT_TRUE(byName.Users(g(4), rows));
  ASSERT_NE(find("Quill Ivy"), nullptr);
  EXPECT_FALSE(find("Quill Ivy")->active);   // the marker in an inactive group

  UserPicker byInternet(dir.s.gateway, kSelectByInternet);
  ASSERT_TRUE(byInternet.Users(g(1), rows));
  ASSERT_NE(find("qa@example.org"), nullptr);
  ASSERT_NE(find("qa.second@example.org"), nullptr);
  EXPECT_EQ(find("qa.second@example.org")->record, dir.number["Quarry"]);
  EXPECT_EQ(find("bq@example.org"), nullptr);

  UserPicker byGateway(dir.s.gateway, kSelectByGateway);
  ASSERT_TRUE(byGateway.Users(g(2), rows));
  ASSERT_NE(find("Bert @ QUAYSIDE"), nullptr);
  EXPECT_EQ(find("Bert @ QUAYSIDE")->record, dir.number["Quarrington"]);

  UserPicker other(dir.s.gateway, 7);
  ASSERT_TRUE(other.Users(g(1), rows));
  EXPECT_TRUE(rows.empty());
}

TEST(SelectUser, ConfirmTakesActiveUsersAndAsksForInactiveOnes) {
  Directory dir;
  UserPicker p(dir.s.gateway, kSelectByName);
  std::vector<GroupItem> groups;
  ASSERT_TRUE(p.Groups(groups));
  GroupItem one = *std::find_if(groups.begin(), groups.end(), [](const GroupItem& i) { return i.record == 1; });
  EXPECT_EQ(p.Confirm({"Quarry Ann", dir.number["Quarry"], true}, one), 1);
  PickerRow otto{"Qu\xe4rz Otto", dir.number["Qu\x84rz"], false};
  dir.boxes->Expect("You have selected an inactive user!\rContinue?", ui::kIdNo, "Warning");
  EXPECT_EQ(p.Confirm(otto, one), -1);
  dir.boxes->Expect("You have selected an inactive user!", ui::kIdYes, "Warning");
  EXPECT_EQ(p.Confirm(otto, one), 1);
  auto shown = dir.boxes->Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].icon, ui::Icon::kWarning);
  EXPECT_EQ(shown[0].buttons, ui::Buttons::kYesNo);
}

TEST(SelectUser, RefusedFilesInFileMode) {
  Directory dir(false);
  UserPicker p(dir.s.gateway, kSelectByName);
  std::vector<GroupItem> groups;
  ASSERT_TRUE(p.Groups(groups));
  GroupItem one = *std::find_if(groups.begin(), groups.end(), [](const GroupItem& i) { return i.record == 1; });
  core::testing::LocalClock clock;
  clock.Set(2026, 3, 2, 10, 0, 0);
  {
    core::testing::FileHolder holder(dir.gw.File("GATES/PRIV.DB"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    dir.boxes->Expect("File access denied!");
    EXPECT_EQ(p.Confirm({"Quarry Ann", dir.number["Quarry"], true}, one), -1);
  }
  // A holder that denies everything makes the group read fail with a box.
  {
    core::testing::FileHolder holder(dir.gw.File("GATES/GROUP.DB"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    dir.boxes->Expect("", ui::kIdOk, "I/O error #5");
    EXPECT_FALSE(p.Groups(groups));
    EXPECT_TRUE(groups.empty());
  }
  // A holder that reads while letting others read and write does not stand in the way.
  core::testing::FileHolder reader(dir.gw.File("GATES/GROUP.DB"), core::kModeRead, 60000);
  ASSERT_TRUE(reader.Held()) << reader.Report();
  EXPECT_TRUE(p.Groups(groups));
  EXPECT_EQ(groups.size(), 5u);
}

}  // namespace
}  // namespace qor::admin
