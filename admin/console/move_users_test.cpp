// Moving users on a copy of the fixture: only GroupNo changes, in place; the
// picker's groups and the lookup of the chosen one; a refused open writes
// nothing.
#include "admin/console/move_users.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "core/file_mode.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/user_directory.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

struct Started : testing::StartedAdmin {
  std::string Users() const { return gw.Read("GATES/PRIV.DB"); }
};

std::int32_t GroupNoAt(const std::string& file, std::int32_t n) {
  return core::record_bytes::GetInt32(reinterpret_cast<const std::uint8_t*>(file.data()) +
                                          std::size_t(n) * core::UserRecord::kSize,
                                      core::user_field::kGroupNo);
}

// file with GroupNo of the given records set to target: what a move may write.
std::string Moved(std::string file, const std::vector<std::int32_t>& users, std::int32_t target) {
  for (std::int32_t n : users)
    core::record_bytes::SetInt32(reinterpret_cast<std::uint8_t*>(file.data()) + std::size_t(n) * core::UserRecord::kSize,
                                 core::user_field::kGroupNo, target);
  return file;
}

TEST(MoveUsers, OnlyGroupNoOfTheChosenUsersChanges) {
  Started st;
  const std::string before = st.Users();
  ASSERT_GT(before.size(), 6 * core::UserRecord::kSize);
  struct Case {
    const char* what;
    std::vector<std::int32_t> users;
    std::int32_t target;
  };
  const Case cases[] = {
      {"three users to group 3", {2, 4, 5}, 3},
      {"to the default group", {1}, 0},
      {"into the group they are in: unchanged", {3}, GroupNoAt(before, 3)},
      {"no rows: nothing written", {}, 2},
      {"record 0 is never touched", {0, 6}, 2},
  };
  std::string expected = before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MoveFilesUsable(st.s.gateway));
    MoveUsersToGroup(st.s.gateway, c.users, c.target);
    std::vector<std::int32_t> real;
    for (std::int32_t n : c.users)
      if (n > 0) real.push_back(n);
    expected = Moved(expected, real, c.target);
    EXPECT_TRUE(st.Users() == expected);
  }
  EXPECT_EQ(GroupNoAt(st.Users(), 4), 3);
  EXPECT_EQ(GroupNoAt(st.Users(), 1), 0);
}

TEST(MoveUsers, ThePickerOffersRecordZeroAndLiveGroupsAndMatchesExactly) {
  Started st;
  std::vector<TargetGroup> groups;
  ASSERT_TRUE(ReadTargetGroups(st.s.gateway, groups));
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[0].number, 0);
  EXPECT_EQ(groups[0].storedName, core::kDefaultGroupName);
  for (std::size_t i = 1; i < groups.size(); ++i) EXPECT_GT(groups[i].number, groups[i - 1].number);
  const TargetGroup& g = groups[2];
  EXPECT_EQ(TargetGroupNumber(groups, g.storedName), g.number);
  std::string other = g.storedName;
  other[0] = static_cast<char>(other[0] ^ 0x20);   // another letter case is another name
  EXPECT_EQ(TargetGroupNumber(groups, other), -1);
  // Two groups of one name: the first record wins.
  std::vector<TargetGroup> twice = {{"Docks", 4}, {"Docks", 7}};
  EXPECT_EQ(TargetGroupNumber(twice, "Docks"), 4);
}

TEST(MoveUsers, ARefusedUserFileStopsTheMoveBeforeAnyWrite) {
  Started st;
  core::testing::LocalClock clock;   // the open test's wait passes at once
  st.s.gateway.UserCacheOn = false;
  const std::string before = st.Users();
  {
    core::testing::FileHolder holder(st.gw.File("GATES/PRIV.DB"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    st.boxes->Expect("PRIV.DB", ui::kIdOk, "I/O error #5");
    EXPECT_FALSE(MoveFilesUsable(st.s.gateway));
    // The picker's file refused: no groups offered.
    core::testing::FileHolder groupHolder(st.gw.File("GATES/GROUP.DB"), core::kModeExclusive, 60000);
    ASSERT_TRUE(groupHolder.Held()) << groupHolder.Report();
    std::vector<TargetGroup> groups;
    EXPECT_FALSE(ReadTargetGroups(st.s.gateway, groups));
    EXPECT_TRUE(groups.empty());
  }
  EXPECT_TRUE(st.Users() == before);
}

}  // namespace
}  // namespace qor::admin
