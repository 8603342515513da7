// The administrator's windows under the offscreen platform, on a copy of the
// gateway fixture: the tree and a group's users, the error scan, a group
// renamed in place, the layout saved at close, the password prompt, the
// small dialogs, and a second start that brings the first forward. Each
// window leaves a screenshot in build/tests/artifacts for a person to judge.
#include "admin/console/about_dialog.h"
#include "admin/console/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QSplitter>
#include <QTreeWidget>

#include <chrono>
#include <cmath>
#include <thread>

#include "admin/console/lifecycle.h"
#include "admin/console/password_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"
#include "core/testing/test_ui.h"
#include "core/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/testing/qt_test_app.h"
#include "admin/console/testing/admin_test_window.h"

namespace qor::admin {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using testing::AdminGateway;

// This initializer runs before main, so the Qt application is registered before a test body builds
// its first widget.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_console_window");

using Running = testing::RunningWindow;

// One window goes through all the steps in order, and each step builds on the node, rows and
// selection the one before left behind. A step put in between must leave that state as it found
// it.
TEST(AdminWindow, TreeShowsTheFixtureAndAGroupFillsTheList) {
  Running r;
  AdminMainWindow& w = *r.window;
  // The fixture has findings, so the start shows the scan.
  EXPECT_EQ(w.SelectedNode(), NodeId::kErrorScanning);
  EXPECT_EQ(r.Children(NodeId::kRoot),
            (std::vector<std::string>{"Connection Modules", "QOR Features", "QOR Translator", "QOR Encryption",
                                      "QOR Pagehand", "Error Scanning", "Groups"}));
  // The leading blank of " Default Group" is part of the caption, so a lookup by name has to spell
  // it too.
  EXPECT_EQ(r.Children(NodeId::kGroups),
            (std::vector<std::string>{" Default Group", "Headquarters", "Sales", "Support", "Vertrieb Süd"}));

  // GroupIndex gives the position among the tree's groups, which is what SelectNode takes. It is
  // not the group's number in the directory; GroupLines() translates from one to the other.
  w.SelectNode(NodeId::kGroup, r.GroupIndex("Headquarters"));
  EXPECT_EQ(r.s.shownGroup, 1);
  // The list holds just its first page here, so 21 to 51 rows pass. The check is fatal because the
  // steps below select row 0 and page on from this count.
  ASSERT_GT(w.ShownRows(), 20);
  EXPECT_LE(w.ShownRows(), 51);
  // rfind with position 0 can match at the very start and nowhere else, which makes this a prefix
  // test. The user count follows the prefix and is parsed below.
  EXPECT_EQ(w.StatusText().rfind("Users in This Group:", 0), 0u) << w.StatusText();
  EXPECT_EQ(w.Header()->count(), 3);
  EXPECT_EQ(w.Header()->model()->headerData(0, Qt::Horizontal).toString(), "Last Name");
  // The rows' columns stand under their header sections.
  EXPECT_EQ(w.ColumnX(2), w.Header()->sectionPosition(2));
  // The column is 100 settings units wide and the screen width is that times the scale: at a scale
  // of 1.25 the section has to be 125 pixels.
  EXPECT_EQ(w.Header()->sectionSize(0), static_cast<int>(std::lround(100 * w.ColumnScale())));
  // Paging as the list scrolls: a page down adds 51 rows, End the rest.
  int first = w.ShownRows();
  // The status line counts the whole group while ShownRows counts the rows loaded so far, so the
  // total has to come from the text. stoi skips the blanks in front of the number.
  int total = std::stoi(w.StatusText().substr(std::string("Users in This Group:").size()));
  w.List()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // The last page may be short: with 51 rows shown and 80 users the page down ends at 80, not at
  // 102.
  EXPECT_EQ(w.ShownRows(), std::min(first + 51, total));
  w.List()->setFocus();
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the row count can be checked at once without
  // running the event loop. It takes no ownership, so the event may live on the stack.
  QApplication::sendEvent(w.List(), &end);
  EXPECT_EQ(w.ShownRows(), total);
  // A click on a user row: Properties opens the user.
  w.List()->setCurrentIndex(w.List()->model()->index(0, 0));
  // The test reports the click itself after setting the current row; false means a single click,
  // which sets what Properties would open without opening it.
  w.ActivateListItem(false);
  EXPECT_EQ(r.s.propertiesKind, 42);
  // Live users have numbers from 1 up, so zero would mean that the row gave no user.
  EXPECT_GT(r.s.currentUser, 0);
  testing::SaveShot(&w, "steer32-main.png");

  // The modules view and the Internet channels of the fixture.
  w.SelectNode(NodeId::kInternetIntranet);
  std::vector<std::string> rows;
  for (int i = 0; i < w.ShownRows(); ++i) rows.push_back(w.RowText(i));
  // The whole list is compared, so a missing, added or reordered row fails as well as a wrong
  // text.
  EXPECT_EQ(rows, (std::vector<std::string>{"New Internet/Intranet Channel", "Domain Conversion",
                                            "Internet UUCP (TCP/IP)", "Internet SMTP"}));
  w.SelectNode(NodeId::kRoot);
  testing::SaveShot(&w, "steer32-root.png");
  // Down in the tree shows the node it reaches.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  w.Tree()->setFocus();
  QApplication::sendEvent(w.Tree(), &down);
  QApplication::sendEvent(w.Tree(), &up);
  EXPECT_EQ(w.SelectedNode(), NodeId::kConnectionModules);
  // The first row proves that the list followed the key, not just the tree's selection.
  EXPECT_EQ(w.RowText(0), "Internet/Intranet");
}

TEST(AdminWindow, ErrorScanViewListsTheFindings) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.SelectNode(NodeId::kErrorScanning);
  // The scan view has no paging: each finding has its row from the start.
  ASSERT_EQ(w.ShownRows(), static_cast<int>(w.ScanRows().size()));
  ASSERT_GT(w.ShownRows(), 5);
  EXPECT_EQ(w.Header()->model()->headerData(0, Qt::Horizontal).toString(), "Errors/Warnings");
  // The form installed below belongs to this first row. If the fixture's first finding came from
  // another module, the double-click would open another form and the marker would stay at -1.
  EXPECT_EQ(w.RowText(0).rfind("cc:Mail: ", 0), 0u);
  // A double-click opens the dialog of the row's kind.
  int opened = -1;
  // The installed function takes the place of the real form, so no modal dialog holds up the test,
  // and the marker shows which form the row asked for.
  w.Forms().Install(SetupForm::kCcMail, [&](QWidget*, core::GatewayState&, SetupFormArgs&) {
    opened = 21;
    return 2;
  });
  w.List()->setCurrentIndex(w.List()->model()->index(0, 0));
  w.ActivateListItem(true);
  EXPECT_EQ(opened, 21);
  testing::SaveShot(&w, "steer32-scan.png");
}

TEST(AdminWindow, AtALargerFontTheTreeShowsItsCaptionsWhole) {
  // The font has to be in force before the window is built and measured, so it is declared before
  // Running. Locals go in reverse order, so it also outlasts the window.
  testing::LargeFont big;
  Running r;
  AdminMainWindow& w = *r.window;
  w.SelectNode(NodeId::kGroup, r.GroupIndex("Headquarters"));
  // Qt settles layouts through posted events, so the widths below are final after these have run.
  QApplication::processEvents();
  // The viewport leaves out the frame and a scroll bar, so this is the width the captions really
  // get.
  EXPECT_GE(w.Tree()->viewport()->width(), w.TreeContentWidth());
  // The list's columns follow the font: the header as tall as its text.
  EXPECT_GE(w.Header()->height(), w.Header()->fontMetrics().height());
  testing::SaveShot(&w, "steer32-main-large.png");
}

TEST(AdminWindow, TheListsPopUpMenuFindsUsersAndSendsMailToTheSelectedOne) {
  Running r;
  AdminMainWindow& w = *r.window;
  auto texts = [&w] {
    std::vector<std::string> out;
    // Entries hidden for the current node do not count, so the expected list is what a user would
    // see. The lookup below searches the hidden ones too.
    for (QAction* a : w.PopupMenu()->actions())
      if (!a->isSeparator() && a->isVisible()) out.push_back(a->text().toStdString());
    return out;
  };
  auto action = [&w](const char* text) -> QAction* {
    for (QAction* a : w.PopupMenu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  };
  w.SelectNode(NodeId::kGroup, r.GroupIndex("Headquarters"));
  EXPECT_EQ(texts(), (std::vector<std::string>{"&Find User...", "&Properties...", "De&lete", "Send &Mail To..."}));
  // The lookup gives null for an unknown text, so this check comes before the pointer is used.
  ASSERT_NE(action("Send &Mail To..."), nullptr);
  // Send Mail To waits for a user row.
  EXPECT_FALSE(action("Send &Mail To...")->isEnabled());
  w.List()->setCurrentIndex(w.List()->model()->index(0, 0));
  w.ActivateListItem(false);
  EXPECT_TRUE(action("Send &Mail To...")->isEnabled());
  EXPECT_TRUE(action("&Find User...")->isEnabled());
}

// A rename has two halves: the edit sets rebuildPending at once, and the group moves to its sorted
// place at the tick.
TEST(AdminWindow, GroupRenamedInPlaceMovesToItsPlaceAtTheNextTick) {
  Running r;
  AdminMainWindow& w = *r.window;
  int sales = r.GroupIndex("Sales");
  w.SelectNode(NodeId::kGroup, sales);
  QTreeWidgetItem* item = w.NodeItem(NodeId::kGroup, sales);
  ASSERT_TRUE(item->flags() & Qt::ItemIsEditable);
  item->setText(0, "Accounts");   // what the in-place editor commits
  EXPECT_TRUE(r.s.rebuildPending);
  // The tick is called by hand, so the test does not wait for the timer. Afterwards the tree may
  // hold new items, so the old item pointer is not used again.
  w.OnTimer();
  EXPECT_EQ(r.Children(NodeId::kGroups),
            (std::vector<std::string>{" Default Group", "Accounts", "Headquarters", "Support", "Vertrieb Süd"}));
  // The selection stays on the renamed group, wherever it sorted to, and the
  // list shows its users.
  EXPECT_EQ(w.SelectedNode(), NodeId::kGroup);
  ASSERT_NE(w.Tree()->currentItem(), nullptr);
  EXPECT_EQ(w.Tree()->currentItem()->text(0), "Accounts");

  // A name another group has, in compare form, is refused.
  int support = r.GroupIndex("Support");
  w.SelectNode(NodeId::kGroup, support);
  // The box comes up inside setText, so its answer has to be queued before the edit.
  r.boxes->Expect("Group name has to be unique!", ui::kIdOk, "Error");
  // This differs from Headquarters in case and by a blank, so it clashes just because the compare
  // form ignores both.
  w.NodeItem(NodeId::kGroup, support)->setText(0, "HEAD QUARTERS");
  EXPECT_EQ(w.NodeItem(NodeId::kGroup, support)->text(0), "Support");
  // The default group cannot be edited.
  EXPECT_FALSE(w.NodeItem(NodeId::kGroup, r.GroupIndex(" Default Group"))->flags() & Qt::ItemIsEditable);
}

TEST(AdminWindow, UsersDroppedOnAGroupAskAndGoToTheMove) {
  Running r;
  AdminMainWindow& w = *r.window;
  int hq = r.GroupIndex("Headquarters"), support = r.GroupIndex("Support");
  w.SelectNode(NodeId::kGroup, hq);
  // The item pointer is compared after the refused drop, so the refusal has to leave the tree's
  // items in place as well as select the right group.
  QTreeWidgetItem* source = w.NodeItem(NodeId::kGroup, hq);
  const int before = w.ShownRows();
  const std::string first = w.RowText(0);
  // No: nothing moves and the source group is selected again.
  r.boxes->Expect("Move user(s) to selected group?", ui::kIdNo, "Move Users");
  w.List()->setCurrentIndex(w.List()->model()->index(0, 0));
  // Anything the selection has queued runs before the drop looks at the selected rows.
  QApplication::processEvents();
  w.DropUsersOnGroup(w.NodeItem(NodeId::kGroup, support));
  EXPECT_EQ(w.Tree()->currentItem(), source);
  EXPECT_EQ(w.ShownRows(), before);
  // Yes: the target is the dropped-on group's number, and the user is there.
  r.boxes->Expect("Move user(s) to selected group?", ui::kIdYes, "Move Users");
  // No row is selected anew, so this drop depends on the refused one having kept the user
  // selected.
  w.DropUsersOnGroup(w.NodeItem(NodeId::kGroup, support));
  // The state holds the group's number from the directory, not its position in the tree.
  EXPECT_EQ(r.s.moveTargetGroup, w.GroupLines()[static_cast<std::size_t>(support)].number);
  // The move is finished when the drop returns, so the checks below need no waiting.
  EXPECT_FALSE(r.s.moveInProgress);
  EXPECT_EQ(w.Tree()->currentItem(), w.NodeItem(NodeId::kGroup, support));
  // The moved user may sort behind the first page of its new group, so all rows are loaded before
  // the search.
  w.PageList(-1);
  bool there = false;
  for (int i = 0; i < w.ShownRows(); ++i) there = there || w.RowText(i) == first;
  EXPECT_TRUE(there) << first;
}

TEST(AdminWindow, CloseSavesTheLayout) {
  Running r;
  AdminMainWindow& w = *r.window;
  w.setGeometry(40, 50, 900, 600);
  w.Splitter()->setSizes({250, 650});
  w.SelectNode(NodeId::kGroup, r.GroupIndex("Support"));
  // The width goes in as pixels and must come back as 130 units at any font size: at a scale of
  // 1.5 the section is 195 pixels wide, and 195 / 1.5 is 130.
  w.Header()->resizeSection(1, static_cast<int>(std::lround(130 * w.ColumnScale())));
  EXPECT_EQ(r.s.columnTable[1].width, 130);
  EXPECT_EQ(w.ColumnX(2), w.Header()->sectionPosition(2));
  w.RunCommand(AdminMainWindow::kCmdSortFirstLast);
  w.close();
  // Work that the close has queued runs before the visibility and the settings file are checked.
  QApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
  WindowGeometry g;
  // This is fatal because the geometry holds nothing worth comparing when the text cannot be
  // parsed.
  ASSERT_TRUE(ParseAdminXYWH(core::IniReadValue(r.s.gateway, "Administrator", "AdminXYWH", core::kDefaultIniFile), &g, nullptr));
  EXPECT_EQ(g.width, 900);
  EXPECT_EQ(g.height, 600);
  EXPECT_EQ(g.treeWidth, 250);
  // Each column is a number, a dash and its width in settings units, with a comma after the last
  // one too. The middle width is the 130 set above.
  EXPECT_EQ(core::IniReadValue(r.s.gateway, "Administrator", "Header", core::kDefaultIniFile), "2-100,1-130,5-45,");
  EXPECT_EQ(core::IniReadValue(r.s.gateway, "Administrator", "SortUsers", core::kDefaultIniFile), "1");

  // A manual synchronisation refuses the close.
  Running again;
  // The flag alone makes the window refuse to close; no synchronisation has to run.
  again.s.manualSyncRunning = true;
  again.boxes->Expect("Stop the QOR Directory Sync. before exit QOR Administrator.", ui::kIdOk, "QOR Administrator");
  again.window->close();
  QApplication::processEvents();
  EXPECT_TRUE(again.window->isVisible());
}

// Answers the next dialog shown through RunModal.
void OnNextDialog(std::function<void(QDialog*)> answer) {
  // The hook must be set before the call that opens the dialog, because that call does not return
  // until the dialog is closed.
  SetDialogShownHook([answer](QDialog* d) {
    // The hook is taken out before the answer runs, so each call answers one dialog and a dialog
    // opened by the answer is not caught.
    SetDialogShownHook(nullptr);
    answer(d);
  });
}

TEST(AdminWindow, PasswordPromptWrongPasswordAndCancelEndTheStart) {
  std::string packed;
  core::PackPassword("Geheim", packed, 255);
  struct Case {
    std::string typed;
    bool ok;
    StartupOutcome outcome;
  } cases[] = {{"Geheim", true, StartupOutcome::kRun}, {"geheim", true, StartupOutcome::kExit},
               {"Geheim", false, StartupOutcome::kExit}};
  bool shot = false;
  // The second case differs from the password in one capital letter, so the comparison must mind
  // case. The third types the right password but cancels, and Cancel has to win.
  for (const Case& c : cases) {
    AdminGateway gw(true);
    core::testing::TestUi boxes;
    std::string ini = gw.Read("QOR3.INI");
    // 17 is the length of the section line with its CR and LF, so the line is replaced by itself
    // plus the PW entry. The fixture must have the section, or replace throws.
    ini.replace(ini.find("[Administrator]\r\n"), 17, "[Administrator]\r\nPW=" + packed + "\r\n");
    gw.Write("QOR3.INI", ini);
    // A wrong password accepted with OK brings a message; Cancel ends the start without one.
    if (c.outcome == StartupOutcome::kExit && c.ok) boxes->Expect("Wrong Password!", ui::kIdOk, "Error");
    OnNextDialog([&](QDialog* d) {
      auto* pw = dynamic_cast<PasswordDialog*>(d);
      ASSERT_NE(pw, nullptr);
      EXPECT_EQ(d->windowTitle(), "QOR Administrator");
      pw->Edit()->setText(QString::fromStdString(c.typed));
      if (!shot) {
        testing::SaveShot(d, "steer32-password.png");
        shot = true;
      }
      c.ok ? d->accept() : d->reject();
    });
    AdminState state;
    gw.Prepare(state);
    QtStartupHost host;
    EXPECT_EQ(RunStartup(host, state), c.outcome) << c.typed;
  }
}

TEST(AdminWindow, CreateInAnEmptyDirectoryOpensTheWindow) {
  AdminGateway gw(false);
  core::testing::TestUi boxes;
  // The create switch does not silence the reports: both missing files are named and the start
  // still goes on.
  boxes->Expect("QOR3.INI could not be found!");
  boxes->Expect("GROUP.DB could not be found!");
  AdminState state;
  gw.Prepare(state);
  state.commandLine.createIniSwitch = true;
  QtStartupHost host;
  ASSERT_EQ(RunStartup(host, state), StartupOutcome::kRun);
  for (const char* f : {"QOR3.INI", "GATES/GROUP.DB", "GATES/PRIV.DB", "GATES/PRIV.INT", "GATES/PRIV.QOR"})
    EXPECT_TRUE(fs::Exists(gw.File(f))) << f;
  // The order matters: the constructor needs a state the start-up has run on, and FinishStartup
  // needs the window.
  AdminMainWindow w(state);
  w.show();
  w.FinishStartup();
  EXPECT_EQ(w.SelectedNode(), NodeId::kErrorScanning);
  EXPECT_EQ(w.NodeItem(NodeId::kGroups)->childCount(), 1);
  testing::SaveShot(&w, "steer32-fresh.png");
  // FinishStartup set the timer going, so it is stopped before the window goes.
  w.StopTimers();
}

TEST(AdminWindow, StartupWindowShowsTheLoad) {
  StartupWindow window;
  window.Start(1000);
  // 600 of the 1000 announced steps put the picture at 60 percent.
  for (int i = 0; i < 600; ++i) window.Step();
  testing::SaveShot(&window, "steer32-startup.png");
  window.Finish();
  EXPECT_FALSE(window.isVisible());
}

TEST(AdminWindow, SmallDialogs) {
  core::testing::TestUi boxes;
  AdminGateway gw(true);
  {
    InputDialog input;
    input.Title = "QOR Address Channel";
    input.Caption = "Enter a QOR Address Channel:";
    input.Text = "INTERNET";
    OnNextDialog([](QDialog* d) {
      testing::SaveShot(d, "steer32-input.png");
      d->findChild<QLineEdit*>()->setText("SMTP");
      d->accept();
    });
    EXPECT_TRUE(input.Execute());
    EXPECT_EQ(input.Text, "SMTP");
    OnNextDialog([](QDialog* d) {
      d->findChild<QLineEdit*>()->setText("lost");
      d->reject();
    });
    // A cancelled dialog leaves Text at the last accepted value; what was typed is dropped.
    EXPECT_FALSE(input.Execute());
    EXPECT_EQ(input.Text, "SMTP");
    OnNextDialog([](QDialog* d) {
      d->findChild<QLineEdit*>()->clear();
      d->accept();
    });
    // An empty text confirmed with OK is a valid answer and not the same as Cancel.
    EXPECT_TRUE(input.Execute());
    EXPECT_EQ(input.Text, "");
  }
  {
    // The directory comes back as chosen, blanks and case kept.
    fs::MakeDirectories(gw.File("Mail Gate/In"));
    DirDialog dir;
    dir.Directory = gw.File("Mail Gate");
    OnNextDialog([&](QDialog* d) {
      auto* w = dynamic_cast<DirectoryWindow*>(d);
      ASSERT_NE(w, nullptr);
      // The folders load in the background.
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
      testing::SaveShot(d, "steer32-directory.png");
      d->accept();
    });
    EXPECT_TRUE(dir.Execute());
    EXPECT_EQ(dir.Directory, gw.File("Mail Gate"));
    // Closed by its frame the chooser answers 1 as OK does; only Cancel gives 2.
    struct Case {
      const char* how;
      int result;
    } cases[] = {{"frame", 1}, {"cancel", 2}, {"ok", 1}};
    for (const Case& c : cases) {
      // Each case gets a window of its own, so no result is left over from the one before.
      DirectoryWindow window;
      std::string chosen = gw.File("Mail Gate");
      OnNextDialog([&c](QDialog* d) {
        // close() takes the way of the frame's button, while the other two cases click real
        // buttons found by object name, so those names must stay as they are.
        if (std::string(c.how) == "frame") d->close();
        else if (std::string(c.how) == "cancel") d->findChild<QPushButton*>("CancelBtn")->click();
        else d->findChild<QPushButton*>("OKBtn")->click();
      });
      EXPECT_EQ(window.AskDirectory("Select Directory", chosen, 0), c.result) << c.how;
    }
    // A start folder that is empty or does not exist falls back to the root.
    EXPECT_EQ(ChooserStart(""), "/");
    EXPECT_EQ(ChooserStart(gw.File("no such dir")), "/");
  }
  {
    gw.Write("SIGN/HQ.SIG", "-- \r\nExample Corp.\r\nHeadquarters\r\n");
    MemoDialog memo;
    memo.FileName = gw.File("SIGN/HQ.SIG");
    memo.Title = "Signature";
    memo.FileNameInTitle = true;
    OnNextDialog([&](QDialog* d) {
      auto* m = dynamic_cast<MemoWindow*>(d);
      ASSERT_NE(m, nullptr);
      // The file's CR LF line ends reach the editor as plain LF.
      EXPECT_EQ(m->Editor()->toPlainText().toStdString(), "-- \nExample Corp.\nHeadquarters\n");
      EXPECT_EQ(d->windowTitle().toStdString(), "Signature  - " + gw.File("SIGN/HQ.SIG"));
      m->Editor()->appendPlainText("Second line");
      testing::SaveShot(d, "steer32-editor.png");
      // Closing with changes asks; Cancel keeps the window, Yes saves.
      boxes->Expect("File has been modified!\rSave File?", ui::kIdCancel, "Signature");
      // The question is asked inside close(), so each answer is queued just before its own close.
      d->close();
      EXPECT_TRUE(d->isVisible());
      boxes->Expect("File has been modified!\rSave File?", ui::kIdYes, "Signature");
      d->close();
    });
    memo.Execute();
    // The appended line has no line end in the editor, so finding one here shows that saving ends
    // the last line and writes CR LF.
    EXPECT_NE(gw.Read("SIGN/HQ.SIG").find("Second line\r\n"), std::string::npos);
  }
  {
    AboutBox about;
    EXPECT_EQ(about.windowTitle(), "About QOR");
    // Version and build are compared exactly, so this text changes with them.
    EXPECT_EQ(about.List()->item(0)->text(), "QOR Administrator:==Version: 3.11  Build: 100");
    about.show();
    testing::SaveShot(&about, "steer32-about.png");
  }
}

TEST(AdminWindow, ASecondStartBringsTheFirstForward) {
  AdminGateway gw(true);
  // A runtime folder of the test's own starts empty, so a copy running elsewhere cannot interfere
  // and the first file to appear is the lock.
  std::string runtime = gw.File("run");
  fs::MakeDirectories(runtime);
  std::string bin = testing::BinDir() + "/steer32";
  // env sets the variables for the child alone and then becomes the program, so the process number
  // returned is the program's own.
  auto env = [&](const std::string& program) {
    return std::vector<std::string>{"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "QOR_RUNTIME_DIR=" + runtime,
                                    program, gw.Path()};
  };
  int first = platform::kernel::StartProcess(env(bin));
  ASSERT_GT(first, 0);
  // The first copy owns the window class once its lock is in the runtime folder.
  bool up = false;
  // 200 rounds of 50 ms give the first copy about ten seconds to come up.
  for (int i = 0; i < 200 && !up; ++i) {
    up = !fs::FindFiles(runtime, "*").empty();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(up);
  auto second = platform::kernel::RunProcess(env(bin), 30000);
  EXPECT_TRUE(second.started);
  EXPECT_FALSE(second.timedOut);
  // Finding another copy running is a normal end for the second one, so it exits with 0 well
  // before the 30 seconds are up.
  EXPECT_EQ(second.exitCode, 0);
  int code = -1;
  EXPECT_FALSE(platform::kernel::WaitProcess(first, 200, &code));   // the first goes on
  // Nobody closes the first copy's window, so the test has to end the process itself.
  platform::kernel::KillProcess(first);
}

}  // namespace
}  // namespace qor::admin
