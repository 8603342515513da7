/*
 * Shows one user's profile as seven tabs and hands the entries to the logic object when OK is
 * pressed. Execute opens the working copy, builds the pages from it, fills the first tab and fills
 * the others when they are first shown. The tab order set there is also the index into loaded_ and
 * the cases of LoadPage. Address rows live twice, in rows_ and in the list widgets, at equal
 * positions. Ok collects the widgets and the loaded_ flags into one ProfileEntries, and takes the
 * rows back after the save because they then carry record numbers.
 */
#include "admin/console/user_profile_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "admin/console/address_dialogs.h"
#include "admin/console/profile_files_form.h"
#include "admin/console/admin_state.h"
#include "admin/console/encryption_identity.h"
#include "admin/forms/frame_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// Builds a combo box that Box() can find by its object name. Qt makes the first item added to an
// empty box current, so a box on a page that was never filled still reads as a real choice such as
// "Active". That is why Ok sends the loaded_ flags along with the values.
QComboBox* Items(const char* name, std::initializer_list<const char*> items, bool editable = false) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  c->setEditable(editable);
  for (const char* i : items) c->addItem(i);
  c->setMinimumWidth(200);
  return c;
}

// A size box: "Group Size", then the stored number when it has one.
QComboBox* SizeBox(const char* name, std::int32_t value) {
  QComboBox* c = Items(name, {"Group Size"}, true);
  // An empty text means the value has no number of its own to show, and the box stays on "Group
  // Size". The box is editable, so the user may also type a number that is not in the list.
  std::string shown = SizeShown(value);
  if (!shown.empty()) {
    c->addItem(FromAnsi(shown));
    c->setCurrentIndex(1);
  } else {
    c->setCurrentIndex(0);
  }
  return c;
}



// For an editable box this is the text in the edit field, which need not be one of its items.
std::string Text(QComboBox* c) { return ToAnsi(c->currentText()); }

}  // namespace

// The frame supplies the header, the tab widget and the buttons, and calls Ok when OK is pressed.
// The page widgets do not exist yet: Execute creates them once the working copy is open, so
// accessors such as FirstName() must not be used before that.
UserProfileWindow::UserProfileWindow(AdminState& state, QWidget* parent)
    : QDialog(parent), state_(state), logic_(state) {
  ProfileFrame frame =
      BuildProfileFrame(this, "UserProfile", "User Profile", [this] { return Ok(); }, state_.gateway, 130);
  header_ = frame.header;
  pages_ = frame.pages;
  ok_ = frame.buttons.ok;
}

// Searches the whole widget tree, so a box on a hidden tab is found as well. The result is null
// when no combo box has that name, which is also the case until Execute has added the pages.
QComboBox* UserProfileWindow::Box(const char* name) const { return findChild<QComboBox*>(name); }
QLineEdit* UserProfileWindow::Edit(const char* name) const { return findChild<QLineEdit*>(name); }

// Runs the form once per window: a second call would add the seven tabs again while loaded_ still
// marks pages as filled. When Open fails it returns 2 before a page is built or a dialog shown.
int UserProfileWindow::Execute() {
  {
    ui::BusyCursor busy;
    if (!logic_.Open()) return 2;
  }
  // The pages come after Open because the size boxes read the working copy while they are being
  // built.
  const core::UserRecord& w = logic_.Work();
  pages_->addTab(GeneralPage(), " General ");
  pages_->addTab(AddressPage(false), " QOR Address ");
  pages_->addTab(OptionsPage(), " Options ");
  pages_->addTab(InternetPage(), " Internet ");
  pages_->addTab(MciPage(), " MCI Mail ");
  pages_->addTab(SitedeskPage(), " Sitedesk ");
  pages_->addTab(EncryptionPage(), " Encryption ");
  header_->setText(logic_.IsNew() ? "New User" : FromAnsi(w.FirstName() + " " + w.LastName()));
  // The identity fields are filled here and not in LoadPage, so they hold their values even if the
  // Encryption tab is never shown. An address typed later in this form does not change the id
  // shown.
  auto [id, pass] = logic_.IdentityFields();
  userId_->setText(FromAnsi(id));
  pass_->setText(FromAnsi(pass));
  // The first tab became current while the tabs were added, before the signal below was connected,
  // so it has to be filled by hand.
  LoadPage(0);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { LoadPage(i); });
  return RunModal(this) == QDialog::Accepted ? 1 : 2;
}

QWidget* UserProfileWindow::GeneralPage() {
  auto* page = new QWidget;
  auto* f = new QFormLayout(page);
  first_ = new QLineEdit;
  first_->setObjectName("Edit1");
  first_->setMaxLength(35);
  last_ = new QLineEdit;
  last_->setObjectName("Edit2");
  last_->setMaxLength(35);
  sign_ = Items("SignCB", {"None", "Group File"}, true);
  auto_ = Items("AutoCB", {"None", "Group File"}, true);
  org_ = new QLineEdit;
  org_->setObjectName("Edit5");
  org_->setMaxLength(35);
  groups_ = new QComboBox;
  groups_->setObjectName("GroupCB");
  f->addRow("First Name:", first_);
  f->addRow("Last Name:", last_);
  // Gives the buttons of a file row a way to read and set the combo box. The pointer is captured
  // by value because the two functions are used long after this method has returned.
  auto comboField = [](QComboBox* box) {
    return FileField{[box] { return ToAnsi(box->currentText()); },
                     [box](const std::string& t) { box->setEditText(FromAnsi(t)); }};
  };
  f->addRow("Signature File:",
            FileFieldRow(sign_, ProfileKind::kUser, ProfileFile::kSignature, state_.gateway, comboField(sign_), this));
  f->addRow("Auto Reply:",
            FileFieldRow(auto_, ProfileKind::kUser, ProfileFile::kAutoReply, state_.gateway, comboField(auto_), this));
  f->addRow("Organization:", org_);
  f->addRow("Group:", groups_);
  connect(first_, &QLineEdit::textChanged, this, [this] { NamesChanged(); });
  connect(last_, &QLineEdit::textChanged, this, [this] { NamesChanged(); });
  return page;
}

// Builds the list and its command buttons for either address kind. The flag doubles as the array
// index: false is slot 0 for the gateway addresses, true is slot 1 for the Internet ones. The
// commands passed to RowCommand are 0 add, 1 insert, 2 delete, 3 edit and 4 forward.
QWidget* UserProfileWindow::AddressPage(bool internet) {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  auto* list = new QListWidget;
  list->setObjectName(internet ? "ListBox2" : "ListBox1");
  list->setMinimumSize(360, 180);
  lists_[internet] = list;
  grid->addWidget(new QLabel(internet ? "Primary Address -->" : "Primary QOR Address->"), 0, 0, Qt::AlignTop);
  grid->addWidget(list, 0, 1);
  // Button1..3 and Button9 for the Internet addresses, Button4..8 for the
  // gateway's.
  QPushButton* add = MakeButton(ButtonText("&Add..."), ObjectName(internet ? "Button1" : "Button4"));
  QPushButton* insert = MakeButton(ButtonText("&Insert..."), ObjectName(internet ? "Button2" : "Button5"));
  QPushButton* del = MakeButton(ButtonText("&Delete"), ObjectName(internet ? "Button3" : "Button6"));
  QPushButton* edit = MakeButton(ButtonText("&Edit..."), ObjectName(internet ? "Button9" : "Button7"));
  QPushButton* forward = internet ? nullptr : MakeButton(ButtonText("Forward..."), ObjectName("Button8"));
  QBoxLayout* buttons = forward ? CommandRow({add, insert, del, edit, forward}, Qt::Vertical)
                                : CommandRow({add, insert, del, edit}, Qt::Vertical);
  rowButtons_[internet] = {insert, del, edit};
  for (QPushButton* b : rowButtons_[internet]) b->setEnabled(false);
  connect(add, &QPushButton::clicked, this, [this, internet] { RowCommand(internet, 0); });
  connect(insert, &QPushButton::clicked, this, [this, internet] { RowCommand(internet, 1); });
  connect(del, &QPushButton::clicked, this, [this, internet] { RowCommand(internet, 2); });
  connect(edit, &QPushButton::clicked, this, [this, internet] { RowCommand(internet, 3); });
  connect(list, &QListWidget::itemDoubleClicked, this, [this, internet] { RowCommand(internet, 3); });
  // Insert puts the new address on top, in the primary place, so it is offered when the first row
  // is selected. With row 2 selected, Delete and Edit are on and Insert is off; with no selection
  // (-1) the three are off.
  connect(list, &QListWidget::currentRowChanged, this, [this, internet](int r) {
    rowButtons_[internet][0]->setEnabled(r == 0);
    rowButtons_[internet][1]->setEnabled(r >= 0);
    rowButtons_[internet][2]->setEnabled(r >= 0);
  });
  if (forward) connect(forward, &QPushButton::clicked, this, [this] { RowCommand(false, 4); });
  grid->addLayout(buttons, 0, 2);
  return page;
}

QWidget* UserProfileWindow::OptionsPage() {
  auto* page = new QWidget;
  auto* f = new QFormLayout(page);
  // The item order must match the Application enum, since the index is cast to it: item 0 is
  // kGateway and item 3 is kPagehand.
  app_ = Items("AppCBox", {"QOR Gateway", "QOR Translator", "QOR Encryption", "QOR Pagehand"});
  status_ = Items("StatusCBox", {"Active", "Inactive", "Group Setting"});
  export_ = Items("UserExportCBox", {"Included", "Not Included", "Group Setting"});
  envelope_ = Items("EnvCBox", {"Off", "In the Message", "As an Attachment", "Group Setting"});
  localSize_ = SizeBox("LMailSizeCB", logic_.Work().LocalSize());
  sizeLabel_ = new QLabel(state_.Records().AdminSettings.MsgLimit == "MSG" ? "Kb Per Message" : "Kb Between Resets");
  auto* size = new QHBoxLayout;
  size->addWidget(localSize_);
  size->addWidget(sizeLabel_);
  f->addRow("Application:", app_);
  f->addRow("Status:", status_);
  f->addRow("User Export:", export_);
  f->addRow("Receive:", envelope_);
  f->addRow("Mail Size:", size);
  // Choosing another application shows its status from the working copy. The status box below
  // listens to activated, which Qt sends for a user's choice but not for setCurrentIndex, so
  // showing a status does not write it back.
  connect(app_, &QComboBox::currentIndexChanged, this,
          [this](int i) { status_->setCurrentIndex(logic_.StatusItem(Application(i))); });
  connect(status_, &QComboBox::activated, this,
          [this](int i) { logic_.SetStatusItem(Application(app_->currentIndex()), i); });
  return page;
}

QWidget* UserProfileWindow::InternetPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* f = new QFormLayout;
  intSize_ = SizeBox("IntMailSizeCB", logic_.Work().InternetSize());
  auto* size = new QHBoxLayout;
  size->addWidget(intSize_);
  size->addWidget(new QLabel("Kb Between Resets"));
  realName_ = Items("ComboBox5", {"Included", "Not Included", "Group Setting"});
  f->addRow("Internet Mail Size:", size);
  f->addRow("Real Name in Internet Address:", realName_);
  v->addLayout(f);
  // The Internet addresses share this tab with the size and the real name setting, so case 3 of
  // LoadPage fills both.
  v->addWidget(AddressPage(true));
  return page;
}

QWidget* UserProfileWindow::MciPage() {
  auto* page = new QWidget;
  auto* f = new QFormLayout(page);
  account_ = Items("MCIAccountCB", {"None", "Group Account"});
  f->addRow("Account:", account_);
  const core::UserRecord& w = logic_.Work();
  // The three arrays run in step: mail, fax, telex, postal, courier. Ok reads mciSizes_ back in
  // the same order, so a change here must be made there too.
  const char* names[] = {"MCIMailSizeCB", "MCIFaxSizeCB", "MCITelexSizeCB", "MCIPostalSizeCB", "MCICourierSizeCB"};
  const char* labels[] = {"Mail Size:", "Fax Size:", "Telex Size:", "Postal Size:", "Courier Size:"};
  std::int32_t values[] = {w.MciMailSize(), w.MciFaxSize(), w.MciTelexSize(), w.MciPostalSize(), w.MciCourierSize()};
  for (int i = 0; i < 5; ++i) {
    mciSizes_[i] = SizeBox(names[i], values[i]);
    f->addRow(labels[i], mciSizes_[i]);
  }
  charge_ = Items("MCIChargeCB", {"Group Code", "QOR", "REQ"}, true);
  f->addRow("Charge Code:", charge_);
  return page;
}

QWidget* UserProfileWindow::SitedeskPage() {
  auto* page = new QWidget;
  auto* f = new QFormLayout(page);
  webPassword_ = new QLineEdit;
  webPassword_->setObjectName("Edit3");
  webPassword_->setMaxLength(255);
  MaskWithX(webPassword_);
  visible_ = Items("ComboBox6", {"Visible", "Not Visible", "Group Setting"});
  f->addRow("User Password:", webPassword_);
  f->addRow("Visibility On Web:", visible_);
  return page;
}

QWidget* UserProfileWindow::EncryptionPage() {
  auto* page = new QWidget;
  auto* f = new QFormLayout(page);
  userId_ = new QLineEdit;
  userId_->setObjectName("Edit4");
  userId_->setReadOnly(true);
  // Paints the field in the window's colour so that it looks as read-only as it is.
  QPalette grey = userId_->palette();
  grey.setColor(QPalette::Base, grey.color(QPalette::Window));
  userId_->setPalette(grey);
  userId_->setMinimumWidth(340);
  pass_ = new QLineEdit;
  pass_->setObjectName("Edit6");
  MaskWithX(pass_);
  f->addRow("User ID:", userId_);
  f->addRow("Pass Phrase:", pass_);
  return page;
}

// Runs at each change of either name and once from LoadPage, and sets both the OK button and the
// header from the text as it stands.
void UserProfileWindow::NamesChanged() {
  std::string first = ToAnsi(first_->text()), last = ToAnsi(last_->text());
  // A read-only run shows the profile without saving it.
  ok_->setEnabled(UserProfile::OkEnabled(first, last) && !state_.DirectoryReadOnly());
  header_->setText(FromAnsi(logic_.Header(first, last)));
}

void UserProfileWindow::LoadPage(int index) {
  // Each page is filled once. A second filling would replace what the user has typed, and on the
  // MCI page it would add the accounts to the box again. Qt reports -1 when there is no current
  // tab.
  if (index < 0 || index >= 7 || loaded_[index]) return;
  loaded_[index] = true;
  ui::BusyCursor busy;
  const core::UserRecord& w = logic_.Work();
  // A stored file name that is not among the fixed items is added first, so that it can be chosen
  // again from the list after the user picks another.
  auto fileBox = [](QComboBox* c, const std::string& stored) {
    std::string shown = UserProfile::FileShown(stored);
    if (c->findText(FromAnsi(shown)) < 0) c->addItem(FromAnsi(shown));
    c->setCurrentText(FromAnsi(shown));
  };
  switch (index) {
    case 0: {
      first_->setText(FromAnsi(w.FirstName()));
      last_->setText(FromAnsi(w.LastName()));
      org_->setText(FromAnsi(w.Organization()));
      fileBox(sign_, w.SignatureFile());
      fileBox(auto_, w.AutoReplyFile());
      // Called directly because setText sends no textChanged when the text stays the same: a new
      // user's empty names would otherwise leave the OK button and the header unset.
      NamesChanged();
      std::vector<GroupItem> groups = logic_.Groups();
      std::sort(groups.begin(), groups.end(), [](const GroupItem& a, const GroupItem& b) { return a.name < b.name; });
      for (const GroupItem& g : groups) {
        groups_->addItem(QIcon(g.active ? ":/steer32/tree_group.png" : ":/steer32/tree_group_inactive.png"),
                         FromAnsi(g.name), g.record);
        // The item just added is the last one, hence count() - 1. If no group matches the current
        // one, the box stays on its first item.
        if (g.record == state_.currentGroup) groups_->setCurrentIndex(groups_->count() - 1);
      }
      break;
    }
    case 1:
    case 3: {
      bool internet = index == 3;
      if (internet) {
        realName_->setCurrentIndex(UserProfile::ItemOf(w.RealNameInAddress(), 1));
      }
      // Row i of rows_ and row i of the list widget are the same address; RowCommand relies on
      // this when it uses the list's current row as an index.
      rows_[internet] = logic_.Addresses(internet);
      lists_[internet]->clear();
      for (const AddressRow& r : rows_[internet]) lists_[internet]->addItem(FromAnsi(r.text));
      break;
    }
    case 2:
      app_->setCurrentIndex(0);
      // The application box already stands on item 0 at this point, so setting it sends no change
      // signal and the status must be filled here.
      status_->setCurrentIndex(logic_.StatusItem(Application::kGateway));
      // The group marker is 255 in these bytes, while ItemOf counts down from its second argument.
      // Turned into -1 it gives 1 - (-1) = 2, "Group Setting"; a stored 1 gives 0, "Included". The
      // line below has one more item, so its marker gives 2 - (-1) = 3.
      export_->setCurrentIndex(UserProfile::ItemOf(w.UserExport() == 255 ? -1 : w.UserExport(), 1));
      envelope_->setCurrentIndex(UserProfile::ItemOf(w.EnvelopeInfo() == 255 ? -1 : w.EnvelopeInfo(), 2));
      break;
    case 4: {
      accounts_ = logic_.MciAccounts();
      for (const std::string& a : accounts_) account_->addItem(FromAnsi(a));
      // The account box is not editable, so setCurrentText selects a matching item and does
      // nothing without one. The accounts must therefore be added before this line.
      account_->setCurrentText(FromAnsi(UserProfile::AccountText(w.MciAccount(), accounts_)));
      std::string code = w.MciChargeCode();
      charge_->setCurrentText(code.empty() ? QString("Group Code") : FromAnsi(code));
      break;
    }
    case 5:
      webPassword_->setText(FromAnsi(w.WebPassword()));
      visible_->setCurrentIndex(UserProfile::ItemOf(w.WebVisible(), 1));
      break;
    default:
      break;
  }
}

// Puts the same row into rows_ and the list widget. Record -1 marks it as not stored, so the save
// has to take a slot for it. The text is not checked here.
void UserProfileWindow::AddRow(bool internet, const std::string& text, bool top) {
  auto& rows = rows_[internet];
  if (top) {
    rows.insert(rows.begin(), {text, -1});
    lists_[internet]->insertItem(0, FromAnsi(text));
  } else {
    rows.push_back({text, -1});
    lists_[internet]->addItem(FromAnsi(text));
  }
}

void UserProfileWindow::RowCommand(bool internet, int command) {
  QListWidget* list = lists_[internet];
  int row = list->currentRow();
  auto valid = [this, internet](const std::string& t) {
    return internet ? core::ValidateInternetAddress(t, true) : core::ValidateGatewayAddress(state_.gateway, t, true);
  };
  // Asks again until the address is valid or the user cancels. The dialog keeps the rejected text,
  // so it can be corrected instead of typed anew.
  auto ask = [&](const char* title, std::string text) -> std::optional<std::string> {
    InputDialog input;
    input.Title = title;
    input.Caption = internet ? "Enter Internet Address" : "Edit QOR Address";
    input.Text = text;
    while (input.Execute(this)) {
      if (valid(input.Text)) return input.Text;
    }
    return std::nullopt;
  };
  switch (command) {
    case 0:
      if (auto t = ask("Add", "")) AddRow(internet, *t, false);
      break;
    case 1:
      if (auto t = ask("Insert", "")) AddRow(internet, *t, true);
      break;
    case 2: {
      if (row < 0) return;
      if (ui::MessageBox(internet ? "Delete selected Internet address?" : "Delete selected QOR address?", "Delete",
                         ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
        return;
      // The stored slot is freed at once, whatever OK or Cancel does later.
      if (rows_[internet][row].record >= 1 && !logic_.DeleteStored(internet, rows_[internet][row].record)) return;
      rows_[internet].erase(rows_[internet].begin() + row);
      delete list->takeItem(row);
      list->setCurrentRow(-1);
      for (QPushButton* b : rowButtons_[internet]) b->setEnabled(false);
      break;
    }
    case 3:
      if (row < 0) return;
      if (auto t = ask("Edit", rows_[internet][row].text)) {
        // The record number is kept, so the save writes the new text over the same slot.
        rows_[internet][row].text = *t;
        list->item(row)->setText(FromAnsi(*t));
      }
      break;
    case 4: {
      ForwardAddressWindow forward(state_.gateway, this);
      std::string address;
      forward.AskForwardAddress(0, address);
      if (!address.empty()) AddRow(false, address, true);
      break;
    }
  }
}

bool UserProfileWindow::Ok() {
  ui::BusyCursor busy;
  // Takes over the status on screen for the selected application. Without the check, a page never
  // shown would write its initial "Active" for the gateway.
  if (loaded_[2]) logic_.SetStatusItem(Application(app_->currentIndex()), status_->currentIndex());
  ProfileEntries e;
  e.firstName = ToAnsi(first_->text());
  e.lastName = ToAnsi(last_->text());
  e.signature = Text(sign_);
  e.autoReply = Text(auto_);
  e.organization = ToAnsi(org_->text());
  e.groupName = groups_->currentIndex() >= 0 ? Text(groups_) : std::string();
  e.addressesLoaded = loaded_[1];
  e.gatewayRows = rows_[0];
  e.optionsLoaded = loaded_[2];
  e.exportItem = export_->currentIndex();
  e.envelopeItem = envelope_->currentIndex();
  e.localSize = Text(localSize_);
  e.internetLoaded = loaded_[3];
  e.internetSize = Text(intSize_);
  e.realNameItem = realName_->currentIndex();
  e.internetRows = rows_[1];
  e.mciLoaded = loaded_[4];
  e.account = Text(account_);
  std::string* sizes[] = {&e.mailSize, &e.faxSize, &e.telexSize, &e.postalSize, &e.courierSize};
  for (int i = 0; i < 5; ++i) *sizes[i] = Text(mciSizes_[i]);
  e.chargeCode = Text(charge_);
  // Typing into an editable box can leave its index at 0, and a stored code is also shown as plain
  // text over item 0. Comparing the text too keeps such a code from counting as the group's.
  e.chargeIsGroup = charge_->currentIndex() == 0 && charge_->currentText() == charge_->itemText(0);
  e.sitedeskLoaded = loaded_[5];
  e.webPassword = ToAnsi(webPassword_->text());
  e.visibleItem = visible_->currentIndex();
  e.encryptionLoaded = loaded_[6];
  e.userId = ToAnsi(userId_->text());
  e.passPhrase = ToAnsi(pass_->text());
  ProfileSave result = logic_.Save(e);
  if (result == ProfileSave::kChangedElsewhere) {
    if (ui::MessageBox("Another program has changed this user since the profile was opened.\r"
                       "Overwrite those changes with the values of this form?",
                       "User Profile", ui::Icon::kQuestion, ui::Buttons::kOkCancel) != ui::kIdOk)
      return false;   // the form stays open with its entries
    // Nothing was written by the first call, so the same entries can be passed again. This second
    // save may still be refused, and then the form stays open.
    result = logic_.Save(e, true);
  }
  // The rows carry the slots written, so a retry rewrites them.
  rows_[0] = e.gatewayRows;
  rows_[1] = e.internetRows;
  return result == ProfileSave::kSaved;
}

}  // namespace qor::admin
