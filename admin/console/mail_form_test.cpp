// The administrator's mail composer under the offscreen platform on a copy
// of the fixture: a mail with an attachment sent into the queue, the
// address of a user filled in, a user picked, and the refusals.
#include "admin/console/mail_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "admin/forms/select_user_dialog.h"
#include "admin/console/testing/admin_test_window.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

namespace ui = platform::ui;
namespace fs = platform::fs;

// Subfolders are left out, so a folder that holds nothing but other folders counts as empty.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::DirEntry& e : fs::FindFiles(dir, "*"))
    if (!e.is_directory) names.push_back(e.name);
  return names;
}

// Drives one composer through its whole life from inside the dialog hook. The hook also receives
// the file dialog, which AttachFile1Click opens while the composer's own call is still running.
TEST(MailForm, ComposeAttachAndSend) {
  testing::StartedForms st;
  st.gw.Write("notes/price list.txt", "prices\r\n");
  int composers = 0;
  SetDialogShownHook([&](QDialog* d) {
    if (auto* open = dynamic_cast<QFileDialog*>(d)) {
      EXPECT_EQ(open->windowTitle().toStdString(), "Select Attachment File");
      open->selectFile(QString::fromStdString(st.gw.File("notes/price list.txt")));
      // QFileDialog declares accept() protected, but it is public in QDialog, so the call goes
      // through the base class and still reaches the override.
      static_cast<QDialog*>(open)->accept();
      return;
    }
    auto* f = dynamic_cast<TestMailForm*>(d);
    ASSERT_NE(f, nullptr);
    // Counted and checked at the end, since the expectations in the hook would pass unnoticed if
    // it were not called for a composer.
    ++composers;
    EXPECT_EQ(f->windowTitle().toStdString(), "Administrator Mail");
    EXPECT_TRUE(f->To()->text().isEmpty());
    EXPECT_FALSE(f->SendAction()->isEnabled());
    // Separators and blanks alone are no recipient.
    f->To()->setText(" ,,");
    EXPECT_FALSE(f->SendAction()->isEnabled());
    f->To()->setText("ann@example.org, Paul Hansen @ HQ");
    EXPECT_TRUE(f->SendAction()->isEnabled());
    f->Subject()->setText("Prices");
    f->Body()->setPlainText("Hello\nthe new prices.");
    f->AttachFile1Click();
    ASSERT_EQ(f->Attachments()->count(), 1);
    EXPECT_EQ(f->Attachments()->item(0)->text().toStdString(), st.gw.File("notes/price list.txt"));
    // A newly attached row is not selected, so there is nothing to delete yet.
    EXPECT_FALSE(f->DeleteAction()->isEnabled());
    testing::SaveShot(d, "steer32-mail.png");

    // The answer has to be queued first, because the box opens and is answered inside
    // Send1Click().
    st.boxes->Expect("Message has been sent!", ui::kIdOk, "Administrator Mail");
    f->Send1Click();
    const std::string name = f->Mail().LastMessage();
    ASSERT_FALSE(name.empty());
    const std::string msg = st.gw.Read("GATES/FILES/" + name + "MSG");
    // The attachment is named without its folder, and each line of the memo becomes a 900 line of
    // its own.
    EXPECT_NE(msg.find("\r\n801 price list.txt\r\n802 "), std::string::npos) << msg;
    EXPECT_NE(msg.find("\r\n900 Hello\r\n900 the new prices.\r\n"), std::string::npos) << msg;
    EXPECT_EQ(st.gw.Read("GATES/FILES/" + f->Mail().Attachments()[0].staged), "prices\r\n");
    // The composer keeps its content.
    EXPECT_EQ(f->Attachments()->count(), 1);

    // Delete the attachment, then a new mail empties everything.
    f->Attachments()->setCurrentRow(0);
    // setCurrentRow also selects the row, and that signal turns the action on.
    EXPECT_TRUE(f->DeleteAction()->isEnabled());
    st.boxes->Expect("Delete Attachment?", ui::kIdYes, "Delete");
    f->Delete1Click();
    EXPECT_EQ(f->Attachments()->count(), 0);
    EXPECT_TRUE(f->Mail().Attachments().empty());
    f->NewMail1Click();
    EXPECT_TRUE(f->To()->text().isEmpty());
    EXPECT_TRUE(Files(st.gw.File("MAIL")).empty());
    // Ends the modal run; without it SendMailTo1Click would not return.
    d->reject();
  });
  SendMailTo1Click(nullptr, st.s, false);
  EXPECT_EQ(composers, 1);
}

// Covers both ways a user's address gets into the recipient field: filled in on opening for the
// current user, and added by the picker in an open composer.
TEST(MailForm, TheSelectedUsersAddressIsFilledIn) {
  testing::StartedForms st;
  st.s.currentUser = 3;
  std::string to;
  SetDialogShownHook([&](QDialog* d) {
    if (auto* which = dynamic_cast<WhichAddressWindow*>(d)) {
      EXPECT_EQ(which->windowTitle().toStdString(), "Which Address?");
      EXPECT_TRUE(which->Item(UserAddressKind::kInternet)->isChecked());
      which->Item(UserAddressKind::kGateway)->setChecked(true);
      testing::SaveShot(d, "steer32-mail-which-address.png");
      d->reject();   // the choice counts whichever way the dialog ends
      return;
    }
    auto* f = dynamic_cast<TestMailForm*>(d);
    ASSERT_NE(f, nullptr);
    to = f->To()->text().toStdString();
    d->reject();
  });
  SendMailTo1Click(nullptr, st.s, true);
  // The gateway form of the address shows that the checked button counted although the question
  // was rejected.
  EXPECT_EQ(to, "Nyström Elif @ SALES");

  // Picking a user appends its address after a ",".
  SetDialogShownHook([&](QDialog* d) {
    if (auto* pick = dynamic_cast<SelectUserWindow*>(d)) {
      ASSERT_GT(pick->UserList()->count(), 0);
      pick->UserList()->setCurrentRow(0);
      pick->OkButton()->click();
      return;
    }
    if (dynamic_cast<WhichAddressWindow*>(d)) {
      d->accept();
      return;
    }
    auto* f = dynamic_cast<TestMailForm*>(d);
    ASSERT_NE(f, nullptr);
    // The trailing blanks are deliberate: the check below expects the "," directly after the first
    // address, so they must be dropped before joining.
    f->To()->setText("ann@example.org  ");
    // The click runs the picker and then the address question, both through this same hook, before
    // it returns.
    f->SelectButton()->click();
    to = f->To()->text().toStdString();
    d->reject();
  });
  SendMailTo1Click(nullptr, st.s, false);
  EXPECT_EQ(to.rfind("ann@example.org,", 0), 0u) << to;
  EXPECT_NE(to.find("@example.test"), std::string::npos) << to;
}

// Two refusals that come before the composer is shown: the user has no address of the default
// kind, and the administrator's user can't be found. The counter tells them apart from a composer
// that opened and was rejected.
TEST(MailForm, RefusedWithoutAdministratorOrAddress) {
  testing::StartedForms st;
  int shown = 0;
  SetDialogShownHook([&](QDialog* d) {
    ++shown;
    if (auto* which = dynamic_cast<WhichAddressWindow*>(d)) which->accept();
    else d->reject();
  });
  // A user without an Internet address.
  core::UserRecordFile& f = st.s.gateway.Users.UserFile;
  core::UserRecord r;
  f.Reset();
  f.Seek(3);
  ASSERT_EQ(f.Read(r), 0);
  // Zero leaves record 3 without a primary Internet address, which is the kind the untouched
  // question asks for.
  r.SetPrimaryInternetAddress(0);
  // Puts the write back on the record just read.
  f.Seek(3);
  ASSERT_EQ(f.Write(r), 0);
  f.Close();
  st.s.currentUser = 3;
  st.boxes->Expect("Selected user does not have an Internet address.", ui::kIdOk, "No Address");
  SendMailTo1Click(nullptr, st.s, true);
  EXPECT_EQ(shown, 1);   // the question only, no composer
  EXPECT_EQ(st.boxes->BeepCount(), 1);

  // An administrator that matches no user fails the lookup at the top of SendMailTo1Click, so the
  // counter stays at 1.
  st.s.Records().AdminSettings.QORAdmin = "Nobody @ NOWHERE";
  st.boxes->Expect("Administrator Mail can not be used.\rAdmin of QOR is not setup properly.", ui::kIdOk, "Error");
  SendMailTo1Click(nullptr, st.s, false);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace qor::admin

namespace qor::admin {
namespace {

// The commands of the main window open their dialogs.
TEST(MailForm, TheMainWindowCommandsOpenTheirDialogs) {
  testing::RunningWindow w;
  // Finds an action by its text, so the strings must carry the "&" and the dots just as the menus
  // do. The search goes through all descendants, submenus included.
  auto action = [&](const QString& text) -> QAction* {
    for (QAction* a : w.window->findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  };
  std::vector<std::string> opened;
  SetDialogShownHook([&](QDialog* d) {
    // Object names are compared, so the test needs none of the dialog classes.
    opened.push_back(d->objectName().toStdString());
    d->reject();
  });
  for (const char* text : {"&Statistics...", "Create &Groups...", "Create &Signature Files...", "Administrator &Mail..."}) {
    QAction* a = action(text);
    ASSERT_NE(a, nullptr) << text;
    // Comes back once the hook has rejected the dialog, which keeps the names in the order of the
    // loop.
    a->trigger();
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"Statistics", "CreateGroups", "SignatureFiles", "TestMailForm"}));
}

}  // namespace
}  // namespace qor::admin
