// The list server form under the offscreen platform, opened from the list
// server node of a running main window on the fixture's lists.
#include "admin/setup/web/list_server_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QListView>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "admin/console/testing/admin_test_window.h"
#include "admin/setup/web/web_form.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {
namespace {

namespace ui = platform::ui;

// Puts the web forms into a running main window and makes the LISTSERV folder, so that a test can
// write member files before it opens a list.
struct ListWindow : testing::RunningWindow {
  ListWindow() {
    InstallWebForms(window->Forms());
    platform::fs::MakeDirectories(gw.File("LISTSERV"));
  }
  // The list server node's row (0 "New QOR ListServer", n the n-th list)
  // clicked and opened, as the administrator does.
  void Open(int row) {
    // The node has to be selected first, because its rows are what the list view then holds. The
    // dialog runs modally inside OpenProperties, so a test sets its hook before calling Open and
    // checks the files after it returns.
    window->SelectNode(NodeId::kListServer);
    window->List()->setCurrentIndex(window->List()->model()->index(row, 0));
    window->ActivateListItem(false);
    window->OpenProperties(-1);
  }
};

template <class T>
T* Child(QDialog* d, const char* name) {
  T* w = d->findChild<T*>(name);
  // A fatal assertion is not possible in a function that returns a value, so a missing widget is
  // recorded with its name.
  EXPECT_NE(w, nullptr) << name;
  return w;
}

TEST(SetupListServerWindow, ExistingListShowsItsMembersAndOkWritesThem) {
  ListWindow f;
  // Written before the dialog opens, since members are read at that moment. The middle line has
  // another form than its neighbours, which makes it easy to see which one was deleted.
  f.gw.Write("LISTSERV/NEWS.SUB", "-@SMTP {ann@x.test}\r\nQUARRY @ HQ\r\n-@SMTP {bob@x.test}\r\n");
  SetDialogShownHook([&](QDialog* d) {
    EXPECT_EQ(d->objectName(), "TListServer");
    EXPECT_EQ(d->windowTitle(), "QOR ListServer");
    EXPECT_EQ(Child<QLineEdit>(d, "Edit1")->text(), "Customer News");
    // The trailing space belongs to the caption that MemberCaption builds.
    EXPECT_EQ(Child<QGroupBox>(d, "GroupBox1")->title(), "Subscribers: 3 ");
    QListWidget* list = Child<QListWidget>(d, "ListBox1");
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(Child<QCheckBox>(d, "CheckBox1")->isChecked());
    EXPECT_FALSE(Child<QPushButton>(d, "Button2")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(d, "Button3")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(d, "Button5")->isHidden());   // no -A switch
    EXPECT_TRUE(Child<QPlainTextEdit>(d, "Memo1")->toPlainText().startsWith("Welcome to Customer News list server."));
    auto* tabs = d->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // Row 1 is the QUARRY line; selecting it should enable the buttons through the row signal.
    list->setCurrentRow(1);
    EXPECT_TRUE(Child<QPushButton>(d, "Button3")->isEnabled());
    testing::SaveShot(d, "listserver-general.png");
    tabs->setCurrentIndex(1);
    testing::SaveShot(d, "listserver-reply-messages.png");
    tabs->setCurrentIndex(0);
    // The answer must be waiting before the click, because the question box comes up inside it.
    f.boxes->Expect("Delete Subscriber?", ui::kIdYes, "Delete");
    Child<QPushButton>(d, "Button3")->click();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(Child<QGroupBox>(d, "GroupBox1")->title(), "Subscribers: 2 ");
    EXPECT_FALSE(Child<QPushButton>(d, "Button3")->isEnabled());
    Child<QPushButton>(d, "OKBtn")->click();
  });
  f.Open(2);
  // The deleted line is gone and the other two keep their order and their exact text.
  EXPECT_EQ(f.gw.Read("LISTSERV/NEWS.SUB"), "-@SMTP {ann@x.test}\r\n-@SMTP {bob@x.test}\r\n");
  // The welcome text keeps the carriage return inside its first line.
  EXPECT_EQ(f.gw.Read("LISTSERV/NEWS.WCM").rfind("Welcome to Customer News list server.\r\r\n", 0), 0u);
}

// Opens the new-list row twice: cancelling must leave the settings as they were, and OK must
// create the files and the Display line.
TEST(SetupListServerWindow, NewListAndCancel) {
  ListWindow f;
  const std::string before = f.gw.Read("QOR3.INI");
  SetDialogShownHook([](QDialog* d) {
    EXPECT_EQ(Child<QLineEdit>(d, "Edit1")->text(), "Untitled");
    Child<QLineEdit>(d, "Edit1")->setText("Sales team");
    Child<QPushButton>(d, "CancelBtn")->click();
  });
  f.Open(0);
  EXPECT_EQ(f.gw.Read("QOR3.INI"), before);
  SetDialogShownHook([](QDialog* d) {
    Child<QLineEdit>(d, "Edit1")->setText("Sales team");
    // Switching off and on again makes the dialog hand over the typed name and load the texts,
    // which a new list does not do on opening.
    Child<QCheckBox>(d, "CheckBox1")->click();   // off
    EXPECT_FALSE(Child<QPlainTextEdit>(d, "Memo1")->isEnabled());
    Child<QCheckBox>(d, "CheckBox1")->click();   // on: the default texts with the name typed
    EXPECT_TRUE(Child<QPlainTextEdit>(d, "Memo1")->toPlainText().startsWith("Welcome to Sales team list server."));
    Child<QPushButton>(d, "OKBtn")->click();
  });
  f.Open(0);
  // The list server node shows the new list.
  f.window->SelectNode(NodeId::kListServer);
  QAbstractItemModel* rows = f.window->List()->model();
  bool listed = false;
  for (int i = 0; i < rows->rowCount(); ++i) listed = listed || rows->index(i, 0).data().toString() == "Sales team";
  EXPECT_TRUE(listed) << rows->index(0, 0).data().toString().toStdString() << " / "
                      << rows->index(1, 0).data().toString().toStdString() << " / " << rows->rowCount();
  // "Sales team" loses its space, becomes upper case and is cut from nine letters to eight.
  EXPECT_TRUE(platform::fs::Exists(f.gw.File("LISTSERV/SALESTEA.SUB")));
  // A Display value is the file name, a colon and the name as typed.
  EXPECT_NE(f.gw.Read("QOR3.INI").find("Display=SALESTEA.SUB:Sales team\r\n"), std::string::npos);
  // The text field does not show the extra carriage return, so finding it here proves that the
  // dialog put it back.
  EXPECT_EQ(f.gw.Read("LISTSERV/SALESTEA.WCM").rfind("Welcome to Sales team list server.\r\r\n", 0), 0u);
}

}  // namespace
}  // namespace qor::admin::setup
