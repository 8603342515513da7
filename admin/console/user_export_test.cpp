// Users to a text file: which users go out, the columns as the list shows
// them, quotes that a spreadsheet reads back, and nothing left behind when
// the file cannot be written.
#include "admin/console/user_export.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace fs = platform::fs;

// Answers a password request with false, so the tests can only get through startup with a fixture
// that needs no password.
class Host : public StartupHost {
 public:
  bool AskPassword(std::string*) override { return false; }
};

// Cuts at each separator and drops it. A text that ends in the separator gives no empty last
// piece, while an empty piece in the middle is kept: "a\n\nb\n" gives "a", "" and "b". The
// separator must not be empty, as the search would then match at start without ever moving on.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t start = 0, at;
  while ((at = text.find(sep, start)) != std::string::npos) {
    out.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// A user with a name of quotes, added to a copy of the fixture.
int AddUser(const AdminGateway& gw, const std::string& first, const std::string& last, const std::string& addr,
            int group) {
  auto r = platform::kernel::RunProcess({testing::BinDir() + "/qorusers", "add", gw.Path(), "--first", first,
                                         "--last", last, "--address", addr, "--group", std::to_string(group)},
                                        60000);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return an
  // int. A program that did not start gives -1, which fails the callers' comparison with 0.
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  return r.started ? r.exitCode : -1;
}

class UserExport : public ::testing::Test {
 protected:
  // Tests that need more users call AddUser before this, so that startup already finds them in the
  // files. It returns void because ASSERT_EQ demands it.
  void Start() {
    gw.Prepare(s);
    ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  }
  // Declared first and so destroyed last: the state prepared from it is gone before the gateway's
  // files are.
  AdminGateway gw{true};
  core::testing::TestUi boxes;
  AdminState s;
  Host host;
};

TEST_F(UserExport, ASpreadsheetReadsBackEveryNameAsStored) {
  // These two are added last and in this order, which the checks on the last two rows at the end
  // rely on. One name is wholly in quotes, the other only begins with a quoted part.
  ASSERT_EQ(AddUser(gw, "O'Neil", "\"Big\"", "big@example.test", 1), 0);
  ASSERT_EQ(AddUser(gw, "Bob", "\"Big\" Bob", "bob@example.test", 1), 0);
  Start();
  UserExportOptions o;
  // Inactive users must go out as well, since the rows are compared one by one with the full list
  // from qorusers.
  o.onlyActive = false;
  o.columns = ColumnTable::Empty();
  // Each entry is a column type and a width. Types 1, 2 and 6 are the first name, the last name
  // and the count of messages sent.
  o.columns[0] = {1, 85};
  o.columns[1] = {2, 100};
  o.columns[2] = {6, 40};
  std::vector<std::string> lines;
  ASSERT_TRUE(UserExportLines(s.gateway, o, lines));
  const std::string target = gw.File("out/users.csv");
  fs::MakeDirectories(gw.File("out"));
  std::string error;
  ASSERT_TRUE(WriteExportFile(s.gateway, lines, target, &error)) << error;
  EXPECT_FALSE(fs::Exists(gw.File("USERS.$$$")));

  // Python's csv module gives back first and last names; qorusers lists the
  // directory's own.
  const std::string names = gw.File("out/names.txt");
  // The paths go in as arguments, so they need no quoting inside the script. newline='' leaves the
  // line ends to the csv module, and the names are written as UTF-8 to be compared with the output
  // of qorusers.
  auto py = platform::kernel::RunProcess(
      {"python3", "-c",
       "import csv,sys\n"
       "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline='')))\n"
       "open(sys.argv[2],'w',encoding='utf-8').write(''.join(r[0]+'\\t'+r[1]+'\\t'+r[2]+'\\n' for r in rows))\n",
       target, names},
      60000);
  ASSERT_TRUE(py.started);
  ASSERT_EQ(py.exitCode, 0);
  // sh takes the arguments after the script as $0, $1 and $2. cut keeps fields 2 and 3 with the
  // tab between them, the same shape as a row from Python without its count.
  auto list = platform::kernel::RunProcess(
      {"sh", "-c", "\"$0\" list \"$1\" | cut -f2,3 > \"$2\"", testing::BinDir() + "/qorusers", gw.Path(),
       gw.File("out/list.txt")},
      60000);
  ASSERT_EQ(list.exitCode, 0);
  std::vector<std::string> got = Split(gw.Read("out/names.txt"), "\n");
  std::vector<std::string> want = Split(gw.Read("out/list.txt"), "\n");
  ASSERT_EQ(got.size(), want.size());
  // Keeps the comparison from passing on two empty or nearly empty lists.
  ASSERT_GT(got.size(), 200u);
  // Cutting at the last tab removes the count: O'Neil, tab, "Big", tab, 0 becomes O'Neil, tab,
  // "Big".
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Name columns and the unquoted number after them.
    EXPECT_EQ(got[i].substr(0, got[i].rfind('\t')), want[i]) << i;
  }
  EXPECT_EQ(got[got.size() - 2].substr(0, got[got.size() - 2].rfind('\t')), "O'Neil\t\"Big\"");
  EXPECT_EQ(got.back().substr(0, got.back().rfind('\t')), "Bob\t\"Big\" Bob");
  // Looks at the raw bytes too: inner quotes doubled, the whole name in quotes, the number bare,
  // and CR LF at the end of the row.
  EXPECT_NE(gw.Read("out/users.csv").find("\"Bob\",\"\"\"Big\"\" Bob\",0\r\n"), std::string::npos);
}

TEST_F(UserExport, TheMciAccountColumnIsQuotedAsText) {
  Start();
  UserExportOptions o;
  o.onlyActive = false;
  o.columns = ColumnTable::Empty();
  // The account, type 10, stands between a quoted name and a bare number, so that both of its
  // edges can be checked.
  o.columns[0] = {2, 100};
  o.columns[1] = {10, 20};
  o.columns[2] = {6, 40};
  std::vector<std::string> lines;
  ASSERT_TRUE(UserExportLines(s.gateway, o, lines));
  ASSERT_FALSE(lines.empty());
  // The last name, the account in quotes ("None" too), the count bare.
  int none = 0;
  // For the row "Berg","None",0 the first quote and comma are found at 5, the rest is "None",0,
  // and its closing quote is at 5 again, so the first six characters of the rest are "None" with
  // its quotes.
  for (const std::string& line : lines) {
    std::size_t first = line.find("\",");
    ASSERT_NE(first, std::string::npos) << line;
    std::string rest = line.substr(first + 2);
    ASSERT_FALSE(rest.empty()) << line;
    EXPECT_EQ(rest.front(), '"') << line;
    std::size_t close = rest.find("\",", 1);
    ASSERT_NE(close, std::string::npos) << line;
    EXPECT_EQ(rest.find('"', 1), close) << line;
    none += rest.substr(0, close + 1) == "\"None\"";
  }
  // At least one user without an account must occur, or the "None" case would go untested.
  EXPECT_GT(none, 0);
}

TEST_F(UserExport, TheOptionsChooseTheUsers) {
  Start();
  UserExportOptions all;
  all.onlyActive = false;
  all.columns = ColumnTable::Empty();
  all.columns[0] = {2, 100};
  all.columns[1] = {5, 45};
  std::vector<std::string> everyone, active, group, selected, selectedNone;
  ASSERT_TRUE(UserExportLines(s.gateway, all, everyone));

  // A copy of the options for everyone, so a difference in the result comes only from the option
  // changed here.
  UserExportOptions o = all;
  o.onlyActive = true;
  ASSERT_TRUE(UserExportLines(s.gateway, o, active));
  ASSERT_GT(active.size(), 0u);
  ASSERT_LT(active.size(), everyone.size());
  for (const std::string& l : active) EXPECT_NE(l.find(",\"Active\""), std::string::npos) << l;
  // The active rows and the inactive rows together must make up the whole export: no user is lost
  // or counted twice.
  std::size_t inactive = 0;
  for (const std::string& l : everyone) inactive += l.find(",\"Inactive\"") != std::string::npos;
  EXPECT_EQ(active.size() + inactive, everyone.size());

  // onlyActive is still set, so the group's rows must be fewer than all the active ones.
  o.mode = 2;
  o.currentGroup = 2;
  ASSERT_TRUE(UserExportLines(s.gateway, o, group));
  EXPECT_GT(group.size(), 0u);
  EXPECT_LT(group.size(), active.size());

  // Two selected rows, one of them inactive: exactly those two.
  int inactiveNo = 0, activeNo = 0;
  {
    // n has to be the record number, so counting starts at 1 with the Seek and also goes on over
    // records without an id. Only a user's own 0 or 1 is taken; one who follows the group is
    // passed over.
    core::UserRecord r;
    s.gateway.Users.UserFile.Reset();
    s.gateway.Users.UserFile.Seek(1);
    for (int n = 1; s.gateway.Users.UserFile.Read(r) == 0 && (!inactiveNo || !activeNo); ++n) {
      if (r.Id() <= 0) continue;
      if (r.GatewayActive() == 0 && !inactiveNo) inactiveNo = n;
      if (r.GatewayActive() == 1 && !activeNo) activeNo = n;
    }
    s.gateway.Users.UserFile.Close();
  }
  ASSERT_GT(inactiveNo, 0);
  ASSERT_GT(activeNo, 0);
  o.mode = 1;
  // onlyActive stays true here, yet the inactive user must go out: a selection by record number
  // outranks that filter.
  o.selectedUsers = {inactiveNo, activeNo};
  ASSERT_TRUE(UserExportLines(s.gateway, o, selected));
  ASSERT_EQ(selected.size(), 2u);
  int inactiveRows = 0;
  for (const std::string& l : selected) inactiveRows += l.find(",\"Inactive\"") != std::string::npos;
  EXPECT_EQ(inactiveRows, 1);
  // With nothing selected, the same mode exports what onlyActive gave for all users.
  o.selectedUsers.clear();
  ASSERT_TRUE(UserExportLines(s.gateway, o, selectedNone));
  EXPECT_EQ(selectedNone, active);
}

TEST_F(UserExport, SecondaryInternetAddressesFollowThePrimary) {
  // A user with a single address shows that no separator is added when there is nothing to join.
  ASSERT_EQ(AddUser(gw, "Ann", "Two", "ann@one.test", 1), 0);
  auto r = platform::kernel::RunProcess({testing::BinDir() + "/qorusers", "add", gw.Path(), "--first", "Cy",
                                         "--last", "Three", "--address", "cy@a.test", "--address", "cy@b.test",
                                         "--address", "cy@c.test"},
                                        60000);
  ASSERT_EQ(r.exitCode, 0);
  Start();
  UserExportOptions o;
  o.columns = ColumnTable::Empty();
  o.columns[0] = {2, 100};
  o.columns[1] = {4, 100};
  // Type 4 is the Internet address. The default table holds types 2, 1 and 5, so it has no such
  // column.
  EXPECT_TRUE(HasInternetColumn(o.columns));
  EXPECT_FALSE(HasInternetColumn(ColumnTable()));
  o.allInternetAddresses = true;
  std::vector<std::string> lines;
  ASSERT_TRUE(UserExportLines(s.gateway, o, lines));
  EXPECT_EQ(lines[lines.size() - 2], "\"Two\",\"ann@one.test\"");
  EXPECT_EQ(lines.back(), "\"Three\",\"cy@a.test;cy@b.test;cy@c.test\"");
}

TEST_F(UserExport, AFailedWriteLeavesNeitherTheStagingFileNorATarget) {
  Start();
  std::string error;
  // The folder does not exist, so the write to the target has to fail.
  const std::string target = gw.File("no/such/folder/users.csv");
  EXPECT_FALSE(WriteExportFile(s.gateway, {"\"a\""}, target, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::Exists(gw.File("USERS.$$$")));
  EXPECT_FALSE(fs::Exists(target));
}

TEST(UserExportText, QuotesAreDoubledAndDuplicateRowsKeepThreeFields) {
  EXPECT_EQ(CsvQuote("O'Neil"), "\"O'Neil\"");
  EXPECT_EQ(CsvQuote("\"Big\" Bob"), "\"\"\"Big\"\" Bob\"");
  EXPECT_EQ(CsvQuote(""), "\"\"");
  // Only the first three fields go out, so "x" is dropped. In the next case the missing third
  // field becomes an empty quoted one, and "Ann" counts although no "==" follows it.
  EXPECT_EQ(DuplicateExportLine("a@b==Ann Lee==Sales==x=="), "\"a@b\",\"Ann Lee\",\"Sales\"");
  EXPECT_EQ(DuplicateExportLine("a@b==Ann"), "\"a@b\",\"Ann\",\"\"");
  EXPECT_EQ(ExportDoneText("/tmp/USERS.TXT"), "/tmp/USERS.TXT has been created.");
}

}  // namespace
}  // namespace qor::admin
