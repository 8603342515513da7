// The LAN module dialogs under the offscreen platform, opened from the
// console's table of setup forms on a copy of the gateway fixture, with the
// prompts scripted: fields set, OK or Esc, the settings file checked, and
// every page saved as build/tests/artifacts/<dialog>-<page>.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <cctype>

#include "admin/forms/setup_forms.h"
#include "admin/forms/small_dialogs.h"
#include "admin/console/testing/admin_test_window.h"
#include "admin/setup/lan/ccmail_dialog.h"
#include "admin/setup/lan/exchange_dialog.h"
#include "admin/setup/lan/lan_dialog.h"
#include "admin/setup/lan/msmail_dialog.h"
#include "admin/setup/lan/notes_dialog.h"
#include "admin/setup/lan/lan_form.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "platform/qt/screenshot.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin::setup {
namespace {

namespace ui = platform::ui;
using Prompt = ScriptedSetupPrompts::Prompt;

// Set up during static initialisation, as the TEST cases themselves are, so the call comes before
// a test body builds its first widget.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("setup_lan_forms");

// The main window on the fixture gateway as steer32 starts it, with the LAN
// forms in its table and their prompts scripted. Each dialog opens through
// the properties dispatcher by its kind.
struct Console : admin::testing::RunningWindow {
  // A complaint from the scripted prompts becomes a non-fatal failure, so the dialog still runs to
  // its end and the later checks are still made.
  ScriptedSetupPrompts prompts{[](const std::string& m) { ADD_FAILURE() << m; }};
  // The base class is constructed first, so window and its table of forms already exist here.
  Console() { InstallLanForms(window->Forms(), FixedPrompts(prompts)); }
  // Opens the dialog of a kind; while it is shown, act gets it. 1 after OK.
  int Open(int kind, std::function<void(LanSetupDialog*)> act) {
    // QDialog ends with 1 for accepted and 0 for rejected; whatever is not 1 is reported as 2,
    // which is also the value left when no dialog finishes.
    int result = 2;
    SetDialogShownHook([act, &result](QDialog* d) {
      SetDialogShownHook(nullptr);   // the prompts the form opens are scripted
      // Connected before act runs, because act itself ends the dialog by clicking OK or Cancel; a
      // later connection would miss the signal and leave the result at 2.
      QObject::connect(d, &QDialog::finished, d, [&result](int r) { result = r == 1 ? 1 : 2; });
      // The cast is unchecked, so Open may be given only kinds whose form derives from
      // LanSetupDialog, which are 21 to 26 here.
      act(static_cast<LanSetupDialog*>(d));
    });
    // Returns after the modal dialog has closed. The hook and the slot write to the local result
    // by reference, which holds only because of that.
    window->OpenProperties(kind);
    return result;
  }
  // One section of the settings file, the gateway directory as @GW@.
  std::string Section(const std::string& name) const {
    std::string text = gw.Read("QOR3.INI");
    std::size_t at = text.find("[" + name + "]");
    // A missing section gives an empty string, so a comparison with an expected section fails
    // instead of reading from a wrong place.
    if (at == std::string::npos) return {};
    std::size_t end = text.find("\r\n[", at + 1);
    // The + 2 keeps the line end in front of the next header. In "[A]\r\nX=1\r\n\r\n[B]" the match
    // is at 10, so 12 characters are taken, up to and including the blank line; that is why the
    // expected texts end in a double line end. The last section runs to the end of the file.
    std::string section = text.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
    // A directory field through NormaliseKey holds the gateway directory
    // upper-cased.
    std::string upper = gw.Path();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Each pass searches from the start until nothing is found. It ends because the placeholder
    // does not itself contain the directory.
    for (const std::string& dir : {gw.Path(), upper})
      for (std::size_t p; (p = section.find(dir)) != std::string::npos;) section.replace(p, dir.size(), "@GW@");
    return section;
  }
};

// Takes one name for each tab, in tab order. Saving brings the pages to the front, and so has them
// loaded: a test that saves its pages gets the address page's keys in its section after OK. The
// tab in front may differ afterwards, so tests select the one they need again.
void SavePages(LanSetupDialog* d, const std::string& prefix, const std::vector<std::string>& names) {
  EXPECT_TRUE(platform::qt::SaveTabScreenshots(d, d->Tabs(), admin::testing::ArtifactsDir(), prefix, names));
}

// Finds a control by its object name at any depth, also on pages that are not in front. It uses
// EXPECT because ASSERT returns without a value and cannot stand in a function that returns one; a
// wrong name or type is reported here, under the name looked for.
template <typename T>
T* Child(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST(SetupLanGui, EachKindOpensItsDialogWithItsPagesListTextsAndHelp) {
  struct Case {
    int kind;
    const char* caption;
    std::vector<std::string> pages;
    // A literal ampersand is written "&&" in a Qt group title, and title() gives the text back as
    // it was set, so the expected caption has both characters.
    const char* group;   // the caption over the post-office list
    const char* listLabel;
    int help;
  } cases[] = {
      {21, "QOR cc:Mail Setup", {"General", "Internet Addresses"}, "cc:Mail Post Offices:", "Post Offices:", 230},
      {22, "QOR MHS Setup", {"General", "Internet Addresses"}, "MHS Hosts:", "Hosts:", 240},
      {23, "QOR Lotus Notes Setup", {"General", "Domain/Organization", "Internet Addresses"},
       "Lotus Notes Domains && Address Books:", "Domain/Organization:", 280},
      {24, "Novell GroupWise Setup", {"General", "Internet Addresses"}, "GroupWise Domains.Post Offices:",
       "Domains.Post Offices:", 260},
      {25, "QOR MS Exchange Setup", {"General", "Internet Addresses", "Advanced"}, "MS Exchange Sites:", "Sites:",
       270},
      {26, "QOR MS Mail Setup", {"General", "Access Channels", "Internet Addresses"}, "MS Mail Post Offices:",
       "Post Offices:", 250},
  };
  // A new console for each kind keeps the recorded help requests apart, so that exactly one can be
  // expected below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Console console;
    console.gw.Write("QOR3.HLP", "help");
    int result = console.Open(c.kind, [&c](LanSetupDialog* d) {
      EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
      std::vector<std::string> pages;
      for (int i = 0; i < d->Tabs()->count(); ++i) pages.push_back(d->Tabs()->tabText(i).toStdString());
      EXPECT_EQ(pages, c.pages);
      EXPECT_EQ(d->Tabs()->currentIndex(), 0);
      std::vector<std::string> groups, labels;
      // The texts are collected from the whole dialog and looked up among all of them, so the
      // check does not depend on the layout or on the order of the children.
      for (QGroupBox* g : d->findChildren<QGroupBox*>()) groups.push_back(g->title().toStdString());
      for (QLabel* l : d->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
      EXPECT_NE(std::find(groups.begin(), groups.end(), c.group), groups.end());
      EXPECT_NE(std::find(labels.begin(), labels.end(), c.listLabel), labels.end());
      EXPECT_NE(std::find(labels.begin(), labels.end(), "Internet Domains:"), labels.end());
      Child<QPushButton>(d, "HelpBtn")->click();
      // Help leaves the dialog open, so Cancel is still needed to end the modal loop; it also
      // gives the result 2 checked below.
      Child<QPushButton>(d, "CancelBtn")->click();
    });
    EXPECT_EQ(result, 2);
    auto helps = console.boxes->HelpRequests();
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(helps.size(), 1u);
    EXPECT_EQ(helps[0].second, c.help);
  }
}

TEST(SetupCcMailGui, FieldsPostOfficesAndRulesReachTheSection) {
  Console c;
  // The braces hold the domains of the post office: this entry must show as two rows in the domain
  // list and reach the file with its braces.
  c.prompts.PostOffice("NEW {new.example.com other.example.com}");
  // OK asks before keeping directories that are not there.
  c.boxes->Expect("CCMAIL\\DATA2 does not exist. Keep it?", ui::kIdYes, "QOR cc:Mail Setup");
  c.boxes->Expect("CCMAIL\\PRG does not exist. Keep it?", ui::kIdYes, "QOR cc:Mail Setup");
  int result = c.Open(21, [](LanSetupDialog* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "QOR cc:Mail Setup");
    EXPECT_EQ(d->Tabs()->tabText(0).toStdString(), "General");
    EXPECT_EQ(d->Tabs()->tabText(1).toStdString(), "Internet Addresses");
    QListWidget* list = d->PostOfficeListWidget();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), "HQ");
    EXPECT_FALSE(list->item(0)->icon().isNull());
    // The field upper-cases the text as it is set but leaves the trailing backslash. The backslash
    // is gone once OK handles the value: neither the question expected above nor the ccDir key
    // below has it.
    Child<QLineEdit>(d, "ccDirEdit")->setText("ccmail\\data2\\");
    EXPECT_EQ(Child<QLineEdit>(d, "ccDirEdit")->text().toStdString(), "CCMAIL\\DATA2\\");
    EXPECT_EQ(Child<QLineEdit>(d, "PWEdit")->echoMode(), QLineEdit::Password);
    d->AddButton()->click();
    EXPECT_EQ(list->count(), 3);
    // Add appends the entry after HQ and SALES and selects it. The selection then moves with the
    // entry, so one click on Up takes it from row 2 to row 1, and GateName is written in the order
    // HQ, NEW, SALES.
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(d->DomainListWidget()->count(), 2);
    d->UpButton()->click();
    EXPECT_EQ(list->currentRow(), 1);
    SavePages(d, "ccmail", {"general", "internet-addresses"});
    d->Tabs()->setCurrentIndex(1);
    d->Prim(1)->setCurrentIndex(2);   // First Name Last Name
    // Shortens the first name to one letter. With the dash chosen next, "Ann Smith" gives
    // "A-Smith", and the same choices are stored as the rule F(1)-LastName.
    d->Prim(2)->setCurrentIndex(1);
    d->Prim(4)->setCurrentIndex(1);   // dash
    d->ExampleEdit()->setText("Ann Smith");
    EXPECT_EQ(d->PrimExample()->text().toStdString(), "A-Smith@company.com");
    Child<QPushButton>(d, "OKBtn")->click();
  });
  EXPECT_EQ(result, 1);
  // The whole section is compared, so the order of the keys counts as well as their values.
  // FirstName=1 and LastName=2 give the place of each word in a name typed as "Ann Smith".
  EXPECT_EQ(c.Section("ccMail"),
            "[ccMail]\r\nDir=CCMAIL\r\nccDir=CCMAIL\\DATA2\r\nPrg=CCMAIL\\PRG\r\nQOR=QORPO\r\nPW=ccsecret\r\n"
            "PrimaryInternetName=F(1)-LastName\r\nInt=2\r\nFirstName=1\r\nLastName=2\r\nDirSync=ON\r\n"
            "GateName=HQ\r\nGateName=NEW {new.example.com other.example.com}\r\nGateName=SALES\r\n"
            "SecondaryInternetName=\r\nAE=OFF\r\n\r\n");
  // After OK the console made the module's own file from the new section,
  // for its owner to read only.
  const std::string module = c.gw.Read("CCMAIL/QORCC.INI");
  EXPECT_NE(module.find("[CCMAIL]\r\n"), std::string::npos) << module;
  EXPECT_NE(module.find("GateName=HQ\r\nGateName=NEW {new.example.com other.example.com}\r\nGateName=SALES\r\n"),
            std::string::npos)
      << module;
  // The mask drops the set-id and sticky bits, which perms::all (0777) does not include, so
  // exactly 0400 has to remain.
  EXPECT_EQ(std::filesystem::status(c.gw.Path() + "/CCMAIL/QORCC.INI").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read);
}

TEST(SetupCcMailGui, ADoubleClickOnAPostOfficeEditsIt) {
  // Rows by the mouse: the row not yet selected as well as the selected one.
  for (int row : {1, 0}) {
    SCOPED_TRACE(row);
    Console c;
    c.prompts.PostOffice("EDITED");
    int result = c.Open(21, [row](LanSetupDialog* d) {
      QListWidget* list = d->PostOfficeListWidget();
      ASSERT_EQ(list->currentRow(), 0);
      QWidget* viewport = list->viewport();
      // visualItemRect gives viewport coordinates, so the mouse events must go to the viewport and
      // not to the list widget around it.
      const QPoint at = list->visualItemRect(list->item(row)).center();
      // The single click moves the selection to the row first, as a user's hand would, so the
      // double click then meets a selected row.
      QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
      QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
      // The scripted prompt answers at once, so the edit has already been made when mouseDClick
      // returns.
      EXPECT_EQ(list->item(row)->text().toStdString(), "EDITED");
      Child<QPushButton>(d, "CancelBtn")->click();
    });
    EXPECT_EQ(result, 2);
    // Exactly one prompt: the click before the double click must not open the editor as well.
    // ASSERT guards the index below.
    ASSERT_EQ(c.prompts.Calls().size(), 1u);
    EXPECT_EQ(c.prompts.Calls()[0].title, "Edit cc:Mail Post office");
  }
}

TEST(SetupCcMailGui, EscapeIsCancelAndWritesNothing) {
  Console c;
  // Taken after the console has started, because its start-up scan can write rules into this file
  // itself.
  const std::string before = c.gw.Read("QOR3.INI");
  // The added entry and the changed field below give Cancel something to discard; without them an
  // unchanged file would prove little.
  c.prompts.PostOffice("GONE");
  int result = c.Open(21, [](LanSetupDialog* d) {
    d->AddButton()->click();
    Child<QLineEdit>(d, "QOREdit")->setText("changed");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key directly to the dialog before it returns, whichever control has
    // the focus.
    QApplication::sendEvent(d, &esc);
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(c.gw.Read("QOR3.INI"), before);
}

TEST(SetupMhsGui, HostsWithoutArrowsAndTheDirectoryChooser) {
  Console c;
  // The answers are used in the order scripted: the host for Add, then the directory for the
  // chooser. That makes the chooser the prompt at index 1 below.
  c.prompts.PostOffice("HOST1 {h1.example.com}").Directory("/srv/mhs/api/");
  c.boxes->Expect("Delete MHS Host?", ui::kIdYes, "Delete");
  c.boxes->Expect("/SRV/MHS/API does not exist. Keep it?", ui::kIdYes, "QOR MHS Setup");
  int result = c.Open(22, [](LanSetupDialog* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "QOR MHS Setup");
    EXPECT_FALSE(d->UpButton()->isVisible());
    EXPECT_EQ(d->PostOfficeListWidget()->count(), 0);
    // With an empty list nothing is selected, so both commands start disabled; adding a host
    // selects it and enables them.
    EXPECT_FALSE(d->DeleteButton()->isEnabled());
    EXPECT_FALSE(d->EditButton()->isEnabled());
    d->AddButton()->click();
    EXPECT_EQ(d->PostOfficeListWidget()->currentRow(), 0);
    EXPECT_TRUE(d->DeleteButton()->isEnabled());
    SavePages(d, "mhs", {"general", "internet-addresses"});
    d->Tabs()->setCurrentIndex(0);
    d->DeleteButton()->click();
    EXPECT_EQ(d->PostOfficeListWidget()->count(), 0);
    // Deleting the last host must also clear the domains that were shown for it.
    EXPECT_EQ(d->DomainListWidget()->count(), 0);
    EXPECT_FALSE(d->DeleteButton()->isEnabled());
    Child<QPushButton>(d, "DirChooser")->click();
    // The chosen "/srv/mhs/api/" passes through the same upper-casing field as typed text. The
    // final slash stays in the field, and is missing from the question at OK and from the stored
    // Dir.
    EXPECT_EQ(Child<QLineEdit>(d, "DirEdit")->text().toStdString(), "/SRV/MHS/API/");
    Child<QPushButton>(d, "OKBtn")->click();
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(c.prompts.Calls().at(1).title, "Select MHS API Directory");
  // The start-up's scan gave the section its primary rule; the address page
  // was shown for its screenshot, so OK wrote it.
  EXPECT_EQ(c.Section("MHS"),
            "[MHS]\r\nPrimaryInternetName=QOR\r\nDirSync=ON\r\nDir=/SRV/MHS/API\r\nSecondaryInternetName=\r\nAE=OFF\r\n\r\n");
}


TEST(SetupNotesGui, WorkStationModeAndTheDomainPage) {
  Console c;
  // The box belongs to work-station mode, where OK tries to copy the library. The server-mode test
  // below expects no such box.
  c.boxes->Expect("NOTESGLU.DLL could not be copied", ui::kIdOk, "Warning");
  c.prompts.Input("names.nsf");
  int result = c.Open(23, [](LanSetupDialog* d) {
    auto* n = static_cast<NotesDialog*>(d);
    EXPECT_EQ(d->windowTitle().toStdString(), "QOR Lotus Notes Setup");
    EXPECT_TRUE(n->WorkStationButton()->isChecked());
    EXPECT_TRUE(n->MailBoxEdit()->isEnabled());
    SavePages(d, "notes", {"general", "domain-organization", "internet-addresses"});
    EXPECT_EQ(d->PostOfficeListWidget()->count(), 1);
    d->Tabs()->setCurrentIndex(1);
    // This choice makes the organization level available. The level of 4 set next is stored as
    // Organization=ON and OrgLevel=4, two keys that the server-mode test, which leaves the choice
    // alone, does not get.
    n->ImportFromBox()->setCurrentIndex(2);
    EXPECT_TRUE(n->OrgLevelBox()->isEnabled());
    n->OrgLevelBox()->setValue(4);
    Child<QPushButton>(d, "AddBookBtn")->click();
    EXPECT_EQ(n->BooksList()->count(), 1);
    Child<QPushButton>(d, "OKBtn")->click();
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(c.Section("Notes"),
            "[Notes]\r\nDir=NOTES\r\nPrg=NOTES\\PRG\r\nQOR=server!!mail.box\r\nMailBox=server!!mailbox.nsf\r\n"
            "Int=5\r\nPrimaryInternetName=QOR\r\nDirSync=ON\r\nPW=\r\nOrganization=ON\r\nOrgLevel=4\r\n"
            "SyncNames=\r\nNames=names.nsf\r\nGateName=EXAMPLE\r\nSecondaryInternetName=\r\nAE=OFF\r\n\r\n");
}

TEST(SetupNotesGui, ServerDisablesTheMailboxFieldsAndTheBookCommandsFollowTheSelection) {
  Console c;
  c.prompts.Input("one.nsf").Input("two.nsf");
  c.boxes->Expect("Delete Address Book from QOR Setup?", ui::kIdYes, "Delete");
  int result = c.Open(23, [](LanSetupDialog* d) {
    auto* n = static_cast<NotesDialog*>(d);
    // The chooser button counts as a mailbox control too, so it must follow the mode together with
    // the two fields.
    QWidget* mailboxControls[] = {n->MailBoxEdit(), n->MailBoxNewEdit(), Child<QPushButton>(d, "MailBoxNewChooser")};
    // Going there, back and there again checks both directions, and leaves server mode set, which
    // the section expected at the end relies on.
    for (bool server : {true, false, true}) {
      (server ? n->ServerButton() : n->WorkStationButton())->click();
      for (QWidget* w : mailboxControls) EXPECT_EQ(w->isEnabled(), !server) << server;
    }
    d->Tabs()->setCurrentIndex(1);
    auto* edit = Child<QPushButton>(d, "EditBookBtn");
    auto* del = Child<QPushButton>(d, "DeleteBookBtn");
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    Child<QPushButton>(d, "AddBookBtn")->click();
    Child<QPushButton>(d, "AddBookBtn")->click();
    // Both added books were appended and the last one is current, so row 0 has to be selected
    // before the first book can be deleted.
    EXPECT_EQ(n->BooksList()->currentRow(), 1);
    EXPECT_TRUE(edit->isEnabled());
    n->BooksList()->setCurrentRow(0);
    del->click();
    EXPECT_EQ(n->BooksList()->count(), 1);
    // One book is left but none is selected after the deletion, so both commands are off again
    // until a row is chosen.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    Child<QPushButton>(d, "OKBtn")->click();
  });
  EXPECT_EQ(result, 1);
  // Server mode: no library copied (no box), both mailbox keys gone.
  EXPECT_EQ(c.Section("Notes"),
            "[Notes]\r\nDir=NOTES\r\nPrg=NOTES\\PRG\r\nQOR=server!!mail.box\r\nInt=5\r\n"
            "PrimaryInternetName=QOR\r\nDirSync=ON\r\nPW=\r\nSyncNames=\r\nNames=two.nsf\r\nGateName=EXAMPLE\r\n\r\n");
}

TEST(SetupMsMailGui, DeleteRemovesTheSelectedChannelAtOnce) {
  Console c;
  c.boxes->Expect("M:\\MAILDATA does not exist. Keep it?", ui::kIdYes, "QOR MS Mail Setup");
  c.prompts.Input("NET-ONE").Input("NET-TWO");
  int result = c.Open(26, [](LanSetupDialog* d) {
    auto* m = static_cast<MsMailDialog*>(d);
    d->Tabs()->setCurrentIndex(1);
    auto* del = Child<QPushButton>(d, "DeleteChannelBtn");
    // The channel commands work only while this box is checked, so it comes before the clicks on
    // Add.
    m->QorAddressingBox()->setChecked(true);
    Child<QPushButton>(d, "AddChannelBtn")->click();
    Child<QPushButton>(d, "AddChannelBtn")->click();
    m->ChannelList()->setCurrentRow(0);
    EXPECT_TRUE(del->isEnabled());
    del->click();   // no question: a box would fail the test
    ASSERT_EQ(m->ChannelList()->count(), 1);
    EXPECT_EQ(m->ChannelList()->item(0)->text().toStdString(), "NET-TWO");
    // As with the address books, the remaining channel is not selected after a deletion, which
    // disables Delete.
    EXPECT_FALSE(del->isEnabled());
    m->QorAddressingBox()->setChecked(false);
    EXPECT_FALSE(m->ChannelList()->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(d, "AddChannelBtn")->isEnabled());
    // Unchecking the box disables the list but does not empty it: checked again, NET-TWO is still
    // there and is written by OK.
    m->QorAddressingBox()->setChecked(true);
    Child<QPushButton>(d, "OKBtn")->click();
  });
  EXPECT_EQ(result, 1);
  // The line ends on both sides make this match a complete line, so a longer channel name or
  // another key ending in "Channel" would not pass.
  EXPECT_NE(c.Section("MSMail").find("\r\nChannel=NET-TWO\r\n"), std::string::npos) << c.Section("MSMail");
  EXPECT_EQ(c.Section("MSMail").find("NET-ONE"), std::string::npos);
}

TEST(SetupMsMailGui, AccessChannelsAndTheNameOrder) {
  Console c;
  c.boxes->Expect("M:\\MAILDATA does not exist. Keep it?", ui::kIdYes, "QOR MS Mail Setup");
  c.prompts.Input("net-po2");
  int result = c.Open(26, [](LanSetupDialog* d) {
    auto* m = static_cast<MsMailDialog*>(d);
    EXPECT_EQ(d->windowTitle().toStdString(), "QOR MS Mail Setup");
    EXPECT_EQ(m->AdminEdit()->text().toStdString(), "ADMIN");
    d->Tabs()->setCurrentIndex(1);
    EXPECT_FALSE(Child<QPushButton>(d, "AddChannelBtn")->isEnabled());
    m->QorAddressingBox()->setChecked(true);
    Child<QPushButton>(d, "AddChannelBtn")->click();
    EXPECT_EQ(m->ChannelList()->count(), 1);
    d->Tabs()->setCurrentIndex(2);
    // The order tells which word of the example is which. In "Smith Ann" the first word is now the
    // last name, so the rule First Name Last Name with a period gives "Ann.Smith". In the file
    // this becomes FirstName=2 and LastName=1.
    m->LastFirstButton()->setChecked(true);
    d->ExampleEdit()->setText("Smith Ann");
    d->Prim(1)->setCurrentIndex(2);   // First Name Last Name
    d->Prim(4)->setCurrentIndex(0);   // period (the scan's rule QOR had none)
    EXPECT_EQ(d->PrimExample()->text().toStdString(), "Ann.Smith@company.com");
    EXPECT_EQ(d->ExampleEdit()->toolTip().toStdString(), "Enter a name in same format as in MS Mail");
    SavePages(d, "msmail", {"general", "access-channels", "internet-addresses"});
    // The password keeps its case and its space, unlike the directory fields, which are
    // upper-cased.
    m->PasswordEdit()->setText("Mixed Case");
    Child<QPushButton>(d, "OKBtn")->click();
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(c.Section("MSMail"),
            "[MSMail]\r\nInt=1\r\nPrimaryInternetName=FirstName.LastName\r\nDirSync=ON\r\n"
            "Dir=@GW@\\GATES\\MSMAIL\r\nMailData=M:\\MAILDATA\r\nAdmin=ADMIN\r\nPW=Mixed Case\r\nFirstName=2\r\n"
            "LastName=1\r\nChannel=net-po2\r\nSecondaryInternetName=\r\nAE=OFF\r\n\r\n");
}

TEST(SetupMsMailGui, UnderTheAdminSwitchAddShowsTheChannelFormAndUsesNothing) {
  Console c;
  // Set before the dialog opens, because the switch is handed to the module's logic when the form
  // is opened and not read again from here.
  c.s.commandLine.adminSwitchOn = true;
  const std::string before = c.Section("MSMail");
  std::vector<std::string> names;
  int result = c.Open(26, [&names](LanSetupDialog* d) {
    auto* m = static_cast<MsMailDialog*>(d);
    d->Tabs()->setCurrentIndex(1);
    m->QorAddressingBox()->setChecked(true);
    // Open's hook has already removed itself, so a second one can be set here for the form that
    // Add opens on top of this dialog. It may hold names by reference because that form closes
    // before the click on Add returns.
    SetDialogShownHook([&names](QDialog* form) {
      SetDialogShownHook(nullptr);
      EXPECT_EQ(form->windowTitle().toStdString(), "Add QOR Channel");
      QListWidget* list = static_cast<FfapiDialog*>(form)->CheckList();
      for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
      auto edits = form->findChildren<QLineEdit*>();
      ASSERT_EQ(edits.size(), 2);
      edits[0]->setText("net");
      EXPECT_EQ(edits[0]->text().toStdString(), "NET");
      // The name typed into the form is limited to 10 characters and upper-cased, whereas a
      // channel from the plain prompt, such as "net-po2" in the test above, keeps its case.
      EXPECT_EQ(edits[0]->maxLength(), 10);
      platform::qt::SaveScreenshot(form, admin::testing::ArtifactsDir() + "/msmail-add-qor-channel.png");
      Child<QPushButton>(form, "OKBtn")->click();
    });
    Child<QPushButton>(d, "AddChannelBtn")->click();
    EXPECT_EQ(m->ChannelList()->count(), 0);   // the form's answer is not used
    Child<QPushButton>(d, "CancelBtn")->click();
  });
  EXPECT_EQ(result, 2);
  // The other sections' post offices, cut before their domains.
  EXPECT_NE(std::find(names.begin(), names.end(), "HQ"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "EXAMPLE"), names.end());
  // An entry such as "NAME {a.example.com}" must be listed as "NAME", so no brace may be left in a
  // name.
  for (const std::string& n : names) EXPECT_EQ(n.find('{'), std::string::npos) << n;
  EXPECT_EQ(c.Section("MSMail"), before);
}

TEST(SetupExchangeGui, ExchangeSmtpDisablesTheSecondaryAddress) {
  Console c;
  int result = c.Open(25, [](LanSetupDialog* d) {
    auto* e = static_cast<ExchangeDialog*>(d);
    EXPECT_EQ(d->windowTitle().toStdString(), "QOR MS Exchange Setup");
    e->OrganizationEdit()->setText("Acme");
    // The two fields are joined into one key: Acme and HQ are stored as SiteName=/o=Acme/ou=HQ.
    e->SiteEdit()->setText("HQ");
    // Shown as the native path; the stored value below keeps its own form.
    EXPECT_EQ(e->DirEdit()->text().toStdString().find('\\'), std::string::npos) << e->DirEdit()->text().toStdString();
    d->Tabs()->setCurrentIndex(1);
    // Moves the secondary rule off None first, so that the jump to index 4 below is seen to come
    // from the primary choice.
    d->Sec(1)->setCurrentIndex(0);
    d->Prim(1)->setCurrentIndex(4);   // MS Exchange SMTP
    EXPECT_EQ(d->Sec(1)->currentIndex(), 4);   // None
    EXPECT_FALSE(d->Sec(1)->isEnabled());
    EXPECT_FALSE(d->AeCheckBox()->isEnabled());
    EXPECT_FALSE(d->ExampleEdit()->isEnabled());
    EXPECT_EQ(d->PrimExample()->text().toStdString(), "-");
    d->Tabs()->setCurrentIndex(2);
    // Typed without a prefix and stored as /cn=Recipients.
    e->ContainerEdit()->setText("Recipients");
    SavePages(d, "exchange", {"general", "internet-addresses", "advanced"});
    Child<QPushButton>(d, "OKBtn")->click();
  });
  EXPECT_EQ(result, 1);
  // The SMTP choice is stored as the word EXCHANGE in place of a name rule. No
  // SecondaryInternetName key is expected although the address page was opened, while AE is still
  // written as OFF.
  EXPECT_EQ(c.Section("Exchange"),
            "[Exchange]\r\nPrimaryInternetName=EXCHANGE\r\nInt=2\r\nDirSync=ON\r\nSiteName=/o=Acme/ou=HQ\r\n"
            "Dir=@GW@\\GATES\\EXCHANGE\r\nFirstName=1\r\nLastName=2\r\nAE=OFF\r\nAddrType=QOR\r\n"
            "Container=/cn=Recipients\r\n\r\n");
  // The upper-cased directory still names the gateway's own folders.
  EXPECT_TRUE(platform::fs::IsDirectory(c.gw.Path() + "/GATES/EXCHANGE/IN"));
  EXPECT_TRUE(platform::fs::IsDirectory(c.gw.Path() + "/GATES/EXCHANGE/OUT"));
}

TEST(SetupGroupWiseGui, HintsAndTheExtraAddressBox) {
  Console c;
  int result = c.Open(24, [](LanSetupDialog* d) {
    auto* g = static_cast<GroupWiseDialog*>(d);
    EXPECT_EQ(d->windowTitle().toStdString(), "Novell GroupWise Setup");
    EXPECT_TRUE(g->VisibilityBox(0)->isChecked());
    // The extra address depends on the post offices being unique, so its box stays disabled until
    // the Unique box is checked.
    EXPECT_FALSE(g->ExtraBox()->isEnabled());
    EXPECT_EQ(g->UniqueBox()->toolTip().toStdString(),
              "If the GroupWise post offices are unique in the whole\nGroupWise system, this checkbox should be checked.");
    g->UniqueBox()->setChecked(true);
    EXPECT_TRUE(g->ExtraBox()->isEnabled());
    // Box 0 is already checked and box 1 is left alone, so the stored list joins the first and
    // third names: Visibility=System,Post-Office.
    g->VisibilityBox(2)->setChecked(true);
    SavePages(d, "groupwise", {"general", "internet-addresses"});
    Child<QPushButton>(d, "OKBtn")->click();
  });
  EXPECT_EQ(result, 1);
  // With the Unique box checked the section holds DomainInAddress=OFF. The extra box was enabled
  // but not checked, hence ExtraQORAddress=OFF.
  EXPECT_EQ(c.Section("GroupWise"),
            "[GroupWise]\r\nPrimaryInternetName=QOR\r\nDirSync=ON\r\nDir=@GW@\\GATES\\NGW\r\nDomain=\r\n"
            "APIName=\r\nAPIDir=\r\nVisibility=System,Post-Office\r\nDomainInAddress=OFF\r\nExtraQORAddress=OFF\r\n"
            "SecondaryInternetName=\r\nAE=OFF\r\n\r\n");
}

}  // namespace
}  // namespace qor::admin::setup
