/*
 * Runs the table against directories written to a scratch folder and checks which users are
 * listed, in what order, with which fields, and when a rebuild happens. A test usually sets the
 * sort order, writes the files, builds, and compares the names in table order. Later tests change
 * or remove single files between builds to show what a refresh notices, what a held table keeps
 * and what a failed build leaves behind.
 */
#include "sitedesk/user_table.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/fs/fs.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/testing/directory.h"

namespace qor::sitedesk {
namespace {

using testing::GroupSpec;
using testing::UserSpec;
using testing::WriteDirectory;

class UserTableTest : public ::testing::Test {
 protected:
  // Rewrites the settings file and loads it at once. A table already built keeps its order until
  // the next build.
  void Settings(int sortUser) {
    dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=a\r\nSORTUSER=" + std::to_string(sortUser) + "\r\n");
    state_.ReadSitedeskSettings(false);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const UserTableEntry& e : *state_.Table().Rows()) out.push_back(e.firstName + " " + e.lastName);
    return out;
  }
  void Build() { state_.Table().BuildUserTable(); }

  // Declared before state_, whose initializer needs its path; it is also destroyed after state_.
  platform::fs::testing::ScratchDir dir_;
  SitedeskState state_{dir_.Path(), false};
};

TEST_F(UserTableTest, UsersInheritTheirGroupsStatus) {
  Settings(1);
  // Users refer to these by position, 0 to 4. The two numbers are gateway-active and web-visible,
  // and the final true marks a deleted group.
  std::vector<GroupSpec> groups = {
      {" Default Group"}, {"Open", 1, 1}, {"Hidden", 1, 0}, {"Off", 0, 1}, {"Gone", 1, 1, "", true}};
  WriteDirectory(dir_,
                 {
                     {"A", "inherits both", 255, -1, 1},       // listed
                     {"B", "hidden group", 255, -1, 2},        // not
                     {"C", "own visible", 255, 1, 2},          // listed
                     {"D", "inactive group", 255, 1, 3},       // not
                     {"E", "own active", 1, -1, 3},            // visible by its group: listed
                     {"F", "off", 0, 1, 1},                    // not
                     {"G", "hidden", 1, 0, 1},                 // not
                     {"H", "beyond the file", 255, -1, 99},    // group of zeros: not
                     {"I", "own both, no group", 1, 1, 99},    // listed
                     {"J", "negative group", 1, 1, -3},        // listed
                     {"K", "deleted group keeps values", 255, -1, 4},   // read by position: listed
                 },
                 groups);
  Build();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A inherits both", "C own visible", "E own active",
                                               "I own both, no group", "J negative group",
                                               "K deleted group keeps values"}));
  // Counted by group Id (the deleted group is none), whether visible or not.
  EXPECT_EQ(WebCountActiveUsers(state_), 7);
}

TEST_F(UserTableTest, SortsByBytesWithCaseInBothOrders) {
  WriteDirectory(dir_, {{"Bert", "Adams"}, {"anna", "berg"}, {"Anna", "Berg"}, {"Zoe", "Adams"}, {"\xC5sa", "Berg"}});
  Settings(1);
  Build();
  // Capitals come before small letters, so "Zoe" precedes "anna", and byte C5 comes last because
  // bytes compare as unsigned.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Anna Berg", "Bert Adams", "Zoe Adams", "anna berg", "\xC5sa Berg"}));
  Settings(0);
  Build();
  // Last names now lead: "Berg" precedes "berg", and within "Berg" the A of Anna precedes byte C5.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Bert Adams", "Zoe Adams", "Anna Berg", "\xC5sa Berg", "anna berg"}));
}

TEST_F(UserTableTest, EveryoneOfTheDefaultGroupFindsRoom) {
  Settings(1);
  // The room is counted by group Id; the default group is found by its own (0).
  std::vector<UserSpec> users;
  for (int i = 0; i < 30; ++i) users.push_back({"U" + std::to_string(i), "Default", 255, -1, 0});
  WriteDirectory(dir_, users);
  // A count of 30 gives room for 31. Were the default group missed, the count would be 0, room 1,
  // and just one user would be listed.
  EXPECT_EQ(WebCountActiveUsers(state_), 30);
  Build();
  EXPECT_EQ(Names().size(), 30u);
}

TEST_F(UserTableTest, SignatureOfTheUserOrElseItsGroup) {
  Settings(1);
  // Groups 1 and 2 differ only in their signature field, so each result shows whether the user's
  // field or the group's decided. A and E refuse group 1's file with their own "none" in different
  // case; B takes that file, and C takes the "NONE" of group 2.
  WriteDirectory(dir_,
                 {{"A", "none", 1, 1, 1, "None"},
                  {"B", "inherits", 1, 1, 1, ""},
                  {"C", "group says none", 1, 1, 2, ""},
                  {"D", "own", 1, 1, 2, "SIGN\\D.SIG"},
                  {"E", "lower none", 1, 1, 1, "nONe"}},
                 {{" Default Group"}, {"Signed", 1, 1, "SIGN\\G.SIG"}, {"Plain", 1, 1, "NONE"}});
  Build();
  // Keyed by first name, so the result does not depend on the sort order.
  std::map<std::string, bool> has;
  for (const UserTableEntry& e : *state_.Table().Rows()) has[e.firstName] = e.hasSignature;
  EXPECT_EQ(has, (std::map<std::string, bool>{{"A", false}, {"B", true}, {"C", false}, {"D", true}, {"E", false}}));
}

TEST_F(UserTableTest, EntryFieldsAndTheirWidths) {
  Settings(1);
  WriteDirectory(dir_, {{"\xD6ystein", "Nov\xE1k", 1, 1, 0, "", "o@x.test"}, {std::string(35, 'f'), "L"}});
  Build();
  // Holding the pointer keeps the rows alive for the reference taken below.
  auto rows = state_.Table().Rows();
  ASSERT_EQ(rows->size(), 2u);
  // The first user written is the second row: 'f' is byte 66, which sorts before D6.
  const UserTableEntry& e = (*rows)[1];
  EXPECT_EQ(e.firstName, "\xD6ystein");   // back in ANSI
  EXPECT_EQ(e.lastName, "Nov\xE1k");
  EXPECT_EQ(e.internetAddress, "o@x.test");
  EXPECT_EQ(e.id, 1);
  // No primary Internet record: an empty address.
  EXPECT_EQ((*rows)[0].internetAddress, "");
  // 35 characters are within the limit of 39, so nothing is cut.
  EXPECT_EQ((*rows)[0].firstName.size(), 35u);
}

TEST_F(UserTableTest, OnlyAChangedAddressFileRebuilds) {
  Settings(1);
  WriteDirectory(dir_, {{"Ann", "One", 1, 1, 0, "", "ann@x.test"}, {"Bob", "Two"}});
  Build();
  WebUserDirectory& web = state_.Directory();
  // Record 1 is Ann. The same copy is renamed twice, and each new name shows whether a rebuild has
  // read PRIV.DB since.
  core::UserRecord ann = web.WebReadUserRecord(1);
  ann.SetFirstName("Anna");
  web.HttpWriteUserRecord(1, ann);
  state_.Table().RefreshUserTableIfChanged();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann One", "Bob Two"}));   // PRIV.DB alone: as it was

  {
    // The block ends the hold's life before the refresh opens PRIV.DB.
    WebUserDirectory::UserFileHold hold = web.HoldUserFile();
    web.WebAppendInternetAddress(hold, 2, "bob@x.test");
    hold.Commit();
  }
  state_.Table().RefreshUserTableIfChanged();
  // The appended address changed PRIV.INT, and the rebuild it caused also picks up the earlier
  // rename.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Anna One", "Bob Two"}));
  // PRIV.QOR counts as well.
  ann.SetFirstName("Annie");
  web.HttpWriteUserRecord(1, ann);
  {
    WebUserDirectory::UserFileHold hold = web.HoldUserFile();
    web.WebAppendGatewayPlaceholder(hold, 2);
    hold.Commit();
  }
  state_.Table().RefreshUserTableIfChanged();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Annie One", "Bob Two"}));
}

TEST_F(UserTableTest, APageKeepsTheTableItBeganWith) {
  Settings(1);
  WriteDirectory(dir_, {{"Ann", "One"}, {"Bob", "Two"}});
  Build();
  // A second owner of the first table: the next build replaces the table's own pointer, and these
  // rows live on.
  std::shared_ptr<const UserTableRows> held = state_.Table().Rows();
  WriteDirectory(dir_, {{"Cid", "Three"}});
  // The build neither waits for the page nor changes what it holds.
  Build();
  ASSERT_EQ(held->size(), 2u);
  EXPECT_EQ((*held)[0].firstName, "Ann");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cid Three"}));
}

TEST_F(UserTableTest, UnreadableFiles) {
  Settings(1);
  WriteDirectory(dir_, {{"Ann", "One"}});
  Build();
  ASSERT_EQ(Names().size(), 1u);
  platform::fs::Remove(dir_.File("GATES/PRIV.DB"));
  Build();   // no user file: nobody, and no fault
  EXPECT_TRUE(Names().empty());
  // A missing user file gives -1, which the build turns into room for one row; its own open then
  // fails and is caught, so nobody is listed.
  EXPECT_EQ(WebCountActiveUsers(state_), -1);

  WriteDirectory(dir_, {{"Ann", "One"}});
  Build();
  platform::fs::Remove(dir_.File("GATES/GROUP.DB"));
  // Missing groups give 0, not -1, because the count returns before it opens PRIV.DB.
  EXPECT_EQ(WebCountActiveUsers(state_), 0);
  try {
    // The count inside the build absorbs the missing file; the build's own read of GROUP.DB then
    // throws.
    Build();
    ADD_FAILURE() << "no fault";
  } catch (const DirectoryFault& f) {
    EXPECT_EQ(f.File(), "GROUP.DB");
  }
  // The failed build replaced Ann's table with an empty one and did not keep the old rows.
  EXPECT_TRUE(Names().empty());
  // The stamps stayed: the next page tries again, and succeeds once the file is back.
  WriteDirectory(dir_, {{"Ann", "One"}, {"Bob", "Two"}});
  state_.Table().RefreshUserTableIfChanged();
  // Two names can come only from a new build, since the failed one left none.
  EXPECT_EQ(Names().size(), 2u);
}

}  // namespace
}  // namespace qor::sitedesk
