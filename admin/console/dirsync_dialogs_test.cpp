// The directory-synchronisation commands of the main window, offscreen: a
// manual run from the menu against a stand-in connector, Stop, the start
// and reset dialogs.
#include "admin/console/dirsync_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "admin/console/testing/admin_test_window.h"
#include "admin/dirsync/dirsync.h"
#include "admin/dirsync/testing/standins.h"
#include "platform/fs/fs.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

// Initialised before main() runs, so the Qt application is registered before the first test needs
// a widget.
const auto* const kApp = platform::qt::testing::AddQtTestApp("admin_dirsync_dialogs");

namespace fs = platform::fs;
namespace ui = platform::ui;
using testing::RunningWindow;
using testing::SaveShot;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The window with a pump that lets Qt run and the cc:Mail stand-in look for
// its trigger; boxes are scripted on the driver.
struct SyncWindow : RunningWindow {
  SyncWindow() {
    // The run needs this directory; the file error test removes it again to make the run fail.
    fs::MakeDirectories(gw.File("CCMAIL/OUT"));
    // Turns a complaint of the driver into a failure of the running test.
    driver->SetFailureHook([](const std::string& m) { ADD_FAILURE() << m; });
    driver->Add(&ccMail);
    driver->EachPump([this](int n) {
      // The run blocks the thread that would serve Qt, so clicks and repaints get their turn only
      // here.
      QApplication::processEvents();
      // Most tests set no callback, and calling an empty std::function would throw.
      if (onPump) onPump(n);
    });
  }
  // The hook is set through a free function and outlives the window, so it is cleared before the
  // next test shows a dialog.
  ~SyncWindow() { SetDialogShownHook(nullptr); }
  QAction* Start(int kind) const { return window->Command(dirsync_ids::kStart + kind); }
  QAction* StopButton() const { return DirSyncStopButton(*window); }
  // The start dialog is answered by ticking the boxes asked for.
  void AnswerStart(bool importUsers, bool exportUsers) {
    // The flags are captured by value because the hook runs after this function has returned.
    SetDialogShownHook([importUsers, exportUsers](QDialog* d) {
      auto* start = dynamic_cast<DirSyncStartDialog*>(d);
      ASSERT_NE(start, nullptr);
      // click() and not setChecked(): only a click emits the signal that enables OK, and a
      // disabled OK would ignore the click below.
      if (importUsers) start->ImportBox()->click();
      if (exportUsers) start->ExportBox()->click();
      start->OkButton()->click();
    });
  }
  tests::dirsync::ScopedPumpDriver driver;
  // gw belongs to the base class, so it already exists when this member is built.
  tests::dirsync::ConnectorStandIn ccMail{gw.File("CCMAIL"), dirsync::kCcMail};
  std::function<void(int)> onPump;
};

TEST(DirSyncCommands, ManualRunShowsItsStateAndStopEndsItWithoutASecondStart) {
  SyncWindow w;
  // With no answer the run keeps waiting and pumping until it is stopped.
  w.ccMail.SetAnswer(tests::dirsync::Answer::kSilent);
  w.AnswerStart(true, false);
  bool checked = false;
  w.onPump = [&](int n) {
    if (n != 5) return;
    // Checked after the run. Without it the test would pass even if the fifth pump never came and
    // none of these expectations ran.
    checked = true;
    EXPECT_EQ(w.window->StatusText(), "A manual directory synchronization has been started.");
    EXPECT_TRUE(w.StopButton()->isEnabled());
    EXPECT_TRUE(w.window->Command(dirsync_ids::kStop)->isEnabled());
    EXPECT_FALSE(w.Start(dirsync::kNotes)->isEnabled());
    EXPECT_TRUE(w.s.manualSyncRunning);
    SaveShot(w.window.get(), "steer32-dirsync-running.png");
    // The slot runs within this call, so the next lines see the state between the request and the
    // end of the run.
    w.StopButton()->trigger();
    // Still inside the run: no second one can start from here.
    EXPECT_FALSE(w.Start(dirsync::kCcMail)->isEnabled());
    EXPECT_FALSE(w.StopButton()->isEnabled());
    // Stop does not clear the mark; that happens when the start command returns.
    EXPECT_TRUE(w.s.manualSyncRunning);
  };
  // Scripted beforehand, because RunCommand() returns only after the run and its boxes are over.
  w.driver->Expect("Directory Synchronization has been stopped!", ui::kIdOk, "QOR Directory Sync.");
  ASSERT_TRUE(w.window->RunCommand(dirsync_ids::kStart + dirsync::kCcMail));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Has(w.gw.Read("GATES/MANDRSYN.LOG"), "DirectorySync was aborted"));
  EXPECT_TRUE(w.Start(dirsync::kCcMail)->isEnabled());
  EXPECT_FALSE(w.StopButton()->isEnabled());
  EXPECT_FALSE(w.s.manualSyncRunning);
  EXPECT_EQ(w.window->StatusText(), "");
  // Nothing pending means that every scripted box was shown.
  EXPECT_EQ(w.driver->Pending(), 0u) << w.driver->PendingText();
}

TEST(DirSyncCommands, ACompletedRunReportsAndAnnounces) {
  SyncWindow w;
  // One user record, closed by an empty line, as the connector's answer.
  w.ccMail.SetText("QOR: Eva Berg@HQ\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n");
  w.AnswerStart(true, true);
  w.driver->Expect("Directory Synchronization has been completed", ui::kIdOk, "QOR Directory Sync.");
  // Import and export are both ticked, so this box has to follow the one for the import.
  w.driver->Expect("A dir-sync message has been created.\rRun QOR Engine to process the message!", ui::kIdOk);
  ASSERT_TRUE(w.window->RunCommand(dirsync_ids::kStart + dirsync::kCcMail));
  EXPECT_TRUE(Has(w.gw.Read("GATES/MANDRSYN.LOG"), "Directory sync of CCMAIL completed")) << w.gw.Read("GATES/MANDRSYN.LOG");
  EXPECT_TRUE(w.Start(dirsync::kCcMail)->isEnabled());
  EXPECT_EQ(w.driver->Pending(), 0u) << w.driver->PendingText();
}

TEST(DirSyncCommands, AFileErrorEndsTheRunAndExitIsAllowedAgain) {
  SyncWindow w;
  // The constructor made the directory, so it can be removed only now, before the start.
  fs::RemoveDirectory(w.gw.File("CCMAIL/OUT"));
  w.AnswerStart(true, false);
  // Only the beginning of the text: the box goes on with the error's own message on a new line.
  w.driver->Expect("I/O error #3", ui::kIdOk);
  ASSERT_TRUE(w.window->RunCommand(dirsync_ids::kStart + dirsync::kCcMail));
  // The handler returns early on an error, and the state must be reset on that way too.
  EXPECT_FALSE(w.s.manualSyncRunning);
  EXPECT_TRUE(w.Start(dirsync::kCcMail)->isEnabled());
  EXPECT_FALSE(w.StopButton()->isEnabled());
  EXPECT_EQ(w.driver->Pending(), 0u) << w.driver->PendingText();
}

TEST(DirSyncCommands, StartIsRefusedWhileTheErrorScanShowsAStopSign) {
  SyncWindow w;
  // The flags are indexed by the same kind that the start command carries. No dialog is answered
  // here, since the refusal comes before it.
  w.s.moduleStopFlags[dirsync::kNotes] = true;
  w.driver->Expect("QOR Directory Sync. can only be started\rwhen the QOR Lotus Notes is setup correctly.\r\r"
                   "Check the Error Scanning and make sure\rthere are no Lotus Notes stop signs!",
                   ui::kIdOk, "QOR Directory Sync.");
  ASSERT_TRUE(w.window->RunCommand(dirsync_ids::kStart + dirsync::kNotes));
  EXPECT_FALSE(w.gw.Read("QOR3.INI").empty());
  // The run writes this log, so its absence shows that none began.
  EXPECT_FALSE(fs::Exists(w.gw.File("GATES/MANDRSYN.LOG")));
  EXPECT_EQ(w.driver->Pending(), 0u) << w.driver->PendingText();
}

// What the dialog must show for one system. The caption is the plain name, as SystemName() would
// pass it on.
struct StartTexts {
  int kind;
  const char* caption;
  const char* label1;
  const char* label2;
};

class StartDialog : public ::testing::TestWithParam<StartTexts> {};

TEST_P(StartDialog, NamesTheSystemAndWhatMustRun) {
  const StartTexts& t = GetParam();
  testing::StartedForms f;
  DirSyncStartDialog d(f.s, t.caption, t.kind, nullptr);
  // show() returns at once, unlike a modal run, so the test can go on and use the boxes.
  d.show();
  EXPECT_EQ(d.windowTitle().toStdString(), std::string("QOR ") + t.caption + " Directory Synchronization");
  EXPECT_EQ(d.findChild<QLabel*>("Label1")->text().toStdString(), t.label1);
  // For GroupWise and MHS the label is hidden, but its text can still be read and must be empty.
  EXPECT_EQ(d.findChild<QLabel*>("Label2")->text().toStdString(), t.label2);
  EXPECT_EQ(d.ImportBox()->text().toStdString(), std::string("Import Users From ") + t.caption + " To QOR Gateway.");
  EXPECT_EQ(d.ExportBox()->text().toStdString(), std::string("Export ") + t.caption + " Users To Other Email Systems.");
  // OK only with at least one box ticked.
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.ExportBox()->click();
  EXPECT_TRUE(d.OkButton()->isEnabled());
  // Unticking the last box has to take OK away again.
  d.ExportBox()->click();
  EXPECT_FALSE(d.OkButton()->isEnabled());
  if (t.kind == dirsync::kExchange) SaveShot(&d, "steer32-dirsync-start.png");
}

// One row for each start command. The name "ccMail" and the warning's "cc:Mail" differ on purpose:
// they come from the caption and from the label table.
INSTANTIATE_TEST_SUITE_P(
    Systems, StartDialog,
    ::testing::Values(
        StartTexts{dirsync::kCcMail, "ccMail", "The QOR cc:Mail connection module (CCVIMLNK.EXE)", "needs to be running!"},
        StartTexts{dirsync::kNotes, "Lotus Notes", "The QOR Lotus Notes connection module (LNVIM32.EXE)",
                   "needs to be running!"},
        StartTexts{dirsync::kMsMail, "MS Mail", "The QOR MS Mail connection module (MSLINK.EXE)", "needs to be running!"},
        StartTexts{dirsync::kGroupWise, "Novell GroupWise", "The GroupWise API Gateway needs to be running.", ""},
        StartTexts{dirsync::kExchange, "MS Exchange", "The QOR MS Exchange connection module (EXLINK.EXE)",
                   "needs to be running on the MS Exchange server!"},
        StartTexts{dirsync::kMhs, "MHS", "A DIR_SYNC.NEW file has to exist in the MHS directory!", ""}));

TEST(DirSyncCommands, ImportCannotBeChosenWhenTheModuleForbidsDirSync) {
  testing::StartedForms f;
  // Set before the dialog is built, because its constructor reads the setting once.
  f.s.Records().NotesSettings.DirSync = false;
  DirSyncStartDialog d(f.s, "Lotus Notes", dirsync::kNotes, nullptr);
  EXPECT_FALSE(d.ImportBox()->isEnabled());
  EXPECT_TRUE(d.ExportBox()->isEnabled());
}

TEST(DirSyncCommands, ResetWithoutAdminSwitchAsksTwiceAndACancelKeepsTheUsers) {
  SyncWindow w;
  // The whole file is compared, so a change to any byte would show.
  const std::string before = w.gw.Read("GATES/PRIV.DB");
  w.driver->Expect("All QOR users will be deleted. Continue?", ui::kIdCancel, "Reset Dir-Sync");
  ASSERT_TRUE(w.window->RunCommand(dirsync_ids::kReset));
  EXPECT_EQ(w.gw.Read("GATES/PRIV.DB"), before);
  // The second attempt agrees to the first question and cancels only at the last warning, which
  // must still be early enough to keep the file.
  w.driver->Expect("All QOR users will be deleted. Continue?", ui::kIdOk, "Reset Dir-Sync");
  w.driver->Expect("Are you really sure you want to delete the QOR users? Continue?", ui::kIdCancel,
                   "THE LAST WARNING");
  ASSERT_TRUE(w.window->RunCommand(dirsync_ids::kReset));
  EXPECT_EQ(w.gw.Read("GATES/PRIV.DB"), before);
  EXPECT_EQ(w.driver->Pending(), 0u) << w.driver->PendingText();
}

TEST(DirSyncCommands, ResetDialogChoosesTheSystemsWhoseUsersGo) {
  SyncWindow w;
  // This switch leads to the dialog of systems; without it the reset would ask its two questions.
  w.s.commandLine.adminSwitchOn = true;
  // Left over from a cc:Mail sync; its removal shows that the first row's system was reset.
  w.gw.Write("CCMAIL/DIR_SYNC.TXT", "QOR: x@HQ\r\n");
  SetDialogShownHook([](QDialog* d) {
    auto* reset = dynamic_cast<ResetDirSyncDialog*>(d);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->windowTitle().toStdString(), "Reset Dir-Sync");
    ASSERT_EQ(reset->List()->count(), 5);
    EXPECT_EQ(reset->List()->item(4)->text().toStdString(), "Novell GroupWise");
    SaveShot(reset, "steer32-dirsync-reset.png");
    // Each change updates OK, so it must be off once the fifth tick is gone.
    for (int i = 0; i < 5; ++i) reset->List()->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(reset->OkButton()->isEnabled());
    // A single tick keeps the command out of the full reset, so no confirmation has to be
    // scripted.
    reset->List()->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(reset->OkButton()->isEnabled());
    reset->OkButton()->click();
  });
  w.driver->Expect("It is advisable to compress the user database\rafter a reset.", ui::kIdOk, "QOR Administrator");
  ASSERT_TRUE(w.window->RunCommand(dirsync_ids::kReset));
  EXPECT_FALSE(fs::Exists(w.gw.File("CCMAIL/DIR_SYNC.TXT")));
  EXPECT_FALSE(fs::FindFiles(w.gw.File("GATES"), "PRIV_DB.*").empty());
  EXPECT_EQ(w.driver->Pending(), 0u) << w.driver->PendingText();
}

TEST(DirSyncCommands, PropertiesOpenTheirForm) {
  SyncWindow w;
  int opened = 0;
  // Replaces the form by a counter, so no dialog opens.
  w.window->Forms().Install(SetupForm::kDirSyncPref, [&](QWidget*, core::GatewayState&, SetupFormArgs&) {
    ++opened;
    return 1;
  });
  ASSERT_TRUE(w.window->RunCommand(dirsync_ids::kProperties));
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace qor::admin
