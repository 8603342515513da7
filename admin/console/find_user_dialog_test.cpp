// Find User beside a running main window on a copy of the fixture: made
// hidden at the first tick, shown by the command, a prefix search in the
// current group and a post-office search in all groups written into the
// main list (checked against qorusers' listing), a row opening its user,
// and the results ending when another node is chosen. Screenshots of the
// form and of the main window with its results.
#include "admin/console/find_user_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>

#include <sstream>

#include "admin/console/testing/admin_test_window.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

using platform::qt::ToAnsi;

struct Listed {
  std::int32_t number;
  std::string first, last, gateway;   // UTF-8
  std::int32_t group;
};

struct Running : testing::RunningWindow {
  // qorusers' listing: number, first, last, gateway, Internet, group.
  std::vector<Listed> List() {
    std::string out = gw.File("list.txt");
    auto r = platform::kernel::RunProcess(
        {"sh", "-c", "\"$0\" list \"$1\" > \"$2\"", testing::BinDir() + "/qorusers", gw.Path(), out}, 30000);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<Listed> users;
    std::istringstream in(gw.Read("list.txt"));
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::size_t start = 0, tab;
      while ((tab = line.find('\t', start)) != std::string::npos) {
        f.push_back(line.substr(start, tab - start));
        start = tab + 1;
      }
      f.push_back(line.substr(start));
      if (f.size() == 6) users.push_back({std::stoi(f[0]), f[1], f[2], f[3], std::stoi(f[5])});
    }
    return users;
  }
};

std::string HeaderCaption(QHeaderView* h, int i) {
  return h->model()->headerData(i, Qt::Horizontal).toString().toStdString();
}

// Every entry of a column fits it: the text before a row's first "==" (after
// the picture) and each further field.
void ExpectColumnsHoldTheirEntries(AdminMainWindow& w) {
  const QFontMetrics fm = w.List()->fontMetrics();
  for (int i = 0; i < w.ShownRows(); ++i) {
    const QString text = platform::qt::FromAnsi(w.RowText(i));
    const QStringList fields = text.split("==");
    for (int k = 0; k + 1 < fields.size(); ++k) {
      const int room = w.ColumnX(k + 1) - w.ColumnX(k) - (k == 0 ? 24 : 0);
      EXPECT_LE(fm.horizontalAdvance(" " + fields[k]), room) << fields[k].toStdString();
    }
  }
}

TEST(FindUserForm, SearchesIntoTheMainList) {
  Running r;
  EXPECT_EQ(r.window->FindForm(), nullptr);
  r.window->OnTimer();   // the first tick makes the form, hidden
  FindUserWindow* f = r.window->FindForm();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->windowTitle().toStdString(), "Find User");
  EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);

  int sales = r.GroupIndex("Sales");
  ASSERT_GE(sales, 0);
  r.window->SelectNode(NodeId::kGroup, sales);
  ASSERT_EQ(r.s.currentGroup, 2);
  ASSERT_TRUE(r.window->RunCommand(AdminMainWindow::kCmdFindUser));
  QApplication::processEvents();
  EXPECT_TRUE(f->isVisible());
  EXPECT_FALSE(r.window->Command(AdminMainWindow::kCmdFindUser)->isEnabled());
  EXPECT_FALSE(r.window->findChild<QAction*>("FindUserBtn")->isEnabled());
  EXPECT_TRUE(f->AllGroups()->isChecked());
  EXPECT_TRUE(f->CurrentGroup()->isEnabled());   // a group node is shown
  EXPECT_EQ(f->Options()->currentText().toStdString(), "Last Name");
  EXPECT_EQ(f->Options()->count(), 5);
  EXPECT_FALSE(f->SearchButton()->isEnabled());

  // Last names from "b" in the current group.
  f->SearchEdit()->setText(" b");
  EXPECT_TRUE(f->SearchButton()->isEnabled());
  f->CurrentGroup()->setChecked(true);
  testing::SaveShot(f, "find-user.png");
  f->SearchButton()->click();
  std::vector<Listed> all = r.List();
  int expected = 0;
  for (const Listed& u : all) expected += u.group == 2 && (u.last[0] == 'B' || u.last[0] == 'b');
  ASSERT_GT(expected, 0);
  ASSERT_EQ(r.window->ShownRows(), expected);
  EXPECT_EQ(r.window->StatusText(), " " + std::to_string(expected) + " User(s) Found.");
  ASSERT_EQ(r.window->Header()->count(), 1);
  EXPECT_EQ(HeaderCaption(r.window->Header(), 0), "Search Results");
  EXPECT_FALSE(r.s.userListShown);
  EXPECT_EQ(r.s.searchKey, "B");
  // Each column is at least 150 wide and as wide as its widest entry.
  EXPECT_GE(r.window->ColumnX(1), static_cast<int>(std::lround(150 * r.window->ColumnScale())));
  EXPECT_GE(r.window->ColumnX(2) - r.window->ColumnX(1), static_cast<int>(std::lround(150 * r.window->ColumnScale())));
  for (int i = 0; i < expected; ++i) EXPECT_EQ(r.window->RowText(i)[0], 'B') << r.window->RowText(i);

  // A click on row 3 takes that user (a double click opens it: kind 42).
  QModelIndex row3 = r.window->List()->model()->index(3, 0);
  r.window->List()->setCurrentIndex(row3);
  r.window->ActivateListItem(false);
  EXPECT_EQ(r.s.propertiesKind, 42);
  auto user = std::find_if(all.begin(), all.end(), [&](const Listed& u) { return u.number == r.s.currentUser; });
  ASSERT_NE(user, all.end());
  EXPECT_EQ(user->group, 2);
  EXPECT_EQ(platform::qt::FromAnsi(r.window->RowText(3).substr(0, r.window->RowText(3).find("=="))).toStdString(),
            user->last);
  EXPECT_EQ(r.window->SelectedUserNumbers(), std::vector<std::int32_t>{user->number});

  // Post offices in all groups, whatever the local part.
  f->AllGroups()->setChecked(true);
  f->Options()->setCurrentIndex(4);
  f->SearchEdit()->setText("sales");
  f->SearchButton()->click();
  expected = 0;
  for (const Listed& u : all) expected += u.gateway.size() > 7 && u.gateway.substr(u.gateway.size() - 7) == "@ SALES";
  ASSERT_GT(expected, 0);
  EXPECT_EQ(r.window->ShownRows(), expected);
  for (int i = 0; i < r.window->ShownRows(); ++i)
    EXPECT_NE(r.window->RowText(i).find("@ SALES=="), std::string::npos) << r.window->RowText(i);
  ExpectColumnsHoldTheirEntries(*r.window);
  r.window->List()->scrollToTop();
  testing::SaveShot(r.window.get(), "find-user-results.png");

  // Close hides the form and gives the commands back; another node ends the results.
  f->CloseButton()->click();
  QApplication::processEvents();
  EXPECT_FALSE(f->isVisible());
  EXPECT_TRUE(r.window->Command(AdminMainWindow::kCmdFindUser)->isEnabled());
  EXPECT_TRUE(r.window->findChild<QAction*>("FindUserBtn")->isEnabled());
  r.window->SelectNode(NodeId::kGroups);
  EXPECT_TRUE(r.s.searchKey.empty());
  EXPECT_FALSE(f->CurrentGroup()->isEnabled());
  EXPECT_NE(HeaderCaption(r.window->Header(), 0), "Search Results");

  // Shown again under a node without groups: only "...in All Groups.".
  ASSERT_TRUE(r.window->RunCommand(AdminMainWindow::kCmdFindUser));
  QApplication::processEvents();
  EXPECT_TRUE(f->isVisible());
  EXPECT_FALSE(f->CurrentGroup()->isEnabled());
  EXPECT_TRUE(f->AllGroups()->isChecked());
  f->reject();   // Esc
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(r.window->FindForm(), f);   // never freed
}

TEST(FindUserForm, NoMatchAndResultsUnderAnyNode) {
  Running r;
  r.window->OnTimer();
  FindUserWindow* f = r.window->FindForm();
  r.window->SelectNode(NodeId::kGroups);
  r.window->ShowFindForm();
  f->SearchEdit()->setText("zzzz");
  f->SearchButton()->click();
  EXPECT_EQ(r.window->ShownRows(), 0);
  EXPECT_EQ(r.window->StatusText(), " 0 User(s) Found.");

  // Under the "Groups" node the rows are still users: a click takes the user.
  f->Options()->setCurrentIndex(2);
  f->SearchEdit()->setText("a");
  f->SearchButton()->click();
  ASSERT_GT(r.window->ShownRows(), 0);
  r.window->List()->setCurrentIndex(r.window->List()->model()->index(0, 0));
  r.window->ActivateListItem(false);
  EXPECT_EQ(r.s.propertiesKind, 42);
  EXPECT_GT(r.s.currentUser, 0);
  EXPECT_TRUE(r.window->Command(AdminMainWindow::kCmdMoveUsers)->isEnabled());
  EXPECT_EQ(r.window->RowText(0).substr(0, 1), "a");
  f->hide();
}

TEST(FindUserForm, AtALargerFontTheResultsShowTheirNamesWhole) {
  testing::LargeFont big;
  Running r;
  r.window->OnTimer();
  FindUserWindow* f = r.window->FindForm();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(r.window->RunCommand(AdminMainWindow::kCmdFindUser));
  f->AllGroups()->setChecked(true);
  f->Options()->setCurrentIndex(4);
  f->SearchEdit()->setText("sales");
  f->SearchButton()->click();
  ASSERT_GT(r.window->ShownRows(), 0);
  ExpectColumnsHoldTheirEntries(*r.window);
  f->CloseButton()->click();
  r.window->List()->scrollToTop();
  testing::SaveShot(r.window.get(), "find-user-results-large.png");
}

}  // namespace
}  // namespace qor::admin
