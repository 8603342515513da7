// Loading, sorting and paging the users of a group, and where the columns
// stand after a header section is resized.
#include "admin/console/user_list.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "admin/console/tree_model.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/text/text.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;

class Host : public StartupHost {
 public:
  bool AskPassword(std::string*) override { return false; }
};

TEST(UserList, HundredTwentyUsersPageInAsTheListScrolls) {
  AdminGateway gw(false);
  core::testing::TestUi boxes;
  ASSERT_EQ(gw.QorUsers("gen @GW --users 120 --groups 0"), 0);
  gw.Write("QOR3.INI", "[MIME]\r\n");
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  UserListQuery q;
  q.currentGroup = 0;
  UserListData data;
  ASSERT_TRUE(LoadUserList(s.gateway, q, data));
  ASSERT_EQ(data.rows.size(), 120u);
  EXPECT_EQ(data.StatusText().rfind("Users in This Group:120   Active:", 0), 0u) << data.StatusText();
  Pager p(static_cast<int>(data.rows.size()));
  EXPECT_EQ(p.More(50), 51);   // first page
  EXPECT_EQ(p.More(1), 53);    // one line down: two more
  EXPECT_EQ(p.More(50), 104);  // page down: 51 more
  EXPECT_EQ(p.More(50), 120);  // cut at the last
  EXPECT_EQ(p.More(-1), 120);  // End
  // Sorted by last name, then first name.
  for (std::size_t i = 1; i < data.rows.size(); ++i)
    EXPECT_FALSE(platform::text::LessNoCaseCp1252(data.rows[i].key, data.rows[i - 1].key)) << i;
  // Inactive rows: in a group that is inactive, a user with 255 is inactive.
  int inactive = 0;
  for (const UserListRow& r : data.rows) {
    bool shownInactive = RowFields(r.text)[2] == "Inactive";
    EXPECT_EQ(shownInactive, !r.active);
    inactive += !r.active;
  }
  EXPECT_EQ(inactive, 120 - data.activeCount);
  EXPECT_GT(inactive, 0);
}

TEST(UserList, SortKeys) {
  EXPECT_EQ(UserSortKey(0, "Anna", "Berg", "x"), "BergAnna");
  EXPECT_EQ(UserSortKey(1, "Anna", "Berg", "x"), "AnnaBerg");
  EXPECT_EQ(UserSortKey(2, "Anna", "Berg", "Berg==Anna=="), "Berg==Anna==");
  // Same last name: the first names decide, as the key has no separator.
  EXPECT_TRUE(platform::text::LessNoCaseCp1252(UserSortKey(0, "Anna", "berg", ""), UserSortKey(0, "Bob", "Berg", "")));
}

TEST(UserList, ColumnPositionsFollowTheHeaderWidths) {
  ColumnTable t;
  EXPECT_EQ(t.ColumnX(0), 0);
  EXPECT_EQ(t.ColumnX(2), 185);
  t[1].width = 130;   // the second section resized
  EXPECT_EQ(t.ColumnX(2), 230);
  EXPECT_EQ(t.FormatHeader(), "2-100,1-130,5-45,");
  EXPECT_EQ(RowFields("Berg==Anna==Active==trailing"), (std::vector<std::string>{"Berg", "Anna", "Active"}));
}

TEST(UserList, AddOnUsersAndAnyGroupNumber) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  UserListQuery q;
  q.mode = 1;   // translator: group 1 has it on, so its inheriting users count
  q.columns = ColumnTable::Empty();
  q.columns[0] = {3, 140};
  q.columns[1] = {10, 20};
  UserListData data;
  ASSERT_TRUE(LoadUserList(s.gateway, q, data));
  EXPECT_FALSE(data.rows.empty());
  for (const UserListRow& r : data.rows) {
    auto f = RowFields(r.text);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NE(f[0].find(" @ "), std::string::npos);
    EXPECT_FALSE(f[1].empty());
  }
  q.mode = 0;
  q.currentGroup = 70000;   // no such group: an empty list, no crash
  ASSERT_TRUE(LoadUserList(s.gateway, q, data));
  EXPECT_TRUE(data.rows.empty());
}

}  // namespace
}  // namespace qor::admin
