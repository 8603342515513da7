// The user profile form offscreen on a copy of the fixture: a new user typed
// on every page (one screenshot per page) and read back from PRIV.DB, and an
// OK whose write is refused keeping the form open with its entries.
#include "admin/console/user_profile_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QPlainTextEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "admin/forms/small_dialogs.h"
#include "admin/console/startup.h"
#include "admin/console/testing/admin_test_window.h"
#include "core/file_mode.h"
#include "core/testing/file_holder.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

struct Profile : testing::StartedForms {
  // Reads record n from the file itself and not from the form's working copy, so the tests check
  // what was really written. The text is converted from the OEM character set before it is
  // compared with the literals.
  core::UserRecord User(std::int32_t n) {
    core::UserRecord r;
    core::UserRecordFile& f = s.gateway.Users.UserFile;
    f.Assign();
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    f.Close();
    core::RecordFromOem(r);
    return r;
  }
  // The number of records in the file. Records count from 0, so this is also the number that the
  // next appended user gets.
  std::int32_t Users() {
    core::UserRecordFile& f = s.gateway.Users.UserFile;
    f.Assign();
    f.Reset();
    std::int32_t n = f.Size();
    f.Close();
    return n;
  }
};

// In tab order, since the tab index picks the name of the screenshot: index 1 gives
// user-profile-qor-address.png.
const char* const kPages[] = {"general", "qor-address", "options", "internet", "mci-mail", "sitedesk", "encryption"};

TEST(UserProfileForm, NewUserTypedOnEveryPageIsStored) {
  Profile p;
  // No current user: the form opens for a new one, in group 1.
  p.s.currentUser = -1;
  p.s.currentGroup = 1;
  std::int32_t n = p.Users();
  UserProfileWindow w(p.s);
  // The hook runs while Execute is showing the dialog, so the pages exist by then and can be
  // reached by object name.
  SetDialogShownHook([](QDialog* d) {
    auto* u = static_cast<UserProfileWindow*>(d);
    u->FirstName()->setText("Greta");
    u->LastName()->setText("Lind");
    u->Edit("Edit5")->setText("Harbour");
    for (int i = 0; i < 7; ++i) {
      // Turning to the page fills it from the working copy, so the entries must be made after this
      // line. A web password typed earlier would be replaced when its page loads.
      u->Pages()->setCurrentIndex(i);
      switch (i) {
        case 1: u->AddRow(false, "Lind Greta @ HQ", false); break;
        case 2:
          u->Box("UserExportCBox")->setCurrentIndex(1);
          u->Box("LMailSizeCB")->setCurrentText("250");
          break;
        case 3: u->AddRow(true, "greta.lind@example.test", false); break;
        case 4: u->Box("MCIMailSizeCB")->setCurrentText("Unlimited"); break;
        case 5:
          u->Edit("Edit3")->setText("web secret");
          u->Box("ComboBox6")->setCurrentIndex(0);
          break;
        case 6: u->Edit("Edit6")->setText("sea breeze"); break;
      }
      // Lets the page be laid out and painted before the picture is taken.
      QApplication::processEvents();
      EXPECT_TRUE(d->grab().save(QString::fromStdString(testing::ArtifactsDir() + "/user-profile-" + kPages[i] + ".png")));
    }
    u->OkButton()->click();
  });
  ASSERT_EQ(w.Execute(), 1);
  ASSERT_EQ(p.Users(), n + 1);
  core::UserRecord r = p.User(n);
  EXPECT_EQ(r.Id(), n);
  EXPECT_EQ(r.FirstName(), "Greta");
  EXPECT_EQ(r.LastName(), "Lind");
  EXPECT_EQ(r.Organization(), "Harbour");
  EXPECT_EQ(r.GroupNo(), 1);
  // Item 1, "Not Included", is stored as 1 - 1 = 0. Item 0 of the web visibility box becomes 1 in
  // the same way.
  EXPECT_EQ(r.UserExport(), 0);
  EXPECT_EQ(r.LocalSize(), 250);
  EXPECT_EQ(r.MciMailSize(), 0);   // "Unlimited" is no marker of the user profile
  EXPECT_EQ(r.WebPassword(), "web secret");
  EXPECT_EQ(r.WebVisible(), 1);
  // The id is made when the form opens; a new user has no address yet.
  EXPECT_EQ(r.EncryptionIdentity(), "sea breeze||Internet address is missing.");
  // The primary addresses are references to address records, and 0 would mean that none was set.
  EXPECT_NE(r.PrimaryGatewayAddress(), 0);
  EXPECT_NE(r.PrimaryInternetAddress(), 0);
}

TEST(UserProfileForm, RefusedWriteKeepsTheFormOpenWithItsEntries) {
  Profile p;
  p.s.currentUser = 3;
  core::UserRecord before = p.User(3);
  std::string bytes = p.gw.Read("GATES/PRIV.DB");
  UserProfileWindow w(p.s);
  bool stayed = false;
  SetDialogShownHook([&](QDialog* d) {
    auto* u = static_cast<UserProfileWindow*>(d);
    u->LastName()->setText("Changed");
    {
      // Holds the user file exclusively so that the form cannot write it. The block ends the hold
      // before the file is read again below.
      core::testing::FileHolder holder(p.gw.File("GATES/PRIV.DB"), core::kModeExclusive, 60000);
      ASSERT_TRUE(holder.Held()) << holder.Report();
      // The expected message must be registered before the click, because the box comes up while
      // the click is still being handled.
      p.boxes->Expect("The user was not saved.", ui::kIdOk, "Error");
      u->OkButton()->click();
    }
    // Noted before reject, which hides the form and would make the check pointless.
    stayed = d->isVisible() && u->LastName()->text() == "Changed";
    d->reject();
  });
  EXPECT_EQ(w.Execute(), 2);
  EXPECT_TRUE(stayed);
  // Compares the whole file, so a partial write to another record would show up as well.
  EXPECT_EQ(p.gw.Read("GATES/PRIV.DB"), bytes);
  EXPECT_EQ(p.User(3).LastName(), before.LastName());
}

TEST(UserProfileForm, TheSignatureButtonsPickAFileAndEditItInPlace) {
  Profile p;
  p.s.currentUser = -1;
  p.s.currentGroup = 1;
  p.gw.Write("SIGN/HQ.TXT", "Regards\r\n");
  const std::string file = platform::fs::NativePath(p.gw.File("SIGN/HQ.TXT"));
  UserProfileWindow w(p.s);
  std::string seenTitle, seenText;
  SetDialogShownHook([&](QDialog* d) {
    auto* u = static_cast<UserProfileWindow*>(d);
    // Replaces the hook while the outer one is still running, so it serves the next dialog, the
    // file chooser. The click below returns once that chooser has closed, and the title can then
    // be checked.
    SetDialogShownHook([&](QDialog* open) {
      seenTitle = open->windowTitle().toStdString();
      auto* chooser = static_cast<QFileDialog*>(open);
      chooser->selectFile(QString::fromStdString(file));
      open->accept();   // the chooser's own accept takes the selected file
    });
    d->findChild<QPushButton*>("Button10")->click();
    EXPECT_EQ(seenTitle, "Signature Files");
    EXPECT_EQ(u->Box("SignCB")->currentText().toStdString(), file);

    SetDialogShownHook([&](QDialog* editor) {
      auto* memo = static_cast<MemoWindow*>(editor);
      seenTitle = editor->windowTitle().toStdString();
      seenText = memo->Editor()->toPlainText().toStdString();
      memo->Editor()->setPlainText("Kind regards\nGreta");
      EXPECT_TRUE(memo->Save());
      memo->close();
    });
    d->findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(seenTitle, "Signature File");
    // The editor shows the file's CR LF line end as a single LF.
    EXPECT_EQ(seenText, "Regards\n");
    EXPECT_EQ(u->Box("SignCB")->currentText().toStdString(), file);
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QString::fromStdString(testing::ArtifactsDir() + "/user-profile-files.png")));
    u->reject();
  });
  // The profile itself is cancelled. The signature text stays changed all the same, because the
  // editor wrote the file on its own Save.
  EXPECT_EQ(w.Execute(), 2);
  // Saved whole, lines ended CR LF, nothing left beside it.
  EXPECT_EQ(p.gw.Read("SIGN/HQ.TXT"), "Kind regards\r\nGreta\r\n");
  EXPECT_EQ(platform::fs::FindFiles(p.gw.File("SIGN"), "*.TMP").size(), 0u);
}

TEST(UserProfileForm, AtALargerFontEveryPageNameShows) {
  // Declared first so that the larger font is already in force when the form's widgets are made,
  // and stays so until the test ends.
  testing::LargeFont big;
  Profile p;
  p.s.currentUser = 1;
  p.s.currentGroup = 1;
  UserProfileWindow w(p.s);
  SetDialogShownHook([](QDialog* d) {
    auto* u = static_cast<UserProfileWindow*>(d);
    QApplication::processEvents();
    QTabBar* bar = u->Pages()->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
      // The tab must be at least as wide as its text, and its right edge must lie inside the bar,
      // so that no name is cut off or scrolled out of sight.
      EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
          << bar->tabText(i).toStdString();
      EXPECT_LE(bar->tabRect(i).right(), bar->width()) << bar->tabText(i).toStdString();
    }
    EXPECT_TRUE(d->grab().save(QString::fromStdString(testing::ArtifactsDir() + "/user-profile-large.png")));
    u->Pages()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QString::fromStdString(testing::ArtifactsDir() + "/user-profile-qor-address-large.png")));
    u->reject();
  });
  EXPECT_EQ(w.Execute(), 2);
}

}  // namespace
}  // namespace qor::admin
