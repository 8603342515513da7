// The forward-address, post-office and encryption-identity dialogs under the
// offscreen platform on a copy of the gateway fixture, answered while shown;
// each leaves its screenshot in build/tests/artifacts.
#include "admin/console/address_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "admin/forms/small_dialogs.h"
#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/qt/testing/qt_test_app.h"
#include "admin/console/testing/admin_test_window.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

// Initialised at namespace scope, so the application is registered before main starts the tests.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_address_dialogs");

using Started = testing::StartedForms;

// OK needs exactly one of address and name: it is off with none, off with both, and on again once
// the name is cleared.
TEST(AddressDialogs, ForwardAddressBuildsTheInternetFormOnlyAfterOk) {
  Started st;
  // The expected address is derived from the fixture's own setting, so the test does not depend on
  // one gate name.
  std::string gate = core::IniReadValue(st.s.gateway, "SMTP", "GateName", core::kDefaultIniFile);
  ForwardAddressWindow w(st.s.gateway);
  // The hook has to be in place before AskForwardAddress, which does not return until the dialog
  // has been answered.
  SetDialogShownHook([](QDialog* d) {
    auto* f = static_cast<ForwardAddressWindow*>(d);
    EXPECT_FALSE(f->OkButton()->isEnabled());
    f->InternetEdit()->setText("ann@example.org");
    f->NameEdit()->setText("Ann");
    EXPECT_FALSE(f->OkButton()->isEnabled());   // both filled
    f->NameEdit()->clear();
    EXPECT_TRUE(f->OkButton()->isEnabled());
    f->Conversion()->setCurrentIndex(1);
    testing::SaveShot(d, "forward-address.png");
    f->OkButton()->click();
  });
  std::string address = "old";
  w.AskForwardAddress(0, address);
  EXPECT_EQ(w.windowTitle().toStdString(), "Forward Address");
  // The gate name ends at the first "{" and loses its trailing blanks, so "GATE {x}" counts as
  // "GATE"; an empty one falls back to INTERNET.
  std::string expectedGate = gate.substr(0, gate.find('{'));
  while (!expectedGate.empty() && expectedGate.back() == ' ') expectedGate.pop_back();
  EXPECT_EQ(address, "SE@" + (expectedGate.empty() ? std::string("INTERNET") : expectedGate) +
                         " {ann@example.org}");

  // Cancel gives the empty address, whatever an earlier showing gave.
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  // The same window is shown a second time with kind 1, which proves that the caption and the
  // result are set afresh for each showing.
  w.AskForwardAddress(1, address);
  EXPECT_EQ(address, "");
  EXPECT_EQ(w.windowTitle().toStdString(), "Add QOR ListServer Subscriber");
}

// Type 1 has a single name field, while type 5 adds the network name and joins the two with "-".
// The group count is taken before and after, so the test holds for any number of groups in the
// fixture.
TEST(AddressDialogs, PostOfficeEditsTheLineAndMakesItsGroup) {
  Started st;
  core::UserRecordFile& groups = st.s.gateway.Users.GroupFile;
  groups.Assign();
  groups.Reset();
  std::int32_t before = groups.Size();
  // Closed before the dialog runs, because OK adds a record to this same file.
  groups.Close();
  {
    PostOfficeWindow w(st.s.gateway);
    SetDialogShownHook([](QDialog* d) {
      auto* p = static_cast<PostOfficeWindow*>(d);
      EXPECT_FALSE(p->NetworkEdit()->isVisible());
      // Each domain but the last keeps the blank that followed it in the braces; the line built on
      // OK still has single blanks.
      EXPECT_EQ(p->Domains()->toPlainText().toStdString(), "a.example \nb.example \nc.example");
      EXPECT_TRUE(p->CreateGroup()->isChecked());
      testing::SaveShot(d, "post-office.png");
      // The group is made for the new name, and the domains in the braces stay as they were.
      p->NameEdit()->setText("Harbour PO");
      p->OkButton()->click();
    });
    std::string line = "DOCKS {a.example b.example c.example}";
    EXPECT_EQ(w.AskPostOffice("Edit cc:Mail Post office", line, 1), 1);
    EXPECT_EQ(line, "Harbour PO {a.example b.example c.example}");
  }
  groups.Assign();
  groups.Reset();
  EXPECT_EQ(groups.Size(), before + 1);
  groups.Close();
  {
    PostOfficeWindow w(st.s.gateway);
    SetDialogShownHook([](QDialog* d) {
      auto* p = static_cast<PostOfficeWindow*>(d);
      EXPECT_TRUE(p->NetworkEdit()->isVisible());
      EXPECT_FALSE(p->OkButton()->isEnabled());   // no network name yet
      p->NetworkEdit()->setText("NET");
      EXPECT_TRUE(p->OkButton()->isEnabled());
      testing::SaveShot(d, "post-office-msmail.png");
      d->reject();
    });
    // "PO7" has no "-", so the network field starts empty and OK stays off until it is filled.
    std::string line = "PO7";
    EXPECT_EQ(w.AskPostOffice("Edit MS Mail Post office", line, 5), 2);
    // Cancel returns 2, yet the line still comes back rebuilt from the fields, so callers must go
    // by the return value.
    EXPECT_EQ(line, "NET-PO7");
  }
}

TEST(AddressDialogs, EncryptionIdentityMasksThePassPhraseAndRefusesBars) {
  Started st;
  // Set before the window is built, since its constructor copies the identity into the edits.
  st.s.encryptIdentity = {"CORP-7", "open sesame"};
  EncryptionWindow w(st.s);
  EXPECT_EQ(w.IdEdit()->text().toStdString(), "CORP-7");
  EXPECT_EQ(w.PassEdit()->echoMode(), QLineEdit::Password);
  // The expected message box is announced beforehand, because it comes up inside the first OK
  // click while the dialog is still running.
  st.boxes->Expect("The pass phrase may not contain", ui::kIdOk, "Encryption");
  SetDialogShownHook([](QDialog* d) {
    auto* e = static_cast<EncryptionWindow*>(d);
    testing::SaveShot(d, "encryption-identity.png");
    e->PassEdit()->setText("a||b");
    e->OkButton()->click();
    EXPECT_TRUE(d->isVisible());   // refused: stays open with the entries
    EXPECT_EQ(e->PassEdit()->text().toStdString(), "a||b");
    e->PassEdit()->setText("new phrase");
    e->OkButton()->click();
  });
  EXPECT_EQ(w.Execute(), 1);
  EXPECT_EQ(st.s.encryptIdentity.passPhrase, "new phrase");
  core::UserRecordFile& users = st.s.gateway.Users.UserFile;
  core::UserRecord r;
  users.Assign();
  users.Reset();
  // The identity lives in record 0 of the user file, the one read first after Reset.
  ASSERT_EQ(users.Read(r), 0);
  users.Close();
  // The pass phrase is stored first and the corporate ID behind the bars, the reverse of their
  // order in the dialog.
  EXPECT_EQ(r.EncryptionIdentity(), "new phrase||CORP-7");
}

}  // namespace
}  // namespace qor::admin
