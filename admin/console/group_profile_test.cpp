// The group profile's logic on a copy of the fixture: a freed slot reused at
// OK, the uniqueness rule, the leading-blank rule, the identity split, and
// an inheriting user following a changed group value.
#include "admin/console/group_profile.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

struct Started : testing::StartedAdmin {
  // Reads group n from the file itself, past anything GroupProfile holds in memory. The stored
  // text is in the OEM character set, so it is converted before a test compares names.
  core::UserRecord Group(std::int32_t n) {
    core::UserRecordFile& f = s.gateway.Users.GroupFile;
    core::UserRecord r;
    f.Assign();
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    f.Close();
    core::RecordFromOem(r);
    return r;
  }
  // Overwrites the slot with a default record. The file keeps its length, so the groups behind it
  // keep their numbers and the slot can be taken again.
  void Free(std::int32_t n) {
    core::UserRecordFile& f = s.gateway.Users.GroupFile;
    f.Assign();
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Write(core::UserRecord()), 0);
    f.Close();
  }
};

// A filled-in form that Save accepts as long as the name is unique. The sizes are texts, as on the
// form: "Unlimited" is stored as -1 and "500" as 500.
GroupEntries Entries(const std::string& name) {
  GroupEntries e;
  e.name = name;
  e.localSize = "Unlimited";
  e.internetSize = "500";
  e.account = "None";
  e.chargeIsNone = true;
  e.groupId = "Sales";
  e.address = "sales@example.test";
  e.passPhrase = "tide";
  return e;
}

TEST(GroupProfile, NewGroupTakesTheFreedSlotAtOk) {
  Started st;
  st.Free(2);
  // -1 asks for a new group. No slot is chosen at that point; Save puts the number it took, 2,
  // into currentGroup.
  st.s.currentGroup = -1;
  GroupProfile g(st.s);
  ASSERT_TRUE(g.Open());
  EXPECT_TRUE(g.IsNew());
  EXPECT_EQ(g.Header(" "), "New Group");
  ASSERT_EQ(g.Save(Entries("   Docks")), GroupSave::kSaved);
  EXPECT_EQ(st.s.currentGroup, 2);
  core::UserRecord r = st.Group(2);
  EXPECT_EQ(r.Id(), 2);
  EXPECT_EQ(r.FirstName(), "Docks");   // leading blanks go
  EXPECT_EQ(r.LocalSize(), -1);
  EXPECT_EQ(r.InternetSize(), 500);
  EXPECT_EQ(r.EncryptionIdentity(), "tide||Sales <sales@example.test>");
  EXPECT_NE(r.StatisticsStart(), 0);
}

TEST(GroupProfile, NameOfAnotherGroupIsRefusedInAnyCaseOrBlanks) {
  Started st;
  std::string other = st.Group(2).FirstName();
  st.Free(3);   // a freed record between the groups does not hide a clash
  st.s.currentGroup = 1;
  GroupProfile g(st.s);
  ASSERT_TRUE(g.Open());
  std::string typed;
  // Lower-cases each character and puts a blank after it, so "Sales" would become "s a l e s ".
  // Only a comparison that ignores both case and blanks still sees the clash.
  for (char c : other) {
    typed += char(std::tolower(static_cast<unsigned char>(c)));
    typed += ' ';
  }
  // The message has to be announced before Save, which shows it during the call.
  st.boxes->Expect("Group name has to be unique!", ui::kIdOk, "Error");
  EXPECT_EQ(g.Save(Entries(typed)), GroupSave::kNotUnique);
  EXPECT_NE(st.Group(1).FirstName(), typed);
  // Its own name again is fine.
  ASSERT_EQ(g.Save(Entries(st.Group(1).FirstName())), GroupSave::kSaved);
}

TEST(GroupProfile, IdentitySplitsIntoIdAddressAndPassPhrase) {
  GroupIdentity i = GroupProfile::SplitGroupIdentity("pp||Corp Sales  <sa les@x.test>");
  EXPECT_EQ(i.passPhrase, "pp");
  EXPECT_EQ(i.groupId, "Corp Sales");
  EXPECT_EQ(i.address, "sales@x.test");
  EXPECT_EQ(GroupProfile::JoinGroupIdentity(i), "pp||Corp Sales <sales@x.test>");
  // The first "<" divides the text: "A" is the id, and the rest, "b <c@d", loses its blank and
  // becomes "b<c@d". The closing ">" belongs to neither part.
  i = GroupProfile::SplitGroupIdentity("pp||A<b <c@d>");
  EXPECT_EQ(i.groupId, "A");
  EXPECT_EQ(i.address, "b<c@d");
}

TEST(GroupProfile, InheritingUserFollowsTheChangedGroupValue) {
  Started st;
  // A user of group 1 whose Internet size is the group marker.
  core::UserRecordFile& users = st.s.gateway.Users.UserFile;
  core::UserRecord u;
  users.Assign();
  users.Reset();
  users.Seek(1);
  ASSERT_EQ(users.Read(u), 0);
  u.SetInternetSize(core::kGroupValue32);
  // Reading moved the file on to the next record, so it is positioned on user 1 again before the
  // write.
  users.Seek(1);
  ASSERT_EQ(users.Write(u), 0);
  users.Close();
  st.s.currentGroup = u.GroupNo();
  GroupProfile g(st.s);
  ASSERT_TRUE(g.Open());
  // Keeps the group's own name, which the uniqueness rule allows, so that the Internet size is the
  // value under test.
  GroupEntries e = Entries(g.Work().FirstName());
  e.internetSize = "777";
  ASSERT_EQ(g.Save(e), GroupSave::kSaved);
  // Resolves a size by the inheritance rule: the marker means the group's value, anything else is
  // the user's own. The group is read from the file on each call, so after the save the marker in
  // u leads to 777 although u itself was not changed.
  auto effective = [&](const core::UserRecord& user) {
    return user.InternetSize() == core::kGroupValue32 ? st.Group(user.GroupNo()).InternetSize() : user.InternetSize();
  };
  EXPECT_EQ(effective(u), 777);
}

}  // namespace
}  // namespace qor::admin
