// The tree's nodes, the views of the nodes, what a row click decides, and
// the rules of a group rename.
#include "admin/console/tree_model.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/testing/test_ui.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;

// Answers a password request with false at once and leaves the string untouched, so RunStartup can
// be driven without a person at the keyboard.
class Host : public StartupHost {
 public:
  bool AskPassword(std::string*) override { return false; }
};

// Follows the group lines through the sort into the node list, then compares captions and pictures
// as whole vectors, so a node that is missing, added or moved fails the test too.
TEST(TreeModel, NodeOrderCaptionsAndPictures) {
  std::vector<GroupLine> groups = {{"Sales Team", 2, 1}, {" Default Group", 0, 0}, {"archiv", 3, 0}};
  // The sort has to come before BuildTreeNodes: a group node keeps its position in this vector as
  // groupIndex, and sorting afterwards would leave the nodes pointing at other groups.
  SortGroupLines(groups);
  EXPECT_EQ(groups[0].name, " Default Group");   // the leading blank sorts first
  EXPECT_EQ(groups[1].name, "archiv");           // case-blind
  std::vector<TreeNode> n = BuildTreeNodes(groups);
  std::vector<std::string> captions;
  std::vector<int> pictures;
  for (const TreeNode& t : n) {
    captions.push_back(t.caption);
    pictures.push_back(t.picture);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{
                          "QOR", "Connection Modules", "Internet/Intranet", "QOR Features", "QOR Mailback",
                          "QOR ListServer", "QOR Translator", "Licensed Users", "QOR Encryption", "Licensed Users",
                          "PGP Keys", "QOR Pagehand", "Jobs", "Licensed Users", "Error Scanning", "Groups",
                          " Default Group", "archiv", "Sales Team"}));
  // The last three entries are the groups in sorted order: the two with active 0 get picture 8,
  // and Sales Team with active 1 gets 5, the picture the Groups node also has. The three Licensed
  // Users nodes share picture 10.
  EXPECT_EQ(pictures, (std::vector<int>{0, 1, 2, 16, 3, 6, 12, 10, 13, 10, 17, 14, 15, 10, 4, 5, 8, 8, 5}));
  // The fixed nodes take indexes 0 to 15, so the groups start at 16 and node 18 is the third
  // sorted line, index 2. Its parent is an index into the same node list.
  EXPECT_EQ(n[18].groupIndex, 2);
  EXPECT_EQ(n[n[18].parent].id, NodeId::kGroups);
}

TEST(TreeModel, ViewsOfTheFixture) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  gw.Write("SMTP/READER.PWD", "x");
  AdminState s;
  gw.Prepare(s);
  Host host;
  // An assertion that ends the test, because the group lines and views below are all read from the
  // state that startup leaves in s.
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  std::vector<GroupLine> groups;
  ASSERT_TRUE(ReadGroupLines(s.gateway, groups));
  ASSERT_EQ(groups.size(), 5u);
  // The scan rows stay null, as the Error Scanning node is not among those viewed here.
  ViewInputs in{&s, &groups, nullptr};
  // Reduces a view to its row texts. The loop binds to a member of the temporary NodeView, which
  // keeps the whole view alive until the loop ends.
  auto texts = [&](NodeId id) {
    std::vector<std::string> t;
    for (const ViewRow& r : ViewOf(id, in).rows) t.push_back(r.text);
    return t;
  };
  // SMTP\READER.PWD marks the channel as one with POP3.
  EXPECT_EQ(texts(NodeId::kInternetIntranet),
            (std::vector<std::string>{"New Internet/Intranet Channel", "Domain Conversion", "Internet UUCP (TCP/IP)",
                                      "Internet SMTP with POP3"}));
  // The "New ..." entry comes first and existing items follow, so row 0 is the one that creates;
  // the activation cases below depend on that order.
  EXPECT_EQ(texts(NodeId::kListServer), (std::vector<std::string>{"New QOR ListServer", "All Staff", "Customer News"}));
  EXPECT_EQ(texts(NodeId::kMailback), (std::vector<std::string>{"New QOR Mailback", "Price List"}));
  NodeView g = ViewOf(NodeId::kGroups, in);
  EXPECT_EQ(g.status, "Groups: 5");
  EXPECT_EQ(g.rows[0].picture, "InactiveGroup_bmp");   // the default group is inactive
  EXPECT_EQ(ViewOf(NodeId::kRoot, in).propertiesKind, 51);
  NodeView user = ViewOf(NodeId::kGroup, in);
  // Stops the test on a wrong size, since the next lines index sections 0 and 2.
  ASSERT_EQ(user.header.size(), 3u);
  EXPECT_EQ(user.header[0].caption, "Last Name");
  EXPECT_EQ(user.header[2].width, 45);
}

// Runs one table of clicks through Activate. In these cases a single click sets only the
// properties and delete kinds, while a double-click may also open the item or navigate to a node,
// but not both; where something opens, its kind equals the properties kind.
TEST(TreeModel, RowActivationKinds) {
  // The first value of a scan row is the kind its click yields: row 0 gives 21 for properties and,
  // on a double-click, for open. Row 1 holds -1 and gives nothing even when double-clicked.
  std::vector<ScanRow> scan = {{21, 1, 1, "cc:Mail: x"}, {-1, 2, 0, "Encryption: y"}};
  std::vector<GroupLine> groups = {{" Default Group", 0, 0}, {"Sales", 4, 1}};
  struct Case {
    NodeId node;
    int row;
    std::string text;
    bool dbl;
    // Expected ItemKind numbers, with -1 for no item. Properties and delete can differ: a job row
    // gives 101 and 102, and the "New ..." rows and the group numbered 0 have no delete kind.
    int properties, del, open;
    NodeId navigate;
  } cases[] = {
      {NodeId::kRoot, 0, "Connection Modules", false, -1, -1, -1, NodeId::kNone},
      {NodeId::kRoot, 6, "Groups", true, -1, -1, -1, NodeId::kGroups},
      {NodeId::kConnectionModules, 2, "cc:Mail", false, 21, -1, -1, NodeId::kNone},
      {NodeId::kConnectionModules, 0, "Internet/Intranet", true, 2, -1, -1, NodeId::kInternetIntranet},
      {NodeId::kConnectionModules, 8, "Paging", true, 71, -1, 71, NodeId::kNone},
      {NodeId::kInternetIntranet, 0, "New Internet/Intranet Channel", false, 2, -1, -1, NodeId::kNone},
      {NodeId::kInternetIntranet, 1, "Domain Conversion", false, 3, -1, -1, NodeId::kNone},
      {NodeId::kInternetIntranet, 2, "Internet UUCP (TCP/IP)", false, 6, 6, -1, NodeId::kNone},
      {NodeId::kInternetIntranet, 3, "Internet SMTP with POP3", true, 9, 9, 9, NodeId::kNone},
      {NodeId::kInternetIntranet, 4, "Intranet/VPN:Branch", false, 10, 10, -1, NodeId::kNone},
      {NodeId::kFeatures, 3, "QOR Sitedesk", false, 91, -1, -1, NodeId::kNone},
      {NodeId::kFeatures, 0, "QOR Mailback", true, -1, -1, -1, NodeId::kMailback},
      {NodeId::kEncryption, 2, "Corporate Key", true, 121, -1, 121, NodeId::kNone},
      {NodeId::kEncryption, 0, "Licensed Users", true, -1, -1, -1, NodeId::kEncryptionUsers},
      {NodeId::kPagehand, 1, "Jobs", true, -1, -1, -1, NodeId::kJobs},
      {NodeId::kJobs, 0, "1==x==", false, 101, 102, -1, NodeId::kNone},
      {NodeId::kMailback, 0, "New QOR Mailback", false, 61, -1, -1, NodeId::kNone},
      {NodeId::kMailback, 1, "Price List", false, 61, 61, -1, NodeId::kNone},
      {NodeId::kListServer, 2, "Customer News", true, 81, 81, 81, NodeId::kNone},
      {NodeId::kErrorScanning, 0, "cc:Mail: x", true, 21, -1, 21, NodeId::kNone},
      {NodeId::kErrorScanning, 1, "Encryption: y", true, -1, -1, -1, NodeId::kNone},
      {NodeId::kGroups, 0, " Default Group", false, 41, -1, -1, NodeId::kNone},
      {NodeId::kGroups, 1, "Sales", false, 41, 41, -1, NodeId::kNone},
      {NodeId::kGroup, 0, "Berg==Anna==Active==", true, 42, 42, 42, NodeId::kNone},
  };
  for (const Case& c : cases) {
    // The view rows are null and searchResults keeps its default of false, so each result comes
    // from the node, row, text and the two lists alone.
    RowContext ctx{c.node, c.row, c.text, c.dbl, &scan, &groups, nullptr};
    Activation a = Activate(ctx);
    EXPECT_EQ(a.propertiesKind, c.properties) << c.text;
    EXPECT_EQ(a.deleteKind, c.del) << c.text;
    EXPECT_EQ(a.open, c.open) << c.text;
    EXPECT_EQ(a.navigate, c.navigate) << c.text;
  }
  // The current group is the group's number, 4, and not its row, 1. An empty optional compares
  // unequal to 4, so a value that was not set fails as well.
  Activation sales = Activate({NodeId::kGroups, 1, "Sales", false, &scan, &groups, nullptr});
  EXPECT_EQ(sales.currentGroup, 4);
}

// The number in each case names the group being renamed, which lets its own entry be left out of
// the duplicate check: "sales team" is accepted for group 2, while "SALESTEAM" for group 3
// collides with group 2.
TEST(TreeModel, RenameRules) {
  std::vector<GroupLine> groups = {{" Default Group", 0, 0}, {"Sales Team", 2, 1}, {"Support", 3, 1}};
  struct Case {
    std::string caption;
    std::int32_t number;
    RenameVerdict verdict;
    std::string name;
  } cases[] = {
      {"", 3, RenameVerdict::kEmpty, ""},
      {"    ", 3, RenameVerdict::kBlank, ""},
      {"SALESTEAM", 3, RenameVerdict::kDuplicate, ""},     // same in compare form
      {"sales team", 2, RenameVerdict::kAccept, "sales team"},   // its own name
      {"  Help Desk", 3, RenameVerdict::kAccept, "Help Desk"},
      {std::string(40, 'x'), 3, RenameVerdict::kAccept, std::string(35, 'x')},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(CheckGroupRename(c.caption, c.number, groups, &name), c.verdict) << c.caption;
    // The new name is compared only after an accepted rename; the empty names in the other cases
    // are just fillers.
    if (c.verdict == RenameVerdict::kAccept) {
      EXPECT_EQ(name, c.name);
    }
  }
}

}  // namespace
}  // namespace qor::admin
