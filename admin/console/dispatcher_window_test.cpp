// The properties dispatcher, Delete and Move Users on a started administrator
// (offscreen, a copy of the fixture): each item kind reaches its form (the
// stand-ins answered through the dialog-shown hook, the profiles through
// their buttons), what follows the OK, and the screenshots of a stand-in,
// a Delete question and the move-target picker.
#include "admin/console/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTreeWidget>

#include "admin/console/group_profile_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "admin/console/testing/admin_gateway.h"
#include "admin/console/testing/admin_test_window.h"
#include "admin/console/user_profile_dialog.h"
#include "admin/forms/testing/standin_form.h"
#include "core/settings_text.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using testing::AdminGateway;

// Called for its effect during static initialisation; the tests do not read the value.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_dispatcher");

using testing::SaveShot;

// What a stand-in showed: its caption and its fields.
struct Shown {
  std::string caption;
  // Label text by object name. Reading a name that was not shown gives an empty string, which then
  // fails against the expected value.
  std::map<std::string, std::string> fields;
};

// Copies the texts out, so they can be checked after the dialog is gone. It takes any dialog, the
// profiles included.
Shown Read(QDialog* d) {
  Shown s;
  s.caption = d->windowTitle().toStdString();
  // Unnamed labels are mere captions, and names beginning with "qt_" belong to Qt's own widgets.
  // If two labels share a name, the later one wins.
  for (QLabel* l : d->findChildren<QLabel*>())
    if (!l->objectName().isEmpty() && !l->objectName().startsWith("qt_")) s.fields[l->objectName().toStdString()] = l->text().toStdString();
  return s;
}

// The dialog must have a button box holding this button. The profile windows are closed through
// their OkButton() instead.
void Press(QDialog* d, QDialogButtonBox::StandardButton which) {
  d->findChild<QDialogButtonBox*>()->button(which)->click();
}

// A started administrator with the stand-ins installed.
struct Running : testing::RunningWindow {
  std::vector<Shown> shown;
  // Without this the window's commands would find no setup forms to open.
  Running() { setup::InstallStandIns(window->Forms()); }
  // Answers the next dialogs in turn; each answer sees the dialog.
  void Answer(std::vector<std::function<void(QDialog*)>> answers) {
    // Shared ownership keeps the queue alive after Answer() returns, and copies of the hook all
    // take from the same one.
    auto queue = std::make_shared<std::vector<std::function<void(QDialog*)>>>(std::move(answers));
    SetDialogShownHook([this, queue](QDialog* d) {
      // Recorded before the answer runs, since the answer usually closes the dialog.
      shown.push_back(Read(d));
      if (queue->empty()) {
        ADD_FAILURE() << "unexpected dialog " << d->windowTitle().toStdString();
        // Closed as well as reported; a modal dialog that nobody answers would hang the test.
        d->reject();
        return;
      }
      // Taken out of the queue before it is called: an answer that opens another dialog comes back
      // into this hook, which must then find the next answer.
      auto next = queue->front();
      queue->erase(queue->begin());
      next(d);
    });
  }
  // Makes the row current, lets Qt deliver the selection, then activates it directly instead of
  // sending mouse events. With dbl the item also opens, so its answer must be set beforehand.
  void ClickRow(int row, bool dbl = false) {
    window->List()->setCurrentIndex(window->List()->model()->index(row, 0));
    QApplication::processEvents();
    window->ActivateListItem(dbl);
  }
  // Looks only at the rows now shown and gives -1 if none begins with the prefix. rfind() at
  // position 0 tests the beginning without searching further.
  int RowOf(const std::string& prefix) {
    for (int i = 0; i < window->ShownRows(); ++i)
      if (window->RowText(i).rfind(prefix, 0) == 0) return i;
    return -1;
  }
};

const auto kOk = [](QDialog* d) { Press(d, QDialogButtonBox::Ok); };
const auto kCancel = [](QDialog* d) { Press(d, QDialogButtonBox::Cancel); };

TEST(Dispatcher, ChannelOkRefreshesTreeScanAndModuleFiles) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.SelectNode(NodeId::kInternetIntranet);
  int smtp = r.RowOf("Internet SMTP");
  ASSERT_GE(smtp, 0);
  r.ClickRow(smtp);
  // The click alone decides which form Properties will open.
  ASSERT_EQ(r.s.propertiesKind, 9);
  // Succeeds if the directory is new or was there already.
  ASSERT_TRUE(fs::MakeDirectories(r.gw.File("SMTP")) == 0 || fs::IsDirectory(r.gw.File("SMTP")));
  // Absent before, so finding it at the end shows that OK wrote it.
  ASSERT_FALSE(fs::Exists(r.gw.File("SMTP/QORSMTP.INI")));
  r.Answer({[](QDialog* d) {
    SaveShot(d, "steer32-standin-form.png");
    kOk(d);
  }});
  // No kind is named, so the one left by the click is used.
  w.OpenProperties(-1);
  ASSERT_EQ(r.shown.size(), 1u);
  EXPECT_EQ(r.shown[0].caption, "TSMTPSetup");
  // The next but one test gets -2 from the same form when it is opened for POP3.
  EXPECT_EQ(r.shown[0].fields["ChannelIndex"], "-1");
  // The fixture keeps setup findings: the scan's node shows them.
  EXPECT_EQ(w.SelectedNode(), NodeId::kErrorScanning);
  // The list shows one row for each finding of the scan.
  EXPECT_EQ(w.ShownRows(), static_cast<int>(w.ScanRows().size()));
  EXPECT_TRUE(fs::Exists(r.gw.File("SMTP/QORSMTP.INI")));
}

TEST(Dispatcher, ModuleCancelChangesNothing) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.SelectNode(NodeId::kConnectionModules);
  // Set before the click: a double-click opens the modal form inside the call.
  r.Answer({kCancel});
  r.ClickRow(r.RowOf("cc:Mail"), true);   // a double-click opens it
  ASSERT_EQ(r.shown.size(), 1u);
  EXPECT_EQ(r.shown[0].caption, "TccMailSetup");
  EXPECT_EQ(w.SelectedNode(), NodeId::kConnectionModules);
  // The list still begins as before, so Cancel did not switch the view.
  EXPECT_EQ(w.RowText(0), "Internet/Intranet");
}

TEST(Dispatcher, NewChannelChooserThenTheChosenForm) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.SelectNode(NodeId::kInternetIntranet);
  r.ClickRow(0);
  ASSERT_EQ(r.s.propertiesKind, 2);
  // SMTP with POP3: the SMTP form opens as the POP3 channel and POP3 is on.
  r.Answer({[](QDialog* d) {
              auto* protocol = d->findChild<QComboBox*>("RadioGroup1");
              ASSERT_NE(protocol, nullptr);
              // No protocol is chosen yet, and the chooser must not be left with OK in that state.
              EXPECT_FALSE(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
              protocol->setCurrentIndex(3);
              kOk(d);
            },
            kOk});
  w.OpenProperties(-1);
  // Two dialogs for one command: the chooser, then the form it led to.
  ASSERT_EQ(r.shown.size(), 2u);
  EXPECT_EQ(r.shown[0].caption, "TInternetChannel");
  EXPECT_EQ(r.shown[1].caption, "TSMTPSetup");
  EXPECT_EQ(r.shown[1].fields["ChannelIndex"], "-2");
  // The file is the visible trace of POP3 being switched on.
  EXPECT_TRUE(fs::Exists(r.gw.File("SMTP/READER.PWD")));

  // UUCP over TCP/IP, then Cancel: the mode flags are as before.
  const bool modem = r.s.Records().UucpModemMode, ip = r.s.Records().UucpIpMode;
  // Emptied so that the counts and indexes below start again from zero.
  r.shown.clear();
  r.Answer({[modem](QDialog* d) {
              d->findChild<QComboBox*>("RadioGroup1")->setCurrentIndex(modem ? 1 : 0);
              kOk(d);
            },
            kCancel});
  // Given a kind, the command needs no row clicked before it.
  w.OpenProperties(2);
  ASSERT_EQ(r.shown.size(), 2u);
  EXPECT_EQ(r.shown[1].caption, "TUUCPSetup");
  // The form is handed the values from before the choice, and after its Cancel the records must
  // hold them again.
  EXPECT_EQ(r.shown[1].fields["SavedModemFlag"], modem ? "1" : "0");
  EXPECT_EQ(r.shown[1].fields["SavedIpFlag"], ip ? "1" : "0");
  EXPECT_EQ(r.s.Records().UucpModemMode, modem);
  EXPECT_EQ(r.s.Records().UucpIpMode, ip);

  // The chooser cancelled: nothing further opens.
  r.shown.clear();
  r.Answer({kCancel});
  w.OpenProperties(2);
  // One dialog only: a cancelled chooser opens no form.
  EXPECT_EQ(r.shown.size(), 1u);
}

TEST(Dispatcher, GroupAndUserPropertiesOpenTheProfiles) {
  Running r;
  AdminMainWindow& w = *r.window;
  int hq = r.GroupIndex("Headquarters");
  w.SelectNode(NodeId::kGroup, hq);
  ASSERT_GT(w.ShownRows(), 4);
  r.ClickRow(3);
  ASSERT_EQ(r.s.propertiesKind, 42);
  // Kept apart from the state, so that the answer can compare the user opened with the user
  // clicked.
  const std::int32_t user = r.s.currentUser;
  r.Answer({[user, &r](QDialog* d) {
    EXPECT_NE(dynamic_cast<UserProfileWindow*>(d), nullptr);
    EXPECT_EQ(r.s.currentUser, user);
    // OK without an edit; what matters is the state of the list afterwards.
    static_cast<UserProfileWindow*>(d)->OkButton()->click();
  }});
  w.OpenProperties(-1);
  ASSERT_EQ(r.shown.size(), 1u);
  // The list again, the same row selected, Properties and Delete on the user.
  EXPECT_EQ(w.SelectedNode(), NodeId::kGroup);
  EXPECT_EQ(w.List()->currentIndex().row(), 3);
  EXPECT_EQ(r.s.propertiesKind, 42);
  // Delete must aim at the user again and not at the group, which is what the node itself stands
  // for.
  EXPECT_EQ(r.s.deleteKind, 42);

  // The group node's Properties: the group profile for that group.
  w.SelectNode(NodeId::kGroup, hq);
  ASSERT_EQ(r.s.propertiesKind, 41);
  r.Answer({[&r](QDialog* d) {
    EXPECT_NE(dynamic_cast<GroupProfileWindow*>(d), nullptr);
    EXPECT_EQ(r.s.currentGroup, 1);
    d->reject();
  }});
  w.OpenProperties(-1);
  // The list of shown dialogs is not emptied in this test, so the count runs on: two here, then
  // three and four.
  EXPECT_EQ(r.shown.size(), 2u);

  // Create New Group: a new group's profile.
  r.Answer({[&r](QDialog* d) {
    // -1 stands for a record that does not exist yet; the new user below works the same way.
    EXPECT_EQ(r.s.currentGroup, -1);
    EXPECT_NE(dynamic_cast<GroupProfileWindow*>(d), nullptr);
    d->reject();
  }});
  w.RunCommand(AdminMainWindow::kCmdNewGroup);
  EXPECT_EQ(r.shown.size(), 3u);
  r.Answer({[&r](QDialog* d) {
    EXPECT_EQ(r.s.currentUser, -1);
    EXPECT_NE(dynamic_cast<UserProfileWindow*>(d), nullptr);
    d->reject();
  }});
  w.RunCommand(AdminMainWindow::kCmdNewUser);
  EXPECT_EQ(r.shown.size(), 4u);
}

TEST(Dispatcher, PreferencesFromTheRootAndTheFeaturesRows) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.SelectNode(NodeId::kRoot);
  // Selecting the node is enough here; no row is clicked.
  EXPECT_EQ(r.s.propertiesKind, 51);
  EXPECT_TRUE(w.Command(AdminMainWindow::kCmdProperties)->isEnabled());
  r.Answer({kOk});
  w.OpenProperties(-1);
  ASSERT_EQ(r.shown.size(), 1u);
  EXPECT_EQ(r.shown[0].caption, "TPreferences");
  // After OK the node shows again whatever the scan found.
  EXPECT_EQ(w.SelectedNode(), NodeId::kRoot);

  // A click on "QOR Mailback" in the features view leaves Properties off.
  w.SelectNode(NodeId::kFeatures);
  // The click has to turn the command off, although a node before this one had it enabled.
  r.ClickRow(r.RowOf("QOR Mailback"));
  EXPECT_FALSE(w.Command(AdminMainWindow::kCmdProperties)->isEnabled());
}

TEST(Dispatcher, MailbackListAndJobRowsHandTheirIndexes) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.SelectNode(NodeId::kMailback);
  // One answer for each of the two double-clicks.
  r.Answer({kCancel, kCancel});
  r.ClickRow(1, true);
  r.ClickRow(0, true);
  ASSERT_EQ(r.shown.size(), 2u);
  // The row clicked first was row 1, so the indexes arrive as 1 and then 0.
  EXPECT_EQ(r.shown[0].fields["ShowService"], "1");
  EXPECT_EQ(r.shown[1].fields["ShowService"], "0");

  w.SelectNode(NodeId::kListServer);
  r.shown.clear();
  r.Answer({kOk});
  r.ClickRow(2, true);
  ASSERT_EQ(r.shown.size(), 1u);
  EXPECT_EQ(r.shown[0].caption, "TListServer");
  // The row number is handed on unchanged.
  EXPECT_EQ(r.shown[0].fields["ListIndex"], "2");

  w.SelectNode(NodeId::kPagehand);
  r.shown.clear();
  r.Answer({kCancel});
  r.ClickRow(0, true);
  ASSERT_EQ(r.shown.size(), 1u);
  // The row of this node opens the form with -1, while the command for a new job below hands over
  // -2.
  EXPECT_EQ(r.shown[0].fields["JobIndex"], "-1");
  r.shown.clear();
  w.SelectNode(NodeId::kJobs);
  r.Answer({kCancel});
  w.NewJob1Click();
  ASSERT_EQ(r.shown.size(), 1u);
  EXPECT_EQ(r.shown[0].fields["JobIndex"], "-2");
  EXPECT_EQ(w.SelectedNode(), NodeId::kJobs);
}

TEST(Dispatcher, AFormNotInstalledOpensNothing) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.Forms() = SetupForms();
  // With no answers queued, any dialog would be reported as unexpected.
  r.Answer({});
  w.SelectNode(NodeId::kConnectionModules);
  r.ClickRow(r.RowOf("MHS"), true);
  EXPECT_TRUE(r.shown.empty());
  EXPECT_EQ(w.SelectedNode(), NodeId::kConnectionModules);
}

// Rows of the shown list, every page.
std::vector<std::string> AllRows(AdminMainWindow& w) {
  // This changes what the window shows, so row numbers used after the call count over the full
  // list.
  w.PageList(-1);
  std::vector<std::string> rows;
  for (int i = 0; i < w.ShownRows(); ++i) rows.push_back(w.RowText(i));
  return rows;
}

// Compares whole rows, not parts of them.
bool Has(const std::vector<std::string>& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

void SelectRows(AdminMainWindow& w, const std::vector<int>& rows) {
  // Selects exactly these rows. The list must not be empty, because its last entry becomes the
  // current row.
  w.List()->selectionModel()->clearSelection();
  for (int row : rows)
    w.List()->selectionModel()->select(w.List()->model()->index(row, 0), QItemSelectionModel::Select);
  // NoUpdate moves the current row without touching the selection; a plain setCurrentIndex() on
  // the view would reduce it to that one row.
  w.List()->selectionModel()->setCurrentIndex(w.List()->model()->index(rows.back(), 0), QItemSelectionModel::NoUpdate);
  QApplication::processEvents();
}

TEST(Dispatcher, DeleteAsksAndRemovesTheSelectedUsersOnly) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.SelectNode(NodeId::kGroup, r.GroupIndex("Support"));
  const std::vector<std::string> before = AllRows(w);
  // Rows 0 to 4 are used below: three to delete and two that must stay.
  ASSERT_GE(before.size(), 5u);
  r.ClickRow(0);
  // Row 1 is left out between them, so deleting a whole range from first to last would be noticed.
  SelectRows(w, {0, 2, 3});
  EXPECT_EQ(r.s.deleteKind, 42);
  w.Edit1Click();
  EXPECT_TRUE(w.Command(AdminMainWindow::kCmdDelete)->isEnabled());

  // No changes nothing.
  r.boxes->Expect("Delete Selected User(s)?", ui::kIdNo, "Delete");
  w.Delete1Click();
  EXPECT_EQ(AllRows(w), before);

  // Yes, asked by a real box for its picture.
  SelectRows(w, {0, 2, 3});
  platform::qt::QtUiBackend real;
  ui::Install(&real);
  // Started before the command, because Delete1Click() blocks in the box; the timer fires inside
  // that box's own event loop.
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete Selected User(s)?");
    EXPECT_EQ(box->windowTitle(), "Delete");
    SaveShot(box, "steer32-delete-question.png");
    box->button(QMessageBox::Yes)->click();
  });
  w.Delete1Click();
  // The scripted boxes return before the local backend goes out of scope, which would leave a
  // dangling pointer installed.
  ui::Install(&*r.boxes);
  const std::vector<std::string> after = AllRows(w);
  EXPECT_EQ(after.size(), before.size() - 3);
  // Compared by text, since the row numbers have moved after the deletion.
  for (int gone : {0, 2, 3}) EXPECT_FALSE(Has(after, before[static_cast<std::size_t>(gone)]));
  EXPECT_TRUE(Has(after, before[1]));
  EXPECT_TRUE(Has(after, before[4]));
  EXPECT_EQ(w.StatusText(), "");

  // The list shows again with the group's Delete; a user row clicked and
  // then no row selected: no question.
  EXPECT_EQ(r.s.deleteKind, 41);
  r.ClickRow(0);
  w.List()->selectionModel()->clearSelection();
  // No box is scripted for this call, because none may appear.
  w.Delete1Click();
}

TEST(Dispatcher, DeletingTheShownGroupSelectsTheFirstGroup) {
  Running r;
  AdminMainWindow& w = *r.window;
  // The default group is never deleted: no question.
  w.SelectNode(NodeId::kGroup, r.GroupIndex(" Default Group"));
  w.Delete1Click();
  w.SelectNode(NodeId::kGroup, r.GroupIndex("Sales"));
  // Only the end of the question is given here; the second attempt expects it in full, with the
  // line about the users.
  r.boxes->Expect("Delete Group?", ui::kIdNo, "Delete Group");
  w.Delete1Click();
  EXPECT_NE(r.GroupIndex("Sales"), -1);
  r.boxes->Expect("Users in this group will not be deleted.\rDelete Group?", ui::kIdYes, "Delete Group");
  w.Delete1Click();
  EXPECT_EQ(r.GroupIndex("Sales"), -1);
  // The deleted node cannot stay selected, so both the tree and the state must point at index 0.
  EXPECT_EQ(w.Tree()->currentItem(), w.NodeItem(NodeId::kGroup, 0));
  EXPECT_EQ(r.s.shownGroup, 0);
}

TEST(Dispatcher, MoveUsersAsksForTheGroupAndTheCloseBoxMovesNothing) {
  Running r;
  AdminMainWindow& w = *r.window;
  int hq = r.GroupIndex("Headquarters");
  w.SelectNode(NodeId::kGroup, hq);
  const std::vector<std::string> before = AllRows(w);
  r.ClickRow(1);
  SelectRows(w, {1, 2});
  EXPECT_TRUE(w.Command(AdminMainWindow::kCmdMoveUsers)->isEnabled());
  std::vector<std::string> offered;
  // The target is chosen by its text, so the test does not depend on the order of the groups.
  r.Answer({[&offered](QDialog* d) {
    auto* combo = d->findChild<QComboBox*>("MoveUserCB");
    for (int i = 0; i < combo->count(); ++i) offered.push_back(combo->itemText(i).toStdString());
    combo->setCurrentText("Support");
    SaveShot(d, "steer32-move-users.png");
    d->findChild<QPushButton*>("OK")->click();
  }});
  w.RunCommand(AdminMainWindow::kCmdMoveUsers);
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered[0], " Default Group");
  // A name with an umlaut must reach the picker intact; toStdString() gives UTF-8.
  EXPECT_TRUE(Has(offered, "Vertrieb Süd"));
  // The view stays on the group the users came from and does not follow them to the target.
  EXPECT_EQ(w.Tree()->currentItem(), w.NodeItem(NodeId::kGroup, hq));
  // The moved rows are gone and nothing is selected, so the command has to be off.
  EXPECT_FALSE(w.Command(AdminMainWindow::kCmdMoveUsers)->isEnabled());
  std::vector<std::string> after = AllRows(w);
  // Two fewer here and both found in the target below: moved, not copied or lost.
  EXPECT_EQ(after.size(), before.size() - 2);
  w.SelectNode(NodeId::kGroup, r.GroupIndex("Support"));
  std::vector<std::string> support = AllRows(w);
  EXPECT_TRUE(Has(support, before[1]));
  EXPECT_TRUE(Has(support, before[2]));

  // The close box after that move: -1, nothing moves.
  r.ClickRow(0);
  const std::vector<std::string> still = AllRows(w);
  r.Answer({[](QDialog* d) { d->close(); }});
  w.MoveSelectedUsers(false);
  // The move before left a real group in this field. It must be replaced, or closing the picker
  // would repeat that target.
  EXPECT_EQ(r.s.moveTargetGroup, -1);
  EXPECT_EQ(AllRows(w), still);
}

TEST(Dispatcher, AMailbackServiceDeletedLeavesTheNextInItsSlot) {
  Running r;
  AdminMainWindow& w = *r.window;
  auto& services = r.s.Records().MailbackSettings.DisplayList;
  for (const char* entry : {"MB2:News", "MB3:Support"}) {
    // The services are set up twice, in the INI file and in the loaded records below, so that both
    // agree when the deletion starts.
    ASSERT_EQ(core::IniAppendValue(r.s.gateway, "ZUMA", "Display", entry, core::kDefaultIniFile), 0);
  }
  // Index 1 holds slot 2, because the array counts from 0 and the slots from 1; the fixture
  // already fills the first.
  services[1] = "MB2:News";
  services[2] = "MB3:Support";
  w.SelectNode(NodeId::kMailback);
  // Three services and one row ahead of them, so row 2 is "MB2:News".
  ASSERT_EQ(w.ShownRows(), 4);
  r.ClickRow(2);
  ASSERT_EQ(r.s.deleteKind, 61);
  r.boxes->Expect("Delete QOR Mailback Setup?", ui::kIdYes, "Delete");
  w.Delete1Click();
  ASSERT_EQ(w.ShownRows(), 3);
  EXPECT_EQ(w.RowText(2), "Support");
  // The deleted entry leaves a gap in the numbers: "MB3" keeps its name and is not moved up to
  // "MB2".
  EXPECT_EQ(core::IniReadAllValues(r.s.gateway, "ZUMA", "Display", core::kDefaultIniFile),
            "MB1:Price List\rMB3:Support\r");
  // Its row still opens slot 3.
  r.Answer({kCancel});
  r.ClickRow(2, true);
  ASSERT_EQ(r.shown.size(), 1u);
  // Row 2 opens slot 3, so the slot comes from the entry and not from its position in the list.
  EXPECT_EQ(r.shown[0].fields["ShowService"], "3");
}

TEST(Dispatcher, AProfileOkWhileTheDuplicateListShowsOffersItsUpdate) {
  Running r;
  AdminMainWindow& w = *r.window;
  int updates = 0;
  // Counts the calls in place of a real update of the list.
  w.updateDuplicateList = [&] { ++updates; };
  w.SelectNode(NodeId::kGroup, r.GroupIndex("Support"));
  r.ClickRow(0);
  // Set by hand; the duplicate list itself is not opened in this test.
  r.s.duplicateListShown = true;
  const auto ok = [](QDialog* d) { static_cast<UserProfileWindow*>(d)->OkButton()->click(); };
  // One OK for each of the two profile openings below.
  r.Answer({ok, ok});
  r.boxes->Expect("Update duplicate list?", ui::kIdNo, "Update");
  w.OpenProperties(42);
  // Declining the question must not run the update, though the profile was closed with OK.
  EXPECT_EQ(updates, 0);
  r.boxes->Expect("Update duplicate list?", ui::kIdYes, "Update");
  w.OpenProperties(42);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(r.shown.size(), 2u);
}

TEST(Dispatcher, DeleteJobRemovesTheFileOfTheRow) {
  Running r;
  AdminMainWindow& w = *r.window;
  r.s.Records().PagehandSettings.Dir = "PAGEHAND";
  // Job 8 is written first but must be listed second, so the order of the rows does not follow the
  // order of writing.
  r.gw.Write("PAGEHAND/WEB8.JOB", "owner=Bert\r\nstart=http://b.example/\r\n");
  r.gw.Write("PAGEHAND/WEB7.JOB", "owner=Anna\r\nstart=http://a.example/\r\n");
  w.SelectNode(NodeId::kJobs);
  ASSERT_EQ(w.ShownRows(), 2);
  // The row shows the number from the file name padded to five digits, then the owner: WEB7.JOB of
  // Anna gives "00007==Anna".
  ASSERT_EQ(w.RowText(0).rfind("00007==Anna", 0), 0u) << w.RowText(0);
  r.ClickRow(0);
  ASSERT_EQ(r.s.deleteKind, 102);
  r.boxes->Expect("Delete Job?", ui::kIdNo, "Delete");
  w.Delete1Click();
  // After No the file must still be on disk.
  EXPECT_TRUE(fs::Exists(r.gw.File("PAGEHAND/WEB7.JOB")));
  r.boxes->Expect("Delete Job?", ui::kIdYes, "Delete");
  w.Delete1Click();
  EXPECT_FALSE(fs::Exists(r.gw.File("PAGEHAND/WEB7.JOB")));
  // Only the file of the clicked row goes; its neighbour stays and moves up to row 0.
  EXPECT_TRUE(fs::Exists(r.gw.File("PAGEHAND/WEB8.JOB")));
  ASSERT_EQ(w.ShownRows(), 1);
  EXPECT_EQ(w.RowText(0).rfind("00008==Bert", 0), 0u) << w.RowText(0);
}

}  // namespace
}  // namespace qor::admin
