// The "QOR Pagehand" form under the offscreen platform, opened from a
// running main window by its item kinds: a job of the console's list (102),
// a new job (103) and the preferences (101).
#include "admin/setup/web/pagehand_pref_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

#include "admin/console/testing/admin_test_window.h"
#include "admin/setup/common/setup_prompts.h"
#include "admin/setup/web/pagehand_pref.h"
#include "admin/setup/web/web_form.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/qt/screenshot.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;

// Matches both the type and the object name. ASSERT_NE cannot stand in a function that returns a
// value, so a missing widget is reported by name and null goes back to the caller.
template <class T>
T* Child(QDialog* d, const char* name) {
  T* w = d->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// A job file with the short "date=0". A save writes that date in full, so this line tells a
// rewritten file from an untouched one.
std::string JobText(const char* owner, const char* site) {
  return std::string("owner=") + owner + "\r\nstart=" + site +
         "\r\ninterval=60\r\nlevels=1\r\ndate=0\r\nimages=YES\r\nonsite=NO\r\nusername=\r\npw=\r\ndelivery=M\r\n";
}

// A running window with two jobs on disk. The base class and the prompts member exist before the
// constructor body runs, so the prompts can be handed to the forms there.
struct PagehandWindow : testing::RunningWindow {
  PagehandWindow() {
    InstallWebForms(window->Forms(), FixedPrompts(prompts));
    s.Records().PagehandSettings.Dir = "WEBJOBS";
    // M and N without D: mailbox and notification are allowed, and the disk button stays grey
    // until its preference box is clicked.
    s.Records().PagehandSettings.Delivery = "MN";
    fs::MakeDirectories(gw.File("WEBJOBS"));
    // One padded and one unpadded file name, so the list has to cope with both; 3 is then the next
    // free number.
    gw.Write("WEBJOBS/WEB00001.JOB", JobText("Gate Administrator @ HQ", "http://a.example/"));
    gw.Write("WEBJOBS/WEB2.JOB", JobText("Gate Administrator @ HQ", "http://b.example/"));
  }
  void ClickRow(int row) {
    window->List()->setCurrentIndex(window->List()->model()->index(row, 0));
    // Lets queued events run, so the list has taken in the new row before it is activated.
    QApplication::processEvents();
    window->ActivateListItem(false);
  }
  // Runs from the section's header to the end of the file, so an exact comparison holds only while
  // this is the last section. Empty when there is no such section.
  std::string Section() {
    std::string ini = gw.Read("QOR3.INI");
    std::size_t start = ini.find("[API:Pagehand]");
    return start == std::string::npos ? std::string() : ini.substr(start);
  }
  // Whatever the scripted prompts report through this callback fails the running test.
  ScriptedSetupPrompts prompts{[](const std::string& m) { ADD_FAILURE() << m; }};
};

TEST(SetupPagehandWindow, AJobOfTheListOpensOnItsPageAndOkRewritesIt) {
  PagehandWindow f;
  f.window->SelectNode(NodeId::kJobs);
  ASSERT_EQ(f.window->ShownRows(), 2);
  f.ClickRow(1);
  // The checks on the form sit in the hook; without this flag they would be skipped unnoticed if
  // the dialog did not come up.
  bool shown = false;
  SetDialogShownHook([&](QDialog* d) {
    shown = true;
    EXPECT_EQ(d->objectName(), "TPagehandPref");
    EXPECT_EQ(d->windowTitle(), "QOR Pagehand");
    auto* tabs = d->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Preferences");
    EXPECT_EQ(tabs->tabText(1), "Win95/NT Dialer");
    EXPECT_EQ(tabs->tabText(2), "Jobs");
    EXPECT_EQ(tabs->currentIndex(), 2);
    auto* jobs = Child<QComboBox>(d, "JobCBox");
    ASSERT_EQ(jobs->count(), 2);
    // The number 2 is padded to 00002, but the file name stays as it is on disk.
    EXPECT_EQ(jobs->currentText().toStdString(), "00002               \t\tWEB2.JOB");
    EXPECT_EQ(Child<QLineEdit>(d, "SiteEdit")->text(), "http://b.example/");
    EXPECT_EQ(Child<QListWidget>(d, "RecipientsLBox")->count(), 1);
    EXPECT_EQ(Child<QLineEdit>(d, "PasswordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Child<QRadioButton>(d, "MailboxRBtn")->isChecked());
    // Only the buttons the preferences allow; nothing to save yet.
    EXPECT_TRUE(Child<QRadioButton>(d, "NotificationRBtn")->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(d, "DiskRBtn")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(d, "SaveJobBtn")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(d, "DeleteUserBtn")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(d, "JobDirEdit")->isEnabled());
    EXPECT_TRUE(platform::qt::SaveTabScreenshots(d, tabs, testing::ArtifactsDir(), "pagehand",
                                                 {"preferences", "dialer", "jobs"}));
    QLineEdit* site = Child<QLineEdit>(d, "SiteEdit");
    // With the old address selected, typing replaces it. Key clicks make the field send
    // textEdited, which setText would not, and so enable the save button.
    site->selectAll();
    QTest::keyClicks(site, "http://edited.example/");
    EXPECT_TRUE(Child<QPushButton>(d, "SaveJobBtn")->isEnabled());
    // Setting the date from code is enough here, because dateChanged is sent for that as well.
    Child<QDateEdit>(d, "SinceDate")->setDate(QDate(1998, 3, 5));
    Child<QTimeEdit>(d, "SinceTime")->setTime(QTime(7, 4));
    Child<QRadioButton>(d, "NotificationRBtn")->click();
    // "&Save Changes" is not pressed: OK has to save the shown job by itself.
    Child<QPushButton>(d, "OKBtn")->click();
  });
  // The hook runs within this call, so the files are compared after the dialog has closed.
  f.window->OpenProperties(102);
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.gw.Read("WEBJOBS/WEB2.JOB"),
            "owner=Gate Administrator @ HQ\r\nstart=http://edited.example/\r\ninterval=60\r\nlevels=1\r\n"
            "date=1998-03-05 07:04\r\nimages=YES\r\nonsite=NO\r\nusername=\r\npw=\r\ndelivery=N\r\n");
  // Still has "date=0", so OK wrote the shown job and left the other file alone.
  EXPECT_EQ(f.gw.Read("WEBJOBS/WEB00001.JOB"), JobText("Gate Administrator @ HQ", "http://a.example/"));
  // The console's list shows the new site at once.
  ASSERT_EQ(f.window->ShownRows(), 2);
  EXPECT_NE(f.window->RowText(1).find("http://edited.example/"), std::string::npos) << f.window->RowText(1);
}

TEST(SetupPagehandWindow, NewJobTakesTheNextNumberAndIsSavedWithItsRecipient) {
  PagehandWindow f;
  f.window->SelectNode(NodeId::kJobs);
  // Answers the user prompt that the click on AddUserBtn raises inside the hook.
  f.prompts.Answer(ScriptedSetupPrompts::Prompt::kUser, 1, "", 241);
  SetDialogShownHook([&](QDialog* d) {
    EXPECT_EQ(d->findChild<QTabWidget*>()->currentIndex(), 2);
    auto* jobs = Child<QComboBox>(d, "JobCBox");
    // Two files and the new job, which is listed before it has a file.
    ASSERT_EQ(jobs->count(), 3);
    EXPECT_EQ(jobs->currentText().toStdString(), "00003               \t\tWEB00003.JOB");
    EXPECT_EQ(Child<QLineEdit>(d, "SiteEdit")->text(), "http://");
    EXPECT_EQ(Child<QLineEdit>(d, "IntervalEdit")->text(), "60");
    EXPECT_EQ(Child<QLineEdit>(d, "LevelsEdit")->text(), "1");
    EXPECT_EQ(Child<QDateEdit>(d, "SinceDate")->date(), QDate(1980, 1, 1));
    // A new job counts as changed from the start, so it can be saved without an edit.
    EXPECT_TRUE(Child<QPushButton>(d, "SaveJobBtn")->isEnabled());
    Child<QPushButton>(d, "AddUserBtn")->click();
    auto* recipients = Child<QListWidget>(d, "RecipientsLBox");
    ASSERT_EQ(recipients->count(), 1);
    EXPECT_EQ(recipients->item(0)->text(), "Administrator Gate @ HQ");
    QTest::keyClicks(Child<QLineEdit>(d, "SiteEdit"), "www.example.test/");
    QTest::keyClicks(Child<QLineEdit>(d, "PasswordEdit"), "pw");
    testing::SaveShot(d, "pagehand-new-job.png");
    Child<QPushButton>(d, "SaveJobBtn")->click();
    EXPECT_FALSE(Child<QPushButton>(d, "SaveJobBtn")->isEnabled());
    // Cancel keeps what was saved meanwhile.
    Child<QPushButton>(d, "CancelBtn")->click();
  });
  f.window->OpenProperties(103);
  EXPECT_EQ(f.gw.Read("WEBJOBS/WEB00003.JOB"),
            "owner=Administrator Gate @ HQ\r\nstart=http://www.example.test/\r\ninterval=60\r\nlevels=1\r\n"
            "date=1980-01-01 00:00\r\nimages=YES\r\nonsite=NO\r\nusername=\r\npw=pw\r\ndelivery=M\r\n");
  unsigned mode = 0;
  ASSERT_EQ(fs::GetPermissions(f.gw.File("WEBJOBS/WEB00003.JOB"), &mode), 0);
  // Only the permission bits are compared. 0600 lets the owner read and write and nobody else, for
  // a file that carries the job's password.
  EXPECT_EQ(mode & 0777u, 0600u);
  EXPECT_EQ(f.window->ShownRows(), 3);
}

TEST(SetupPagehandWindow, SwitchingJobsAsksAboutEditsAndRecipientsCanBeDeleted) {
  PagehandWindow f;
  f.window->SelectNode(NodeId::kJobs);
  f.ClickRow(0);
  SetDialogShownHook([&](QDialog* d) {
    auto* jobs = Child<QComboBox>(d, "JobCBox");
    QLineEdit* site = Child<QLineEdit>(d, "SiteEdit");
    QTest::keyClicks(site, "x");
    // The administrator picks the other job: the edit is offered for saving.
    f.boxes->Expect("Save Changes?", ui::kIdYes, "Save");
    // Setting the index from code does not send activated, so the signal is sent by hand, after
    // the box already shows the new entry as it would for a user.
    jobs->setCurrentIndex(1);
    emit jobs->activated(1);
    EXPECT_EQ(site->text(), "http://b.example/");
    // The edit went with the first job; the second has just been read and has nothing to save.
    EXPECT_FALSE(Child<QPushButton>(d, "SaveJobBtn")->isEnabled());
    auto* recipients = Child<QListWidget>(d, "RecipientsLBox");
    QPushButton* del = Child<QPushButton>(d, "DeleteUserBtn");
    EXPECT_FALSE(del->isEnabled());
    recipients->setCurrentRow(0);
    EXPECT_TRUE(del->isEnabled());
    // Expected before the click, because the question comes up while click() is still running.
    f.boxes->Expect("Delete selected user?", ui::kIdYes, "Delete");
    del->click();
    EXPECT_EQ(recipients->count(), 0);
    EXPECT_TRUE(Child<QPushButton>(d, "SaveJobBtn")->isEnabled());
    Child<QPushButton>(d, "CancelBtn")->click();
  });
  f.window->OpenProperties(102);
  std::string first = JobText("Gate Administrator @ HQ", "http://a.example/x");
  // "date=0" is 6 characters long; the saved file has the full date in its place and the added x
  // in its address.
  first.replace(first.find("date=0"), 6, "date=1980-01-01 00:00");
  EXPECT_EQ(f.gw.Read("WEBJOBS/WEB00001.JOB"), first);
  // Cancel dropped the deletion.
  EXPECT_EQ(f.gw.Read("WEBJOBS/WEB2.JOB"), JobText("Gate Administrator @ HQ", "http://b.example/"));
}

TEST(SetupPagehandWindow, PreferencesAndTheDialerPage) {
  PagehandWindow f;
  f.window->SelectNode(NodeId::kPagehand);
  // Counts the showings, to prove that a refused OK keeps the same dialog open and does not bring
  // up another.
  int showings = 0;
  SetDialogShownHook([&](QDialog* d) {
    ++showings;
    auto* tabs = d->findChild<QTabWidget*>();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>(d, "TotSizeCBox")->currentText(), "1000");
    // The disk box brings its directory and the job's disk button along.
    QCheckBox* disk = Child<QCheckBox>(d, "DiskCBox");
    EXPECT_FALSE(Child<QPushButton>(d, "JobDirBtn")->isEnabled());
    disk->click();
    EXPECT_TRUE(Child<QLineEdit>(d, "JobDirEdit")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(d, "DiskRBtn")->isEnabled());
    // setText will do for these fields, as OK collects them without waiting for an edit signal.
    Child<QLineEdit>(d, "JobDirEdit")->setText("C:\\PAGES");
    // Images off: the job's own box is off limits.
    Child<QCheckBox>(d, "ImagesCBox")->click();
    EXPECT_FALSE(Child<QCheckBox>(d, "JobImagesCBox")->isEnabled());
    // Entry 0 is "Unlimited", which is stored as TotSize=0.
    Child<QComboBox>(d, "TotSizeCBox")->setCurrentIndex(0);
    // Stored between the braces of GateName without its blank and in lower case, as webpages.test.
    Child<QLineEdit>(d, "DomainEdit")->setText("Web Pages.TEST");

    tabs->setCurrentIndex(1);
    QCheckBox* use = Child<QCheckBox>(d, "UseDialer");
    use->click();
    QLineEdit* connection = Child<QLineEdit>(d, "Connection");
    EXPECT_EQ(connection->text(), "<name of your connection>");
    EXPECT_EQ(Child<QLineEdit>(d, "RedialTitle")->text(), "Reestablish Connection");
    // The login fields wait for the PAP box, not just for the dial-up line to be switched on.
    EXPECT_FALSE(Child<QLineEdit>(d, "Login")->isEnabled());
    Child<QCheckBox>(d, "UsePap")->click();
    EXPECT_TRUE(Child<QLineEdit>(d, "Login")->isEnabled());
    Child<QLineEdit>(d, "Login")->setText("ann");
    Child<QLineEdit>(d, "Password")->setText("secret");
    testing::SaveShot(d, "pagehand-dialer-on.png");
    // The hint itself holds blanks: refused, and the dialog stays.
    f.boxes->Expect("\"Connection:\" must not hold blanks", ui::kIdOk, "QOR Pagehand");
    Child<QPushButton>(d, "OKBtn")->click();
    EXPECT_TRUE(d->isVisible());
    // MinInt is among the keys OK writes, so its absence shows that the refused OK had not stored
    // the preferences.
    EXPECT_EQ(f.Section().find("MinInt"), std::string::npos);
    connection->setText("Provider");
    Child<QPushButton>(d, "OKBtn")->click();
  });
  f.window->OpenProperties(101);
  EXPECT_EQ(showings, 1);
  // MND is the MN of the fixture with the D of the disk box clicked above.
  EXPECT_EQ(f.Section(), "[API:Pagehand]\r\nDir=WEBJOBS\r\nMinInt=30\r\nWebThreads=4\r\nTotSize=0\r\nImages=NO\r\n"
                         "Onsite=NO\r\nGateName=PAGEHAND {webpages.test}\r\nDeliveryDir=C:\\PAGES\r\n"
                         "Delivery=MND\r\nPAP=ON\r\nDialUp=" +
                             f.gw.Path() + "\\DIALUP.EXE Provider ann secret\r\nReDialTitle=Reestablish Connection\r\n");
  // OK saved the first job of the list too, as it was; "date=0" comes back
  // in full.
  std::string first = JobText("Gate Administrator @ HQ", "http://a.example/");
  // Only the date differs: "images=YES" stays although the preferences now have images off, since
  // the job's box went grey but kept its tick.
  first.replace(first.find("date=0"), 6, "date=1980-01-01 00:00");
  EXPECT_EQ(f.gw.Read("WEBJOBS/WEB00001.JOB"), first);
}

}  // namespace
}  // namespace qor::admin::setup
