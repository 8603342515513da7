// The paging setup under the offscreen platform, opened by item kind 71 from a
// running main window on the gateway fixture (which has no paging yet), with
// the provider template of tests/fixtures/setup/paging.
#include "admin/setup/modem/paging_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "admin/console/testing/admin_test_window.h"
#include "admin/setup/modem/paging_form.h"
#include "core/testing/temp_dir.h"
#include "platform/fs/fs.h"
#include "platform/qt/testing/qt_test_app.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {
namespace {

// Drives the paging setup through its widgets and then checks what reached the gateway's files. A
// test registers a handler for each dialog it expects, keyed by object name, and opens the setup;
// the shown-dialog hook passes each dialog to its handler, which clicks, types and closes it.
// Handlers run nested while Open() is still on the stack, so the lines after Open() see the
// finished result. The window, the gateway files, the expected message boxes and the handler map
// are shared through one PagingWindow per test. A handler and an expected box must be in place
// before the click that needs them.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("setup_paging_window");

namespace fs = platform::fs;
namespace ui = platform::ui;

// Searches the whole widget tree below d, so controls on tab pages that are not showing are found
// too. ASSERT_NE cannot be used in a function that returns a value, so a missing widget is
// reported by its name and null is returned.
template <class T>
T* Child(QWidget* d, const char* name) {
  T* w = d->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// One hook for every dialog the paging setup opens, by class name; each
// handler may open the next dialog itself.
struct PagingWindow : testing::RunningWindow {
  // Handlers may add entries for further dialogs while they run, because inserting into a std::map
  // leaves existing entries where they are. A handler must not reassign its own entry, as that
  // would destroy the function being executed.
  std::map<QString, std::function<void(QDialog*)>> on;
  // Counted before the handler is looked up, so unexpected dialogs are included. Reading a name
  // that was not shown gives 0 through operator[].
  std::map<QString, int> seen;
  // Puts the forms and the provider template in place before anything can open. The hook captures
  // this, so the object must stay at its address for as long as dialogs can be shown.
  PagingWindow() {
    InstallPagingForms(window->Forms());
    std::string sms;
    EXPECT_EQ(fs::ReadFile(core::testing::SourcePath("tests/fixtures/setup/paging/SMS.INI"), &sms), 0);
    gw.Write("SMS.INI", sms);
    SetDialogShownHook([this](QDialog* d) {
      ++seen[d->objectName()];
      auto it = on.find(d->objectName());
      // A dialog without a handler is a test failure, and it is rejected at once so that its modal
      // loop ends instead of waiting for input.
      if (it == on.end()) {
        ADD_FAILURE() << "unexpected dialog " << d->objectName().toStdString();
        d->reject();
        return;
      }
      it->second(d);
    });
  }
  // Returns after the dialogs it opened have been closed by their handlers.
  void Open() { window->OpenProperties(71); }
};

// A provider dragged from one list and dropped on the other.
void DropOn(QListWidget* target, QListWidget* source) {
  QMimeData data;
  // The payload is the name of the list, not of the provider: what moves is the current row of the
  // source list, so callers select a row first.
  data.setData(kProviderDragFormat, source->objectName().toUtf8());
  // Item views receive drag and drop events on their viewport, so both events go there and the
  // position is in viewport coordinates.
  const QPoint at = target->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target->viewport(), &enter);
  // A list refuses a drag that started from itself.
  EXPECT_EQ(enter.isAccepted(), target != source);
  // The drop is sent even when the enter event was refused, so the drop handling has to ignore a
  // list's own drag by itself.
  QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target->viewport(), &drop);
}

QStringList Items(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// A row past the end gives a null item and thus an empty list, so a comparison fails cleanly
// instead of crashing.
QStringList Row(QTreeWidget* list, int row) {
  QStringList out;
  QTreeWidgetItem* item = list->topLevelItem(row);
  for (int c = 0; item && c < list->columnCount(); ++c) out << item->text(c);
  return out;
}

// Follows a first setup in the order the user meets it: country, providers, gate name, provider
// settings, area code, OK. The text saved before opening is needed at the end to show that the new
// sections were only appended.
TEST(SetupPagingWindow, FirstSetupThroughTheCountryDialogToOk) {
  PagingWindow f;
  const std::string before = f.gw.Read("QOR3.INI");
  // The country list first: the fixture has no paging section.
  f.on["TCountryCode"] = [&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Country Codes");
    auto* list = Child<QTreeWidget>(d, "CountryList");
    EXPECT_EQ(list->headerItem()->text(0), "Country Code");
    EXPECT_EQ(list->headerItem()->text(1), "International Prefix");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(Row(list, 0), (QStringList{"1 (USA)", "011"}));
    // An entry may lack both the country name and the prefix; it is still listed, with empty
    // brackets and an empty second column.
    EXPECT_EQ(Row(list, 3), (QStringList{"49()", ""}));
    EXPECT_FALSE(Child<QPushButton>(d, "OKBtn")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(d, "EditBtn")->isEnabled());
    f.on["TCountryCodeEdit"] = [&](QDialog* e) {
      EXPECT_EQ(e->windowTitle(), "Add Country");
      EXPECT_FALSE(Child<QPushButton>(e, "OKBtn")->isEnabled());
      Child<QLineEdit>(e, "CountryEdit")->setText("Norway");
      // A country name without a code is not enough to enable OK.
      EXPECT_FALSE(Child<QPushButton>(e, "OKBtn")->isEnabled());
      Child<QLineEdit>(e, "CodeEdit")->setText("47");
      Child<QLineEdit>(e, "PrefixEdit")->setText("00");
      testing::SaveShot(e, "countryedit-general.png");
      // A comma in the code is refused and the editor stays open.
      Child<QLineEdit>(e, "CodeEdit")->setText("4,7");
      // The stored form is "Country=47 (Norway),00", where the comma divides the country from its
      // prefix, so a comma inside the code would move that division. The answer is queued first
      // because the box opens during the click.
      f.boxes->Expect("cannot be used in a country or its code", ui::kIdOk);
      Child<QPushButton>(e, "OKBtn")->click();
      EXPECT_TRUE(e->isVisible());
      Child<QLineEdit>(e, "CodeEdit")->setText("47");
      Child<QPushButton>(e, "OKBtn")->click();
    };
    // The click returns after the editor has opened, run its handler and closed, so the new row
    // can be counted on the next line.
    Child<QPushButton>(d, "AddBtn")->click();
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->currentItem()->text(0), "47 (Norway)");
    // 47 sorts between 46 and 49, so Sweden keeps row 2. Choosing it instead of the new row shows
    // that adding a country and selecting one are separate: Norway must still reach SMS.INI.
    list->setCurrentItem(list->topLevelItem(2));   // 46 (Sweden)
    EXPECT_TRUE(Child<QPushButton>(d, "OKBtn")->isEnabled());
    testing::SaveShot(d, "countrycodes-general.png");
    Child<QPushButton>(d, "OKBtn")->click();
  };
  f.on["TPagingSetup"] = [&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Paging");
    auto* tabs = d->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Child<QLabel>(d, "CountryCodeValue")->text(), "46 (Sweden)");
    EXPECT_EQ(Child<QLabel>(d, "InternationalPrefixValue")->text(), "00");
    EXPECT_TRUE(Child<QCheckBox>(d, "ReceiptBox")->isChecked());   // the template's Receipt=ON
    auto* supported = Child<QListWidget>(d, "SupportedList");
    auto* installed = Child<QListWidget>(d, "InstalledList");
    EXPECT_EQ(Items(supported), (QStringList{"DE Without Ext", "SE Comviq", "SE Telia", "UK Vodafone", "US SkyTel"}));
    EXPECT_EQ(installed->count(), 0);
    EXPECT_FALSE(Child<QPushButton>(d, "InstallBtn")->isEnabled());

    // ">>" and drag and drop install; a drop on its own list or with nothing
    // selected does nothing.
    supported->setCurrentRow(2);
    EXPECT_TRUE(Child<QPushButton>(d, "InstallBtn")->isEnabled());
    // Row 2 is SE Telia. Installing takes it out of the supported list and leaves nothing
    // selected, which disables the button again.
    QTest::mouseClick(Child<QPushButton>(d, "InstallBtn"), Qt::LeftButton);
    EXPECT_FALSE(Child<QPushButton>(d, "InstallBtn")->isEnabled());
    supported->setCurrentRow(1);   // SE Comviq
    DropOn(installed, supported);
    // DE Without Ext is selected here, so only the refusal of a list's own drag keeps the next
    // drop from moving it.
    supported->setCurrentRow(0);
    DropOn(supported, supported);
    // The list is sorted by name although Telia was installed first; the saved file keeps the
    // order of installation.
    EXPECT_EQ(Items(installed), (QStringList{"SE Comviq", "SE Telia"}));
    supported->setCurrentRow(-1);
    DropOn(installed, supported);
    EXPECT_EQ(installed->count(), 2);
    supported->setCurrentRow(1);   // UK Vodafone
    DropOn(installed, supported);
    // UK Vodafone sorts after SE Comviq and SE Telia, so it is row 2 of the installed list.
    installed->setCurrentRow(2);
    DropOn(supported, installed);   // and back
    EXPECT_EQ(Items(supported), (QStringList{"DE Without Ext", "UK Vodafone", "US SkyTel"}));

    // Gate names.
    f.on["TInputDlg2"] = [](QDialog* in) {
      EXPECT_EQ(in->windowTitle(), "Paging Gatename");
      in->findChild<QLineEdit*>()->setText("PAGER");
      QPushButton* ok = nullptr;
      // The OK button of this input dialog is found by its caption, mnemonic included.
      for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->text() == "&OK") ok = b;
      ASSERT_NE(ok, nullptr);
      ok->click();
    };
    Child<QPushButton>(d, "GateAddBtn")->click();
    EXPECT_EQ(Items(Child<QListWidget>(d, "GateNameList")), (QStringList{"PAGER"}));
    Child<QLineEdit>(d, "OutsidePrefixEdit")->setText("0");
    testing::SaveShot(d, "paging-general.png");

    // Provider page: nothing was selected before the first install.
    tabs->setCurrentIndex(1);
    auto* provider = Child<QComboBox>(d, "ProviderCombo");
    EXPECT_EQ(provider->count(), 2);
    // Having installed providers does not select one, so the page shows a placeholder and disabled
    // fields until the user chooses.
    EXPECT_EQ(provider->currentIndex(), -1);
    EXPECT_EQ(Child<QLabel>(d, "ProtocolValue")->text(), "---");
    EXPECT_FALSE(Child<QLineEdit>(d, "TelEdit")->isEnabled());
    provider->setCurrentIndex(1);   // SE Telia
    EXPECT_EQ(Child<QLabel>(d, "ProtocolValue")->text(), "UCP");
    EXPECT_EQ(Child<QLineEdit>(d, "TelEdit")->text(), "0705181234");
    // The list shows "COM 2" with a space, while the file holds "COM2".
    EXPECT_EQ(Child<QComboBox>(d, "PortCombo")->currentText(), "COM 2");
    EXPECT_EQ(Child<QComboBox>(d, "BaudCombo")->currentText(), "9600");
    EXPECT_TRUE(Child<QRadioButton>(d, "ParityNone")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(d, "Bits8")->isChecked());
    EXPECT_EQ(Child<QComboBox>(d, "MaxMsgCombo")->currentText(), "Unlimited");
    EXPECT_TRUE(Child<QLineEdit>(d, "LoginEdit")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(d, "PasswordEdit")->echoMode(), QLineEdit::Password);
    Child<QLineEdit>(d, "LoginEdit")->setText("gw1");
    Child<QLineEdit>(d, "PasswordEdit")->setText("s3cret");
    Child<QComboBox>(d, "MaxMsgCombo")->setCurrentText("25");
    // click() emits the clicked signal as a user's click does; setChecked() would change the box
    // without it.
    Child<QCheckBox>(d, "DefaultBox")->click();
    testing::SaveShot(d, "paging-provider.png");
    // Changing the provider must first keep Telia's edits: its login, password and limit of 25 are
    // expected in the saved section below.
    provider->setCurrentIndex(0);   // SE Comviq: no login lines
    EXPECT_FALSE(Child<QLineEdit>(d, "LoginEdit")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(d, "DefaultBox")->isChecked());
    Child<QLineEdit>(d, "ScriptEdit")->setText("comviq.scr");
    // The script name is turned into upper case as soon as it is set, and is saved that way as
    // Init=COMVIQ.SCR.
    EXPECT_EQ(Child<QLineEdit>(d, "ScriptEdit")->text(), "COMVIQ.SCR");

    // Area codes: one added through its dialog, shown with the provider.
    tabs->setCurrentIndex(2);
    auto* codes = Child<QTreeWidget>(d, "AreaCodeList");
    // Telia was already made the default, yet the list is empty: the default's line, which has no
    // area code, is not shown here.
    EXPECT_EQ(codes->topLevelItemCount(), 0);
    EXPECT_EQ(codes->header()->sectionSize(0), 150);
    f.on["TAreaCodeSetup"] = [&](QDialog* a) {
      EXPECT_EQ(a->windowTitle(), "Area Code Setup");
      auto* list = Child<QComboBox>(a, "ProviderCombo");
      EXPECT_EQ(list->count(), 2);
      EXPECT_FALSE(Child<QPushButton>(a, "OKBtn")->isEnabled());
      list->setCurrentIndex(1);
      Child<QLineEdit>(a, "AreaCodeEdit")->setText("46");
      Child<QLineEdit>(a, "PrefixEdit")->setText("0");
      EXPECT_TRUE(Child<QPushButton>(a, "OKBtn")->isEnabled());
      testing::SaveShot(a, "areacode-general.png");
      Child<QPushButton>(a, "OKBtn")->click();
    };
    Child<QPushButton>(d, "AreaAddBtn")->click();
    ASSERT_EQ(codes->topLevelItemCount(), 1);
    // The columns are provider, area code, cut and prefix. In the file this row becomes "46=NRT
    // {Pref:0}": the provider is stored by its Ext value, and the empty cut is left out.
    EXPECT_EQ(Row(codes, 0), (QStringList{"SE Telia", "46", "", "0"}));
    EXPECT_FALSE(codes->topLevelItem(0)->icon(0).isNull());
    testing::SaveShot(d, "paging-area-codes.png");
    tabs->setCurrentIndex(0);
    Child<QPushButton>(d, "OKBtn")->click();
  };
  f.Open();
  EXPECT_EQ(f.seen["TPagingSetup"], 1);
  const std::string dir = f.gw.Path() + "\\GATES\\PAGING";
  const std::string ini = f.gw.Read("QOR3.INI");
  // Everything that stood in the file must still be there unchanged. This has to stop the test on
  // failure, because substr() below throws if the file became shorter than before.
  ASSERT_EQ(ini.substr(0, before.size()), before);
  // Each choice can be traced here: "=NRT" is the default provider under an empty area code,
  // "46=NRT {Pref:0}" the added code, and Prefix=0 the outside line. Telia has MaxMsg=25, while
  // Comviq, left as it was, has no MaxMsg line.
  EXPECT_EQ(ini.substr(before.size()),
            "\r\n[Paging]\r\nDir=" + dir + "\r\nReceipt=ON\r\nPrefix=0\r\nCountry=46 (Sweden),00\r\n=NRT\r\n"
            "46=NRT {Pref:0}\r\nGateName=PAGER\r\n\r\n"
            "[SMS:SE Telia]\r\nProt=UCP\r\nExt=NRT\r\nTel=0705181234\r\nPort=COM2\r\nBaud=9600\r\nParity=N\r\nBits=8\r\n"
            "Init=TELIA.SCR\r\nID=gw1\r\nPW=s3cret\r\nMaxMsg=25\r\n\r\n"
            "[SMS:SE Comviq]\r\nProt=UCP\r\nExt=NRC\r\nTel=0708000150\r\nPort=COM1\r\nBaud=2400\r\nParity=E\r\nBits=7\r\n"
            "Init=COMVIQ.SCR\r\n\r\n");
  // The Norway entry went into the template's list, sorted.
  EXPECT_NE(f.gw.Read("SMS.INI").find("Country=46 (Sweden),00\r\nCountry=47 (Norway),00\r\nCountry=49(),\r\n"),
            std::string::npos);
  // The passwords keep the main file to its owner; the module got its file.
  unsigned mode = 0;
  ASSERT_EQ(fs::GetPermissions(f.gw.File("QOR3.INI"), &mode), 0);
  // The mask keeps the nine permission bits; 0600 is read and write for the owner alone.
  EXPECT_EQ(mode & 0777, 0600u);
  EXPECT_TRUE(fs::IsDirectory(f.gw.File("GATES/PAGING/OUT")));
  const std::string module = f.gw.Read("GATES/PAGING/QORPAGE.INI");
  // The module's file spells the section [PAGING], unlike [Paging] in the main file.
  EXPECT_NE(module.find("[PAGING]\r\nDir="), std::string::npos) << module;
  EXPECT_NE(module.find("[SMS:SE Telia]\r\n"), std::string::npos) << module;
  EXPECT_TRUE(fs::FindFiles(f.gw.Path(), "*.$$$").empty());
}

// Escape rejects the country dialog. Without a country the setup must end there, with no paging
// dialog and no change to the file.
TEST(SetupPagingWindow, CancelledCountryOpensNothing) {
  PagingWindow f;
  const std::string before = f.gw.Read("QOR3.INI");
  f.on["TCountryCode"] = [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); };
  f.Open();
  EXPECT_EQ(f.seen["TPagingSetup"], 0);
  EXPECT_EQ(f.gw.Read("QOR3.INI"), before);
  EXPECT_TRUE(fs::FindFiles(f.gw.Path(), "*.$$$").empty());
}

// The country is already set, so the paging dialog opens directly; a country dialog would fail as
// unexpected. The setup is opened twice on the same window, and the handler is replaced between
// the two, when it is no longer running.
TEST(SetupPagingWindow, EditsThenCancelLeaveTheFileAndAChangeMeanwhileRefusesOk) {
  PagingWindow f;
  std::string ini = f.gw.Read("QOR3.INI") +
                    "\r\n[Paging]\r\nCountry=46 (Sweden),00\r\n46=NRT\r\n461=NRT\r\n\r\n"
                    "[SMS:SE Telia]\r\nProt=UCP\r\nExt=NRT\r\nTel=0705181234\r\n";
  f.gw.Write("QOR3.INI", ini);
  f.on["TPagingSetup"] = [&](QDialog* d) {
    auto* tabs = d->findChild<QTabWidget*>();
    auto* supported = Child<QListWidget>(d, "SupportedList");
    auto* installed = Child<QListWidget>(d, "InstalledList");
    // Row 0 is DE Without Ext. Once installed it sorts before SE Telia, so row 1 below is Telia,
    // the provider that gets removed.
    supported->setCurrentRow(0);
    DropOn(installed, supported);
    installed->setCurrentRow(1);
    Child<QPushButton>(d, "RemoveBtn")->click();
    tabs->setCurrentIndex(2);
    auto* codes = Child<QTreeWidget>(d, "AreaCodeList");
    EXPECT_EQ(codes->topLevelItemCount(), 0);   // Telia went: its lines stay, unlisted
    tabs->setCurrentIndex(1);
    Child<QComboBox>(d, "ProviderCombo")->setCurrentIndex(0);
    Child<QLineEdit>(d, "TelEdit")->setText("12345");
    Child<QPushButton>(d, "CancelBtn")->click();
  };
  f.Open();
  EXPECT_EQ(f.gw.Read("QOR3.INI"), ini);

  f.on["TPagingSetup"] = [&](QDialog* d) {
    auto* tabs = d->findChild<QTabWidget*>();
    tabs->setCurrentIndex(2);
    auto* codes = Child<QTreeWidget>(d, "AreaCodeList");
    // Both area codes are listed again, since cancelling dropped the removal of Telia made in the
    // first opening.
    ASSERT_EQ(codes->topLevelItemCount(), 2);
    codes->setCurrentItem(codes->topLevelItem(0));
    f.on["TAreaCodeSetup"] = [&](QDialog* a) {
      EXPECT_EQ(Child<QComboBox>(a, "ProviderCombo")->currentText(), "SE Telia");
      EXPECT_EQ(Child<QLineEdit>(a, "AreaCodeEdit")->text(), "46");
      Child<QLineEdit>(a, "AreaCodeEdit")->setText("47");
      // Braces enclose the options in a stored line, as in "{Pref:0}", so they are refused inside
      // a value.
      Child<QLineEdit>(a, "CutEdit")->setText("{4");
      f.boxes->Expect("cannot be used in Cut or Prefix", ui::kIdOk);
      Child<QPushButton>(a, "OKBtn")->click();
      EXPECT_TRUE(a->isVisible());
      Child<QLineEdit>(a, "CutEdit")->setText("4");
      Child<QPushButton>(a, "OKBtn")->click();
    };
    // A double click on the row is "&Edit...".
    const QPoint row = codes->visualItemRect(codes->topLevelItem(0)).center();
    // The position comes from visualItemRect(), which uses viewport coordinates, so the mouse
    // events must go to the viewport and not to the tree itself.
    QTest::mouseClick(codes->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseDClick(codes->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    EXPECT_EQ(f.seen["TAreaCodeSetup"], 1);
    // Codes are sorted as text, not as numbers: "461" comes before "47" because 6 is less than 7
    // in the second place. The edited row has therefore moved from index 0 to 1.
    EXPECT_EQ(Row(codes, 0), (QStringList{"SE Telia", "461", "", ""}));
    EXPECT_EQ(Row(codes, 1), (QStringList{"SE Telia", "47", "4", ""}));
    // Another administrator saves meanwhile: OK is refused, nothing is lost.
    f.gw.Write("QOR3.INI", ini + "\r\n[Other]\r\nKey=theirs\r\n");
    f.boxes->Expect("was changed by another program", ui::kIdOk, "Paging");
    Child<QPushButton>(d, "OKBtn")->click();
    EXPECT_TRUE(d->isVisible());
    Child<QPushButton>(d, "CancelBtn")->click();
  };
  f.Open();
  // The other administrator's text is exactly what remains; the edit of 46 to 47 was not written.
  EXPECT_EQ(f.gw.Read("QOR3.INI"), ini + "\r\n[Other]\r\nKey=theirs\r\n");
  EXPECT_TRUE(fs::FindFiles(f.gw.Path(), "*.$$$").empty());
}

// Help opens each dialog's own context (the country editor has none), and
// the pages carry their captions, groups and labels.
TEST(SetupPagingWindow, HelpContextsAndTheTextsOfThePages) {
  PagingWindow f;
  f.gw.Write("QOR3.HLP", "help");
  f.gw.Write("QOR3.INI", f.gw.Read("QOR3.INI") + "\r\n[Paging]\r\nCountry=46 (Sweden),00\r\n\r\n"
                                                   "[SMS:SE Telia]\r\nProt=UCP\r\nExt=NRT\r\n");
  const std::string before = f.gw.Read("QOR3.INI");
  f.on["TCountryCode"] = [&](QDialog* d) {
    f.on["TCountryCodeEdit"] = [&](QDialog* e) {
      // findChild is called directly because Child() would count the expected null as a failure.
      EXPECT_EQ(e->findChild<QPushButton*>("HelpBtn"), nullptr);
      Child<QPushButton>(e, "CancelBtn")->click();
    };
    Child<QPushButton>(d, "AddBtn")->click();
    Child<QPushButton>(d, "HelpBtn")->click();
    Child<QPushButton>(d, "CancelBtn")->click();
  };
  f.on["TAreaCodeSetup"] = [&](QDialog* a) {
    Child<QPushButton>(a, "HelpBtn")->click();
    Child<QPushButton>(a, "CancelBtn")->click();
  };
  f.on["TPagingSetup"] = [&](QDialog* d) {
    std::vector<std::string> groups, labels;
    for (QGroupBox* g : d->findChildren<QGroupBox*>()) groups.push_back(g->title().toStdString());
    for (QLabel* l : d->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
    // findChildren() returns widgets in tree order, so the titles are sorted to keep the check
    // independent of the layout. The comparison is exact: one more or one fewer group fails it.
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::string>{"Available Providers:", "Login:", "Modem:", "Paging Gatename:",
                                                "QOR Location:"}));
    // The labels that show values are collected too, so each caption is searched for rather than
    // the whole list compared.
    for (const char* label : {"Supported Providers:", "Installed Providers:", "Country Code:", "International Prefix:",
                              "Prefix for Outside Line:", "Report to Sender:", "Select Provider:", "Default Provider:",
                              "Protocol:", "Telephone Number:", "Max Msgs in a Session:", "Com Port:", "Baud Rate:",
                              "Script File:", "Login ID:", "Password:"})
      EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    EXPECT_EQ(Child<QPushButton>(d, "CountryBtn")->text(), "C&hange Country Code...");
    QStringList ports, rates;
    for (int i = 0; i < Child<QComboBox>(d, "PortCombo")->count(); ++i)
      ports << Child<QComboBox>(d, "PortCombo")->itemText(i);
    for (int i = 0; i < Child<QComboBox>(d, "BaudCombo")->count(); ++i)
      rates << Child<QComboBox>(d, "BaudCombo")->itemText(i);
    EXPECT_EQ(ports, (QStringList{"COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6"}));
    EXPECT_EQ(rates, (QStringList{"1200", "2400", "9600", "19200", "38400", "57600", "115200"}));
    Child<QPushButton>(d, "HelpBtn")->click();
    // Here the country dialog is opened by its button, not at the start. The order of these clicks
    // fixes the order of the help requests checked below.
    Child<QPushButton>(d, "CountryBtn")->click();
    Child<QPushButton>(d, "AreaAddBtn")->click();
    Child<QPushButton>(d, "CancelBtn")->click();
  };
  f.Open();
  EXPECT_EQ(f.seen["TCountryCodeEdit"], 1);
  std::vector<int> contexts;
  for (const auto& request : f.boxes->HelpRequests()) contexts.push_back(request.second);
  // 290 comes from the paging dialog, 292 from the country list and 294 from the area code dialog.
  // The country editor was opened before 292 was requested and added nothing.
  EXPECT_EQ(contexts, (std::vector<int>{290, 292, 294}));
  EXPECT_EQ(f.gw.Read("QOR3.INI"), before);
}

}  // namespace
}  // namespace qor::admin::setup
