// The message-conversion and virus-scan forms as the administrator uses them.
// The binary's application is made by the mailback test file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "admin/console/testing/admin_test_window.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/services/conversion_dialog.h"
#include "admin/setup/services/services_form.h"
#include "admin/setup/services/virus_scan_dialog.h"
#include "core/settings_text.h"

namespace qor::admin::setup {
namespace {

namespace ui = platform::ui;


// The button is found by its object name. click() runs the OK handler before it returns, so a
// caller can check the outcome on the next line.
void ClickOk(QDialog* d) { d->findChild<QPushButton*>("OKBtn")->click(); }

struct Forms : testing::RunningWindow {
  // Both forms have to be in the window's table before Open asks for one by its item kind.
  Forms() { InstallConversionAndVirusScanForms(window->Forms()); }
  // Through the properties of its item kind, as the administrator opens it.
  void Open(int kind) { window->OpenProperties(kind); }
};

// Answers the one-line input boxes in turn; returns false for other windows.
struct Typed {
  // Used up from the front, one text for each input box, so a test can check at the end that none
  // is left over.
  std::vector<std::string> texts;
  bool Answer(QDialog* d) {
    // The shown hook gets input boxes as well as the form under test; the cast tells them apart.
    auto* in = dynamic_cast<InputDialogWindow*>(d);
    if (!in) return false;
    EXPECT_FALSE(texts.empty()) << "an input box nobody expected";
    in->Edit()->setText(texts.empty() ? QString() : QString::fromStdString(texts.front()));
    if (!texts.empty()) texts.erase(texts.begin());
    d->accept();
    return true;
  }
};

TEST(SetupConversionGui, ADomainAddedWithItsConversionIsWrittenAfterTheAliases) {
  Forms f;
  f.gw.Write("GATES/DOMAINS.CNV", "@old.com=new.com\r\ncnv@tokyo.jp=JP7\r\n");
  Typed typed{{" Example .COM", "a=b"}};
  int result = 0;
  // The hook runs while f.Open is still busy with the dialog, and again for the input box behind
  // each click on Add. Answer deals with those boxes, so the cast below meets the form itself.
  SetDialogShownHook([&](QDialog* d) {
    if (typed.Answer(d)) return;
    auto* c = static_cast<ConversionDialog*>(d);
    EXPECT_EQ(d->windowTitle(), "Message Conversion");
    EXPECT_EQ(c->Domains()->count(), 1);
    EXPECT_FALSE(c->Conversion()->isEnabled()) << "nothing selected yet";
    EXPECT_FALSE(c->DeleteButton()->isEnabled());
    c->Domains()->setCurrentRow(0);
    EXPECT_EQ(c->Conversion()->currentText(), "JP7") << "a code the list does not offer is shown as it is";
    c->AddButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(c->Domains()->count(), 2);
    EXPECT_EQ(c->Domains()->item(1)->text(), "example.com");
    EXPECT_EQ(c->Conversion()->currentText(), "MIME");
    c->Conversion()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a pick by the user, so the test
    // sends the signal itself.
    emit c->Conversion()->activated(1);   // as a pick from the list
    // Announced before the click, because the box is answered while the click is still running.
    // The text typed this time is "a=b".
    f.boxes->Expect("may not contain \"=\"", ui::kIdOk, "Message Conversion");
    c->AddButton()->click();
    EXPECT_EQ(c->Domains()->count(), 2);
    testing::SaveShot(d, "conversion-general.png");
    ClickOk(d);
    // Read inside the hook, as the dialog is a local variable of the installed form function and
    // is gone once f.Open returns.
    result = d->result();
  });
  f.Open(3);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(typed.texts.empty());
  EXPECT_EQ(f.gw.Read("GATES/DOMAINS.CNV"), "@old.com=new.com\r\ncnv@tokyo.jp=JP7\r\ncnv@example.com=SE\r\n");
}

TEST(SetupConversionGui, DeleteAsksAndCancelLeavesTheFile) {
  Forms f;
  const std::string before = "cnv@a.com=MIME\r\ncnv@b.com=RTF\r\n";
  f.gw.Write("GATES/DOMAINS.CNV", before);
  SetDialogShownHook([&](QDialog* d) {
    auto* c = static_cast<ConversionDialog*>(d);
    c->Domains()->setCurrentRow(0);
    f.boxes->Expect("Delete Internet Domain?", ui::kIdYes, "Delete");
    c->DeleteButton()->click();
    EXPECT_EQ(c->Domains()->count(), 1);
    EXPECT_FALSE(c->EditButton()->isEnabled());
    // The row has gone from the dialog's table alone; without a Save both lines must still be in
    // the file.
    d->reject();
  });
  f.Open(3);
  EXPECT_EQ(f.gw.Read("GATES/DOMAINS.CNV"), before);
}

TEST(SetupVirusScanGui, TheWindowsScannerKeepsTheValueOfAPastedLine) {
  Forms f;
  f.gw.Write("VIRUS.BAT", "SCAN.EXE %1\r\nDEL GATES\\FILES\\*.FLG\r\n");
  SetDialogShownHook([&](QDialog* d) {
    auto* v = static_cast<VirusScanDialog*>(d);
    EXPECT_EQ(d->windowTitle(), "Virus Scan Setup");
    EXPECT_EQ(v->Platform()->currentText(), "DOS Based Virus Scanner");
    EXPECT_EQ(v->CommandLine()->text(), "SCAN.EXE %1");
    EXPECT_TRUE(v->Warning()->toPlainText().startsWith("####"));
    testing::SaveShot(d, "virusscan-general.png");
    // Index 2 is VirusPlatform::kWindows, so OK has to drop VIRUS.BAT and write the VirusCmd key
    // instead.
    v->Platform()->setCurrentIndex(2);
    v->CommandLine()->setText("VirusCmd=WSCAN.EXE %1");
    // Two lines without a final line end; in the file each of them, the last included, ends in CR
    // LF.
    v->Warning()->setPlainText("Removed.\nAsk the sender.");
    ClickOk(d);
  });
  f.Open(111);
  EXPECT_EQ(core::IniReadValue(f.s.gateway, "XQTStartup", "VirusCmd", core::kDefaultIniFile), "WSCAN.EXE %1");
  EXPECT_FALSE(platform::fs::Exists(f.gw.File("VIRUS.BAT")));
  EXPECT_EQ(f.gw.Read("VIRUS.TXT"), "Removed.\r\nAsk the sender.\r\n");
}

TEST(SetupVirusScanGui, DeactivatedWithACommandStaysOpen) {
  Forms f;
  f.gw.Write("VIRUS.BAT", "SCAN.EXE\r\n");
  SetDialogShownHook([&](QDialog* d) {
    auto* v = static_cast<VirusScanDialog*>(d);
    v->Platform()->setCurrentIndex(0);
    f.boxes->Expect("The command line needs to be empty!", ui::kIdOk, "Virus Scanning");
    ClickOk(d);
    // The refused OK leaves the same dialog open, so the command can be cleared and the second
    // click goes through.
    EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
    v->CommandLine()->clear();
    ClickOk(d);
  });
  f.Open(111);
  EXPECT_FALSE(platform::fs::Exists(f.gw.File("VIRUS.BAT")));
}

}  // namespace
}  // namespace qor::admin::setup
