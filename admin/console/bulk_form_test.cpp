// "Create Groups" and "Signature Files" under the offscreen platform on a
// copy of the fixture: their start states, the question, and a template
// edited in the dialog that keeps every character around an insert.
#include "admin/console/bulk_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "admin/console/testing/admin_test_window.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

namespace ui = platform::ui;
namespace fs = platform::fs;

// Counts the groups from the file itself and closes it again, so the command under test finds
// GroupFile closed as before.
struct Started : testing::StartedForms {
  std::int32_t Groups() {
    s.gateway.Users.GroupFile.Reset();
    std::int32_t n = s.gateway.Users.GroupFile.Size();
    s.gateway.Users.GroupFile.Close();
    return n;
  }
};

// The hook plays the user: it gets each dialog as it is shown and presses a button, so the modal
// call can return.
TEST(GroupForms, CreateGroupsAsksAndAddsThePostOffices) {
  Started st;
  const std::int32_t before = st.Groups();
  int rebuilt = 0;
  BulkContext c;
  c.rebuildTree = [&] { ++rebuilt; };
  std::vector<std::string> status;
  c.progress.status = [&](const std::string& t) { status.push_back(t); };

  // Cancel, and No to the question: nothing changes.
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  // No box is expected yet: Cancel must return before the question is asked.
  EXPECT_FALSE(CreateGroups1Click(nullptr, st.s, c));
  SetDialogShownHook([](QDialog* d) { static_cast<CreateGroupsWindow*>(d)->OkButton()->click(); });
  st.boxes->Expect("The groups will get the same settings as Default Group\rDo you want continue?", ui::kIdNo,
                   "Create Groups");
  EXPECT_FALSE(CreateGroups1Click(nullptr, st.s, c));
  EXPECT_EQ(st.Groups(), before);
  // Neither early return may reach the tree rebuild, which belongs to the work after the question.
  EXPECT_EQ(rebuilt, 0);

  SetDialogShownHook([](QDialog* d) {
    auto* w = dynamic_cast<CreateGroupsWindow*>(d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "Create Groups");
    EXPECT_TRUE(w->CreateBox()->isChecked());
    EXPECT_TRUE(w->MoveBox()->isChecked());
    EXPECT_EQ(w->CreateBox()->text().toStdString(), "Create Groups with Post Office Names");
    testing::SaveShot(d, "steer32-group-creation.png");
    w->OkButton()->click();
  });
  st.boxes->Expect("The groups will get the same settings as Default Group", ui::kIdYes, "Create Groups");
  EXPECT_TRUE(CreateGroups1Click(nullptr, st.s, c));
  EXPECT_EQ(st.Groups(), before + 2);   // HQ and EXAMPLE
  EXPECT_EQ(rebuilt, 1);
  // The last, empty text comes from EndProgress. Only the status callback is set here, so the run
  // also shows that the range and position callbacks may be missing.
  EXPECT_EQ(status, (std::vector<std::string>{"Creating Groups...", "Moving Users...", ""}));
}

// Follows one template through the whole path: default text, edit, insert, saved file and finally
// a user's own signature file. The long runs of single letters make any lost or moved character
// show up in the comparisons.
TEST(GroupForms, SignatureFilesTemplateIsEditedAndKeptWhole) {
  Started st;
  // The check on the default template below holds only while the fixture has no template file of
  // its own.
  ASSERT_FALSE(fs::Exists(st.gw.File("SIGN/_DEFAULT.SIG")));
  const QString head = "Dear " + QString(6000, 'a');
  // The line break tests the conversion to CR LF, and the MBX placeholder shows that one far
  // behind the insert is still filled in.
  const QString tail = QString(7000, 'b') + "\n" + QString(300, 'c') + " <MBX> " + QString(400, 'd');
  SetDialogShownHook([&](QDialog* d) {
    auto* w = dynamic_cast<SignatureFilesWindow*>(d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "Signature Files");
    EXPECT_FALSE(w->Scope(1)->isEnabled());   // no users selected
    EXPECT_TRUE(w->Scope(2)->isEnabled());
    EXPECT_TRUE(w->Scope(3)->isChecked());
    EXPECT_FALSE(w->OverwriteBox()->isChecked());
    EXPECT_FALSE(w->InsertButton()->isEnabled());
    EXPECT_EQ(w->Fields()->count(), 6);
    // The default template, since the fixture has none.
    EXPECT_TRUE(w->Editor()->toPlainText().startsWith(QString(53, '*') + "\n<FIRSTNAME> <LASTNAME>\n"));
    EXPECT_TRUE(fs::IsDirectory(st.gw.File("SIGN")));
    w->Fields()->setCurrentRow(1);
    testing::SaveShot(d, "steer32-signatures.png");

    // An insert far into a long text keeps all of what follows.
    w->Editor()->setPlainText(head + tail);
    // textCursor() returns a copy, so the moved cursor must be set back; that also updates the
    // caret the window remembers, here 5 + 6000 = 6005.
    QTextCursor cur = w->Editor()->textCursor();
    cur.setPosition(static_cast<int>(head.size()));
    w->Editor()->setTextCursor(cur);
    w->Fields()->setCurrentRow(5);
    EXPECT_TRUE(w->InsertButton()->isEnabled());
    w->InsertButton()->click();
    EXPECT_EQ(w->Editor()->toPlainText(), head + "<X400>" + tail);
    w->OverwriteBox()->setChecked(true);
    w->Scope(2)->setChecked(true);
    w->OkButton()->click();
  });
  BulkContext c;
  // A group node with no selected users: this is what disables scope 1 and leaves scope 2 open in
  // the dialog.
  c.groupSelected = true;
  c.group = 2;
  EXPECT_GT(CreateSignatureFiles1Click(nullptr, st.s, c), 0);
  const std::string saved = st.gw.Read("SIGN/_DEFAULT.SIG");
  // On disk each line ends in CR LF, the last one too, though the editor's text has no final line
  // break.
  EXPECT_EQ(saved, (head + "<X400>" + QString(tail).replace("\n", "\r\n") + "\r\n").toStdString());

  // The first user of group 2 got the whole template with the placeholders filled.
  core::UserRecordFile& f = st.s.gateway.Users.UserFile;
  f.Reset();
  const std::int32_t count = f.Size();
  std::string sign;
  core::UserRecord r;
  // Starts at record 1 and stops at the first live user of group 2 that has a signature file;
  // record 0 is never read.
  for (std::int32_t n = 1; n < count && sign.empty(); ++n) {
    f.Seek(n);
    ASSERT_EQ(f.Read(r), 0);
    if (r.Id() > 0 && r.GroupNo() == 2) sign = r.SignatureFile();
  }
  f.Close();
  ASSERT_FALSE(sign.empty());
  // The record stores the path with a backslash, while the fixture is read with "/".
  const std::string text = st.gw.Read(sign.replace(sign.find('\\'), 1, "/"));
  EXPECT_EQ(text.find("<X400>"), std::string::npos);
  // The user's X.400 address ends in "/C=US/A=MCI" and the tail must follow it directly, so the
  // placeholder was replaced without touching its neighbours.
  EXPECT_NE(text.find("/C=US/A=MCI" + std::string(7000, 'b') + "\r\n" + std::string(300, 'c') + " "),
            std::string::npos);
  // 402 is the 400 letters of the last run plus the two characters of CR LF.
  EXPECT_EQ(text.substr(text.size() - 402), std::string(400, 'd') + "\r\n");
  EXPECT_EQ(text.find("<MBX>"), std::string::npos);
}

}  // namespace
}  // namespace qor::admin
