// The mailback setup and its topic editor offscreen, opened from the
// console's mailback view as the administrator opens them (kind 61).
#include "admin/setup/services/mailback_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "admin/forms/small_dialogs.h"
#include "admin/console/testing/admin_test_window.h"
#include "admin/setup/services/mailback_editor_window.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/qt/testing/qt_test_app.h"

// Initialised at namespace scope, so the call is made before the tests run; widgets can only be
// built once a QApplication exists.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("setup_services_forms");

namespace qor::admin::setup {
namespace {

namespace fs = platform::fs;

struct MailbackWindow : testing::RunningWindow {
  MailbackWindow() { InstallMailbackForm(window->Forms()); }
  // A double click on a row of the mailback view: 0 "New QOR Mailback".
  void OpenRow(int row) {
    // The row must be current before it is activated, and pending events are handled in between.
    // The dialog is modal, so this returns only after it has closed; the hook that drives it has
    // to be set beforehand.
    window->SelectNode(NodeId::kMailback);
    window->List()->setCurrentIndex(window->List()->model()->index(row, 0));
    QApplication::processEvents();
    window->ActivateListItem(true);
  }
  std::string Displays() const {
    // The values come back as one string with "\r" after each, as in "MB1:Price List\rMB2:Help
    // Desk\r".
    return core::IniReadAllValues(s.gateway, "ZUMA", "Display", core::kDefaultIniFile);
  }
};

// Looks a widget up by its object name. The check is an EXPECT because ASSERT works only in
// functions returning void.
template <typename W>
W* Child(QWidget* d, const char* name) {
  W* w = d->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Keeps the row order, so a comparison also checks how the list is sorted.
QStringList Items(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// The text must match with its ampersand, as in "E&xit". The first match is triggered, and a menu
// without one fails the test.
void Trigger(QWidget* w, const QString& text) {
  for (QAction* a : w->findChildren<QAction*>())
    if (a->text() == text) return a->trigger();
  ADD_FAILURE() << text.toStdString();
}

TEST(MailbackForm, NewServiceWithATopicAndAnAttachedFile) {
  MailbackWindow t;
  t.gw.Write("outside/NOTES.TXT", "notes\r\n");
  const std::string attach = t.gw.File("outside/NOTES.TXT");
  std::vector<std::string> seen;
  // One hook serves three nested dialogs. Clicking New in the setup opens the editor inside that
  // click, and Save there opens the name box, so the hook is entered again before its outer call
  // has returned.
  SetDialogShownHook([&](QDialog* d) {
    const std::string name = d->objectName().toStdString();
    seen.push_back(name);
    if (name == "TMailbackSetup") {
      auto* setup = static_cast<MailbackDialog*>(d);
      EXPECT_EQ(d->windowTitle(), "QOR Mailback Setup  (MB2)");
      EXPECT_EQ(Child<QLineEdit>(d, "DisplayName")->text(), "Untitled");
      EXPECT_EQ(Child<QLineEdit>(d, "InternetAddress")->text(), "mailback@example.test");
      Child<QLineEdit>(d, "DisplayName")->setText("Help Desk");
      Child<QPushButton>(d, "NewBtn")->click();
      // The click comes back only after the editor has closed and the lists were read again, so
      // the new topic is already listed.
      EXPECT_EQ(Items(setup->MessageFiles()), (QStringList{"HELP", "MENU"}));
      setup->chooseFile = [attach] { return attach; };
      Child<QPushButton>(d, "AddBtn")->click();
      EXPECT_EQ(Items(setup->AttachedFiles()), QStringList{"NOTES.TXT"});
      // Adding the file rebuilt the lists and left nothing selected. Row 1 is MENU; selecting it
      // enables Edit but not the button of the other list.
      EXPECT_FALSE(Child<QPushButton>(d, "EditBtn")->isEnabled());
      setup->MessageFiles()->setCurrentRow(1);
      EXPECT_TRUE(Child<QPushButton>(d, "EditBtn")->isEnabled());
      EXPECT_FALSE(Child<QPushButton>(d, "DeleteFileBtn")->isEnabled());
      testing::SaveShot(d, "mailback-general.png");
      Child<QPushButton>(d, "OKBtn")->click();
    } else if (name == "TMailbackEdit") {
      auto* editor = static_cast<MailbackEditorWindow*>(d);
      EXPECT_EQ(d->windowTitle(), "Untitled - Mailback");
      EXPECT_EQ(editor->Text()->lineWrapMode(), QPlainTextEdit::NoWrap);
      EXPECT_TRUE(QFontInfo(editor->Text()->font()).fixedPitch());
      editor->Text()->setPlainText("HELP              How to ask\n\tindented");
      // Setting the text from code fires textChanged just as typing does, which marks the topic as
      // modified.
      EXPECT_TRUE(editor->Logic().Modified());
      testing::SaveShot(d, "mailback-editor.png");
      Trigger(d, "&Save");
      EXPECT_EQ(d->windowTitle(), "HELP - Mailback");
      // The save cleared the modified flag, so leaving brings no further question; the list of
      // dialogs seen confirms it.
      Trigger(d, "E&xit");
    } else if (name == "TInputDlg2") {
      EXPECT_EQ(d->windowTitle(), "Save As...");
      // Exactly the eight characters the box admits; the key is cut at the dot and becomes HELP.
      static_cast<InputDialogWindow*>(d)->Edit()->setText("HELP.TXT");
      d->accept();
    }
  });
  t.OpenRow(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"TMailbackSetup", "TMailbackEdit", "TInputDlg2"}));
  EXPECT_EQ(t.Displays(), "MB1:Price List\rMB2:Help Desk\r");
  // The editor's "\n" is written as "\r\n", and the last line gets a line end too.
  EXPECT_EQ(t.gw.Read("GATES/MAILBACK/OUT/MB2/HELP"), "HELP              How to ask\r\n\tindented\r\n");
  EXPECT_EQ(t.gw.Read("GATES/MAILBACK/OUT/MB2/NOTES.TXT"), "notes\r\n");
}

TEST(MailbackForm, CancelledNewServiceAndAnExistingOneOpenedAgain) {
  MailbackWindow t;
  const std::string ini = t.gw.Read("QOR3.INI");
  SetDialogShownHook([](QDialog* d) { Child<QPushButton>(d, "CancelBtn")->click(); });
  t.OpenRow(0);
  EXPECT_FALSE(fs::Exists(t.gw.File("GATES/MAILBACK/OUT/MB2")));
  EXPECT_EQ(t.gw.Read("QOR3.INI"), ini);

  std::string title, display;
  SetDialogShownHook([&](QDialog* d) {
    title = d->windowTitle().toStdString();
    display = Child<QLineEdit>(d, "DisplayName")->text().toStdString();
    // Closing the window, unlike the Cancel click above, goes through the close event and still
    // ends in reject. MB1 existed before, so its files have to survive.
    d->close();
  });
  t.OpenRow(1);
  EXPECT_EQ(title, "QOR Mailback Setup  (MB1)");
  EXPECT_EQ(display, "Price List");
  EXPECT_TRUE(fs::Exists(t.gw.File("GATES/MAILBACK/OUT/MB1/MENU")));
}

}  // namespace
}  // namespace qor::admin::setup
