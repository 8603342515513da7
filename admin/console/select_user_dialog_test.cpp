// Select a User under the offscreen platform on a copy of the fixture,
// answered while shown: a chosen user, Cancel, and an inactive user declined
// before Cancel; its screenshot goes to build/tests/artifacts.
#include "admin/forms/select_user_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "admin/console/testing/admin_test_window.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

namespace ui = platform::ui;
using platform::qt::ToAnsi;

const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_find_dialogs");

struct Started : testing::StartedForms {
  // Reads record n straight from the user file, past the dialog, so that the number AskUser gave
  // can be checked. The file has to be assigned and reset before the seek, and is closed again for
  // the next use.
  core::UserRecord User(std::int32_t n) {
    core::UserRecordFile& f = s.gateway.Users.UserFile;
    core::UserRecord r;
    f.Assign();
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    f.Close();
    return r;
  }
};

int GroupIndex(QComboBox* box, const std::string& name) {
  // Item texts are turned to ANSI before the comparison; -1 means no such group.
  for (int i = 0; i < box->count(); ++i)
    if (ToAnsi(box->itemText(i)) == name) return i;
  return -1;
}

int RowEndingWith(QListWidget* list, const QString& tail, bool with) {
  // With false it finds the first row that lacks the tail, here the first active user; -1 when no
  // row fits.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().endsWith(tail) == with) return i;
  return -1;
}

TEST(SelectUserForm, ChoosesAUserOfAGroup) {
  Started st;
  SelectUserWindow w(st.s.gateway);
  std::string shownName;
  // The hook answers the dialog while AskUser is still waiting, so it has to be set before that
  // call.
  SetDialogShownHook([&](QDialog* d) {
    auto* f = static_cast<SelectUserWindow*>(d);
    EXPECT_EQ(f->windowTitle().toStdString(), "Select a User");
    EXPECT_FALSE(f->OkButton()->isEnabled());
    EXPECT_EQ(f->GroupBox()->currentIndex(), 0);
    // Every group and the default one.
    EXPECT_EQ(f->GroupBox()->count(), 5);
    int sales = GroupIndex(f->GroupBox(), "Sales");
    ASSERT_GE(sales, 0);
    f->GroupBox()->setCurrentIndex(sales);
    ASSERT_GT(f->UserList()->count(), 10);
    // Changing the group selects no user, so OK stays disabled until a row is chosen.
    EXPECT_FALSE(f->OkButton()->isEnabled());
    // Show an inactive user beside active ones.
    int inactive = RowEndingWith(f->UserList(), "  <Inactive>", true);
    ASSERT_GE(inactive, 0);
    f->UserList()->scrollToItem(f->UserList()->item(inactive));
    // An active user, because an inactive one would bring up the warning box before the dialog
    // closes.
    int row = RowEndingWith(f->UserList(), "  <Inactive>", false);
    f->UserList()->setCurrentRow(row);
    EXPECT_TRUE(f->OkButton()->isEnabled());
    shownName = ToAnsi(f->UserList()->item(row)->text());
    testing::SaveShot(d, "select-user.png");
    f->OkButton()->click();
  });
  std::int32_t number = 0;
  // A stale value, so the comparison below proves that AskUser replaced it.
  std::string text = "old";
  ASSERT_EQ(w.AskUser(1, number, text), 1);
  EXPECT_EQ(text, shownName);
  core::UserRecord u = st.User(number);
  // The record holds the name in the OEM code page and the list shows last name, blank, first name
  // in ANSI, so the record is converted first.
  EXPECT_EQ(platform::codepage::OemToAnsi(u.LastName() + " " + u.FirstName()), text);
  EXPECT_EQ(u.GroupNo(), 2);

  // Cancel: result 2, and the window can be shown again.
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  EXPECT_EQ(w.AskUser(1, number, text), 2);
}

TEST(SelectUserForm, DeclinedInactiveUserThenCancelGivesMinusOne) {
  Started st;
  SelectUserWindow w(st.s.gateway);
  SetDialogShownHook([&](QDialog* d) {
    auto* f = static_cast<SelectUserWindow*>(d);
    f->GroupBox()->setCurrentIndex(GroupIndex(f->GroupBox(), "Sales"));
    int inactive = RowEndingWith(f->UserList(), "  <Inactive>", true);
    ASSERT_GE(inactive, 0);
    // Has to be announced before the double click, because the warning comes up while that signal
    // is handled.
    st.boxes->Expect("You have selected an inactive user!", ui::kIdNo, "Warning");
    f->UserList()->setCurrentRow(inactive);
    emit f->UserList()->itemDoubleClicked(f->UserList()->item(inactive));   // a double click is OK
    EXPECT_TRUE(f->isVisible());   // the window stays open for another choice
    d->reject();
  });
  std::int32_t number = 0;
  std::string text;
  // A plain Cancel gives 2; -1 tells that an inactive user was declined before it.
  EXPECT_EQ(w.AskUser(1, number, text), -1);

  // Yes takes the inactive user; the text carries no marker.
  SetDialogShownHook([&](QDialog* d) {
    auto* f = static_cast<SelectUserWindow*>(d);
    f->GroupBox()->setCurrentIndex(GroupIndex(f->GroupBox(), "Sales"));
    int inactive = RowEndingWith(f->UserList(), "  <Inactive>", true);
    st.boxes->Expect("You have selected an inactive user!", ui::kIdYes, "Warning");
    f->UserList()->setCurrentRow(inactive);
    f->OkButton()->click();
  });
  ASSERT_EQ(w.AskUser(1, number, text), 1);
  EXPECT_EQ(text.find("<Inactive>"), std::string::npos);
  // Both 0 and 255 in the record count as inactive.
  EXPECT_EQ(st.User(number).GatewayActive() == 0 || st.User(number).GatewayActive() == 255, true);
}

TEST(SelectUserForm, AddressModesAndAnUnknownMode) {
  Started st;
  SelectUserWindow w(st.s.gateway);
  std::string shown;
  SetDialogShownHook([&](QDialog* d) {
    auto* f = static_cast<SelectUserWindow*>(d);
    f->GroupBox()->setCurrentIndex(GroupIndex(f->GroupBox(), "Headquarters"));
    // Takes an active row so that no warning interrupts the choice.
    int row = RowEndingWith(f->UserList(), "  <Inactive>", false);
    ASSERT_GE(row, 0);
    f->UserList()->setCurrentRow(row);
    shown = ToAnsi(f->UserList()->item(row)->text());
    f->OkButton()->click();
  });
  std::int32_t number = 0;
  std::string text;
  // Mode 2 lists addresses; the number returned still points to the user's record, here in group
  // 1.
  ASSERT_EQ(w.AskUser(2, number, text), 1);
  EXPECT_EQ(text, shown);
  EXPECT_NE(text.find("@example.test"), std::string::npos);
  EXPECT_EQ(st.User(number).GroupNo(), 1);

  SetDialogShownHook([&](QDialog* d) {
    auto* f = static_cast<SelectUserWindow*>(d);
    // An unknown mode leaves the list empty, and Cancel still gives the ordinary 2.
    EXPECT_EQ(f->UserList()->count(), 0);
    d->reject();
  });
  EXPECT_EQ(w.AskUser(9, number, text), 2);
}

}  // namespace
}  // namespace qor::admin
