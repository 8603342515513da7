// The forms' shared pieces under the offscreen platform: fields that keep one
// line, pages loaded once, the buttons' results, the real prompts, and the
// page screenshots.
#include "admin/setup/common/setup_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/forms/select_user_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "admin/console/testing/admin_gateway.h"
#include "admin/console/testing/admin_test_window.h"
#include "admin/setup/common/page_flags.h"
#include "admin/setup/common/prompt_dialogs.h"
#include "platform/fs/fs.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/screenshot.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin::setup {
namespace {

// Initialised with the program's statics, before any test body builds a widget.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("setup_common_forms");

TEST(SetupCommonGui, FieldsKeepOneLineAndUpperCase) {
  QLineEdit plain, upper;
  SingleLineField(&plain);
  UpperCaseField(&upper);
  QApplication::clipboard()->setText("first line\nsecond line");
  // Pasting and setText reach the field by different routes, so both are tried: the paste is cut
  // at a line feed, the setText below at a carriage return.
  plain.paste();
  EXPECT_EQ(plain.text().toStdString(), "first line");
  plain.setText(QString("a\rb"));
  EXPECT_EQ(plain.text().toStdString(), "a");
  upper.setText(QString::fromUtf8("c:\\daten \xC3\xA4\xC2\xB5"));   // ä becomes Ä; µ has no capital in 1252
  EXPECT_EQ(upper.text(), QString::fromUtf8("C:\\DATEN \xC3\x84\xC2\xB5"));
}

// Covers the form pieces in one dialog: loads holds the pages whose loader ran, and allowOk
// decides whether the OK callback lets the dialog close.
TEST(SetupCommonGui, PagesLoadOnceAndButtonsGiveOneOrTwo) {
  testing::AdminGateway gw(false);
  AdminState state;
  QDialog dialog;
  auto* tabs = new QTabWidget;
  for (const char* name : {"General", "Second", "Third"}) tabs->addTab(new QLabel(name), name);
  PageFlags flags(3);
  std::vector<int> loads;
  LoadPagesOnFirstShowing(tabs, flags, [&](int page) { loads.push_back(page); });
  bool allowOk = false;
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  QDialogButtonBox* buttons = AddSetupButtons(&dialog, state.gateway, 230, [&] { return allowOk; });
  layout->addWidget(buttons);
  // Page 0 was current before the signal was connected, so it is marked as shown by hand. Without
  // this, going back to it below would load it and loads would hold 0 as well.
  ASSERT_TRUE(flags.FirstShowing(0));
  tabs->setCurrentIndex(1);
  tabs->setCurrentIndex(0);
  tabs->setCurrentIndex(1);
  // The visits were 1, 0, 1, yet just the first visit to page 1 ran the loader.
  EXPECT_EQ(loads, (std::vector<int>{1}));
  EXPECT_TRUE(flags.Shown(1));
  EXPECT_FALSE(flags.Shown(2));

  const std::string folder = testing::ArtifactsDir();
  // Taking the screenshots walks through the tabs, which shows page 2 for the first time and loads
  // it. Page 1 is not loaded again, and the tab that was current before comes back.
  EXPECT_TRUE(platform::qt::SaveTabScreenshots(&dialog, tabs, folder, "setup-common", {"a", "b", "c"}));
  EXPECT_EQ(loads, (std::vector<int>{1, 2}));
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(platform::fs::Exists(folder + "/setup-common-c.png"));

  // The hook acts as the user once the modal dialog is up. The first click finds allowOk false and
  // must leave the dialog open; the second closes it with 1.
  SetDialogShownHook([&](QDialog* d) {
    d->findChild<QPushButton*>("OKBtn")->click();   // refused: stays open
    EXPECT_TRUE(d->isVisible());
    allowOk = true;
    d->findChild<QPushButton*>("OKBtn")->click();
  });
  EXPECT_EQ(RunSetupDialog(&dialog), 1);
  // A reject makes the modal run return something other than 1, which RunSetupDialog turns into 2.
  SetDialogShownHook([](QDialog* d) { d->reject(); });   // Esc
  EXPECT_EQ(RunSetupDialog(&dialog), 2);
  // The hook outlasts the test body unless it is cleared, and a later dialog would then be
  // answered by it.
  SetDialogShownHook(nullptr);
}

TEST(SetupCommonGui, QtPromptsShowTheConsolesDialogs) {
  testing::AdminGateway gw(false);
  AdminState state;
  QtSetupPrompts prompts(state.gateway, nullptr);
  SetDialogShownHook([](QDialog* d) {
    // The cast holds because InputText is the only prompt run while this hook is set, and its
    // window is an InputDialogWindow.
    auto* input = static_cast<InputDialogWindow*>(d);
    EXPECT_EQ(d->windowTitle().toStdString(), "Add");
    input->Edit()->setText("NAMES.NSF");
    platform::qt::SaveScreenshot(d, testing::ArtifactsDir() + "/setup-common-input.png");
    d->accept();
  });
  std::string text;
  EXPECT_TRUE(prompts.InputText("Add", "Add Address Book Name:", text, 0, 0));
  EXPECT_EQ(text, "NAMES.NSF");
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  // The text is set to a known value first, to show that a cancelled prompt does not write to it.
  text = "kept";
  EXPECT_FALSE(prompts.InputText("Add", "Add Address Book Name:", text, 0, 0));
  EXPECT_EQ(text, "kept");
  SetDialogShownHook(nullptr);
}

// Drives the real user picker twice, once choosing the first row and once cancelling, and checks
// what reaches the caller's number and text.
TEST(SetupCommonGui, QtPromptsAskUserThroughSelectAUser) {
  testing::StartedForms st;
  QtSetupPrompts prompts(st.s.gateway, nullptr);
  std::string shown;
  SetDialogShownHook([&shown](QDialog* d) {
    auto* picker = static_cast<SelectUserWindow*>(d);
    EXPECT_EQ(d->windowTitle().toStdString(), "Select a User");
    // Stops the hook early if the list is empty, because item(0) would then be null.
    ASSERT_GT(picker->UserList()->count(), 0);
    picker->UserList()->setCurrentRow(0);
    // Copied inside the hook, since the picker is a local of AskUser and is gone once that
    // returns.
    shown = platform::qt::ToAnsi(picker->UserList()->item(0)->text());
    picker->OkButton()->click();
  });
  std::int32_t user = 0;
  std::string text;
  EXPECT_EQ(prompts.AskUser(1, user, text), 1);
  EXPECT_GT(user, 0);
  EXPECT_FALSE(text.empty());
  // The row may show more than the returned text, so only its beginning is compared.
  EXPECT_EQ(shown.substr(0, text.size()), text);   // the row chosen, in the settings' code page

  // No choice: 2, and what the caller held stays.
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  // Both outputs start from values the picker did not supply, so a write on cancel would be
  // noticed.
  user = 7;
  text = "kept";
  EXPECT_EQ(prompts.AskUser(1, user, text), 2);
  EXPECT_EQ(user, 7);
  EXPECT_EQ(text, "kept");
  SetDialogShownHook(nullptr);
}

}  // namespace
}  // namespace qor::admin::setup
