// The maintenance commands and the key and job views in the main window,
// under the offscreen platform on a copy of the gateway fixture: the views
// as the administrator sees them (screenshots), the duplicate list with its
// rows acting on their users, and the question before it goes.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <filesystem>

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QStandardItemModel>

#include "admin/console/main_window.h"
#include "admin/console/testing/admin_test_window.h"
#include "core/user_directory.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

namespace ui = platform::ui;

// Namespace-scope initialisation runs before main, so the Qt test application is registered before
// the first window is built. The pointer itself is not read again here.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_maintenance");

// The window of a started administrator, with what the tests look at.
struct Running : testing::RunningWindow {
  // Reads the labels from the header's model in column order, so one vector comparison in a test
  // checks the number, order and wording of the columns.
  std::vector<std::string> Header() const {
    std::vector<std::string> h;
    auto* model = window->Header()->model();
    for (int i = 0; i < model->columnCount(); ++i)
      h.push_back(model->headerData(i, Qt::Horizontal).toString().toStdString());
    return h;
  }
  // Makes the row current before activating it, because ActivateListItem gets no row number here.
  // The tests then read the outcome from the session state, such as propertiesKind.
  void ClickRow(int row) {
    window->List()->setCurrentIndex(window->List()->model()->index(row, 0));
    window->ActivateListItem(false);
  }
};

// A shell script standing in for the PGP program. The quotes around END keep the shell from
// expanding anything in the listing, so it is printed as written. Three keys, the first with a
// second user ID, make four rows.
constexpr const char* kFakePgp =
    "#!/bin/sh\n"
    "cat <<'END'\n"
    "Pretty Good Privacy(tm) 2.6.3 - Public-key encryption for the masses.\n"
    "Key ring: 'pubring.pgp'\n"
    "Type bits/keyID    Date       User ID\n"
    "pub  1024/0DBF906D 1996/05/16 Alice Example <alice@example.org>\n"
    "               Alice at work <alice@work.example>\n"
    "pub  2048/C7A966DD 1998/01/02 Gate Administrator <postmaster@example.test>\n"
    "pub   512/5A3B2C1D 1994/11/30 Bob Builder <bob@example.net>\n"
    "3 matching keys found.\n"
    "END\n";

TEST(MaintenanceWindow, PgpKeyViewShowsTheKeysOfTheListing) {
  Running r;
  std::filesystem::create_directories(r.gw.File("PGP"));
  r.gw.Write("PGP/PGP.EXE", kFakePgp);
  // owner_all includes the execute bit, without which the script could be read but not run.
  std::filesystem::permissions(r.gw.File("PGP/PGP.EXE"), std::filesystem::perms::owner_all);
  r.window->SelectNode(NodeId::kPgpKeys);
  EXPECT_EQ(r.Header(), (std::vector<std::string>{"Key ID", "User ID", "Bits", "Date"}));
  ASSERT_EQ(r.window->ShownRows(), 4);
  EXPECT_EQ(r.window->RowText(0), "0DBF906D==Alice Example <alice@example.org>==1024==1996/05/16==");
  // A further user ID of the same key has its own row. Key ID, bits and date are single blanks
  // there rather than empty, so the row still splits into the same columns.
  EXPECT_EQ(r.window->RowText(1), " ==Alice at work <alice@work.example>== == ==");
  // Selecting the node alone has picked no key, so there is still nothing to show properties for.
  EXPECT_EQ(r.s.propertiesKind, -1);
  testing::SaveShot(r.window.get(), "steer32-pgp-keys.png");
}

TEST(MaintenanceWindow, AtALargerFontTheKeyColumnsShowTheirUserIdsWhole) {
  // Declared before the window so that the larger font is in force when the window is built, and
  // released only after the window is gone.
  testing::LargeFont big;
  Running r;
  std::filesystem::create_directories(r.gw.File("PGP"));
  r.gw.Write("PGP/PGP.EXE", kFakePgp);
  std::filesystem::permissions(r.gw.File("PGP/PGP.EXE"), std::filesystem::perms::owner_all);
  r.window->SelectNode(NodeId::kPgpKeys);
  ASSERT_EQ(r.window->ShownRows(), 4);
  const QFontMetrics fm = r.window->List()->fontMetrics();
  QHeaderView* h = r.window->Header();
  for (int i = 0; i < r.window->ShownRows(); ++i) {
    // Each field in the row text ends with "==", so row 0 splits into 0DBF906D, the user ID, 1024,
    // 1996/05/16 and an empty last part. Field k belongs to header section k.
    const QStringList fields = QString::fromStdString(r.window->RowText(i)).split("==");
    // The key id after the picture, then the user id, bits and date.
    EXPECT_LE(fm.horizontalAdvance(" " + fields[0]) + 24, h->sectionSize(0)) << fields[0].toStdString();
    for (int k = 1; k < 3; ++k)
      EXPECT_LE(fm.horizontalAdvance(" " + fields[k]), h->sectionSize(k)) << fields[k].toStdString();
  }
  testing::SaveShot(r.window.get(), "steer32-pgp-keys-large.png");
}

TEST(MaintenanceWindow, JobViewListsTheAddOnsJobsSorted) {
  Running r;
  r.s.Records().PagehandSettings.Dir = "WEBPAGE";
  std::filesystem::create_directories(r.gw.File("WEBPAGE"));
  // The files are written out of order and with IDs of different lengths, so the expected 00003,
  // 00007, 00012 shows both the sorting and the padding to five digits: WEB7.JOB becomes 00007.
  r.gw.Write("WEBPAGE/WEB00012.JOB", "owner=Anna Berg\r\nstart=http://www.example.org/\r\n");
  r.gw.Write("WEBPAGE/WEB7.JOB",
             "owner=Gate Administrator\r\nstart=http://news.example.net/\r\nstart=http://www.example.com/prices\r\n");
  // Here start comes before owner, yet the row below has the same column order as the others: the
  // lines of a job file may come in either order.
  r.gw.Write("WEBPAGE/WEB00003.JOB", "start=http://intranet.example.test/\r\nowner=Sales Team\r\n");
  r.window->SelectNode(NodeId::kJobs);
  EXPECT_EQ(r.Header(), (std::vector<std::string>{"Job ID", "Owner", "Web Site"}));
  ASSERT_EQ(r.window->ShownRows(), 3);
  // This row comes from the file written last, so the view does not follow the order of creation.
  EXPECT_EQ(r.window->RowText(0), "00003==Sales Team==http://intranet.example.test/==");
  EXPECT_EQ(r.window->RowText(1),
            "00007==Gate Administrator==http://news.example.net/==http://www.example.com/prices==");
  EXPECT_EQ(r.window->StatusText(), "3 Jobs");
  ASSERT_EQ(r.s.listRows.size(), 3u);
  // The stored row carries more than the visible text: after two tabs comes the job's file name,
  // which keeps the real spelling that the padded ID loses.
  EXPECT_EQ(r.s.listRows[2], "00012==Anna Berg==http://www.example.org/==\t\tWEB00012.JOB");
  r.ClickRow(1);
  EXPECT_EQ(r.s.propertiesKind, 101);
  EXPECT_EQ(r.s.deleteKind, 102);
  testing::SaveShot(r.window.get(), "steer32-jobs.png");
}

// Follows one duplicate list through its life: found, clicked, kept on No and removed on Yes. The
// two users differ in last name and in the letter case of the address, so a match proves that case
// is ignored.
TEST(MaintenanceWindow, DuplicateListRowsAreUsersUntilTheListIsRemoved) {
  Running r;
  ASSERT_EQ(r.gw.QorUsers("add @GW --first Nora --last Lind --address nora@example.test"), 0);
  ASSERT_EQ(r.gw.QorUsers("add @GW --first Nora --last Lindqvist --address Nora@Example.TEST"), 0);
  // The users were added by a separate command, so the cache is refreshed before the search is
  // run.
  ASSERT_TRUE(core::RefreshUserCache(r.s.gateway));   // "Refresh User Information"
  ASSERT_TRUE(r.window->RunCommand(AdminMainWindow::kCmdFindDuplicates));
  EXPECT_TRUE(r.s.duplicateListShown);
  EXPECT_EQ(r.Header(), (std::vector<std::string>{"Duplicates", "Last Name", "First Name"}));
  ASSERT_EQ(r.window->ShownRows(), 2);
  EXPECT_EQ(r.window->RowText(0), "nora@example.test==Lind==Nora==");
  EXPECT_EQ(r.window->RowText(1), "Nora@Example.TEST==Lindqvist==Nora==");
  // The count is of repeats, not rows: two users sharing one address are one duplicate.
  EXPECT_EQ(r.window->StatusText(), "1 duplicate(s) found.");
  EXPECT_EQ(r.window->SelectedNode(), NodeId::kRoot);
  testing::SaveShot(r.window.get(), "steer32-duplicates.png");

  // A row is its user, whatever node is selected.
  r.ClickRow(1);
  EXPECT_EQ(r.s.propertiesKind, 42);
  EXPECT_EQ(r.s.currentUser, 243);

  // Leaving the list asks first; No keeps it.
  r.boxes->Expect("Remove duplicate list?", ui::kIdNo, "QOR Administrator");
  // The answer is queued before the node is selected because the question comes up during
  // SelectNode. After No, both the flag and the two rows must still be there.
  r.window->SelectNode(NodeId::kGroups);
  EXPECT_TRUE(r.s.duplicateListShown);
  EXPECT_EQ(r.window->ShownRows(), 2);
  r.boxes->Expect("Remove duplicate list?", ui::kIdYes);
  r.window->SelectNode(NodeId::kGroups);
  EXPECT_FALSE(r.s.duplicateListShown);
  // With the list gone the same selection goes through, and the header is the group node's own
  // again.
  EXPECT_EQ(r.Header(), (std::vector<std::string>{"Group Names"}));
}

TEST(MaintenanceWindow, NoDuplicatesShowsTheNodeAgain) {
  Running r;
  // Starts on a node other than the root, so that finding the root selected at the end shows that
  // the search moved the selection.
  r.window->SelectNode(NodeId::kGroups);
  r.boxes->Expect("No duplicate Internet addresses were found!", ui::kIdOk, "QOR Administrator");
  ASSERT_TRUE(r.window->RunCommand(AdminMainWindow::kCmdFindDuplicates));
  EXPECT_FALSE(r.s.duplicateListShown);
  // The search selected the root, which is then shown.
  EXPECT_EQ(r.window->SelectedNode(), NodeId::kRoot);
  EXPECT_EQ(r.window->RowText(0), "Connection Modules");
}

}  // namespace
}  // namespace qor::admin
