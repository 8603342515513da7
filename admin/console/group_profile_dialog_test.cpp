// The group profile form offscreen: an existing group edited and stored,
// with its screenshot.
#include "admin/console/group_profile_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "admin/forms/small_dialogs.h"
#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;

// Startup has to reach kRun without a password here: a request for one would get false.
class Quiet : public StartupHost {
 public:
  bool AskPassword(std::string*) override { return false; }
};

TEST(GroupProfileForm, GroupEditedOnItsPagesIsStored) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  AdminState s;
  gw.Prepare(s);
  Quiet host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  s.currentGroup = 2;
  GroupProfileWindow w(s);
  // The hook drives the form while Execute is running, so it is set before the call and has to end
  // the dialog itself, here by clicking OK.
  SetDialogShownHook([](QDialog* d) {
    // The cast is unchecked; it holds because the group form is the dialog this test shows.
    auto* g = static_cast<GroupProfileWindow*>(d);
    g->Box("IntMailSizeCB")->setCurrentText("640");
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QString::fromStdString(testing::ArtifactsDir() + "/group-profile.png")));
    // Pages count from 0 in the order Build adds them, so 4 is the fifth page, Encryption.
    g->Pages()->setCurrentIndex(4);
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QString::fromStdString(testing::ArtifactsDir() + "/group-profile-encryption.png")));
    g->OkButton()->click();
  });
  EXPECT_EQ(w.Execute(), 1);
  // Taken out again so that a dialog of a later test does not run this lambda and its cast.
  SetDialogShownHook(nullptr);
  core::UserRecordFile& f = s.gateway.Users.GroupFile;
  core::UserRecord r;
  f.Assign();
  f.Reset();
  // The record is read back from the group file and not from the form, which shows that OK stored
  // it: slot 2 holds the new size and still carries its own number.
  f.Seek(2);
  ASSERT_EQ(f.Read(r), 0);
  f.Close();
  EXPECT_EQ(r.InternetSize(), 640);
  EXPECT_EQ(r.Id(), 2);
}

TEST(GroupProfileForm, OptionsHoldTheSitedeskBoxAndGeneralTheFileButtons) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  AdminState s;
  gw.Prepare(s);
  Quiet host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  s.currentGroup = 2;
  GroupProfileWindow w(s);
  SetDialogShownHook([](QDialog* d) {
    auto* g = static_cast<GroupProfileWindow*>(d);
    for (const char* name : {"Button10", "Button11", "BitBtn1", "BitBtn2"})
      EXPECT_NE(d->findChild<QPushButton*>(name), nullptr) << name;
    EXPECT_EQ(d->findChild<QPushButton*>("Button10")->text(), "---");
    g->Pages()->setCurrentIndex(1);
    auto* sitedesk = d->findChild<QGroupBox*>("SitedeskGroup");
    ASSERT_NE(sitedesk, nullptr);
    EXPECT_EQ(sitedesk->title(), "Sitedesk:");
    // Being found by name is not enough: the combo box must have the Sitedesk group as its direct
    // parent.
    EXPECT_EQ(g->Box("SitedeskCBox")->parentWidget(), sitedesk);
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QString::fromStdString(testing::ArtifactsDir() + "/group-profile-options.png")));
    // Leaves by the other way out: reject saves nothing, and Execute answers 2.
    g->reject();
  });
  EXPECT_EQ(w.Execute(), 2);
  SetDialogShownHook(nullptr);
}

}  // namespace
}  // namespace qor::admin
