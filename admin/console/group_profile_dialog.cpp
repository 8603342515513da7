/*
 * Shows a group's profile on five tabs and hands the entries to GroupProfile at OK. Execute opens
 * the logic first and builds the pages from its working copy only when that succeeded. Most fields
 * are read back only in Ok, where the boxes are found by object name, so a name must be the same
 * in the page and in Ok. The status list is the exception: each choice goes into the working copy
 * at once, because one box serves four applications.
 */
#include "admin/console/group_profile_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "admin/console/address_dialogs.h"
#include "admin/console/profile_files_form.h"
#include "admin/console/admin_state.h"
#include "admin/console/encryption_identity.h"
#include "admin/forms/frame_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// The object name is what Box searches for later. The first item added to an empty box becomes the
// current one, so a box that is not set further shows its first item.
QComboBox* Items(QWidget* owner, const char* name, std::initializer_list<const char*> items, bool editable = false) {
  auto* c = new QComboBox(owner);
  c->setObjectName(name);
  c->setEditable(editable);
  for (const char* i : items) c->addItem(i);
  c->setMinimumWidth(200);
  return c;
}

// "Unlimited" stays chosen when SizeShown gives no text. Otherwise the stored size is added as a
// second item and selected, and the box is editable so that other sizes can be typed.
QComboBox* SizeBox(QWidget* owner, const char* name, std::int32_t value) {
  QComboBox* c = Items(owner, name, {"Unlimited"}, true);
  std::string shown = SizeShown(value);
  if (!shown.empty()) {
    c->addItem(FromAnsi(shown));
    c->setCurrentIndex(1);
  }
  return c;
}


// Makes the narrow grey fields for the angle brackets around the address. No parent is given,
// since the layout puts the field under its page.
QLineEdit* ReadOnly(const char* text) {
  auto* e = new QLineEdit(text);
  e->setReadOnly(true);
  e->setMaximumWidth(24);
  QPalette grey = e->palette();
  grey.setColor(QPalette::Base, grey.color(QPalette::Window));
  e->setPalette(grey);
  return e;
}

std::string Text(QComboBox* c) { return ToAnsi(c->currentText()); }

}  // namespace

// Only the empty frame is built here. The pages have to wait for Execute, because the working copy
// is not filled before Open.
GroupProfileWindow::GroupProfileWindow(AdminState& state, QWidget* parent)
    : QDialog(parent), state_(state), logic_(state) {
  ProfileFrame frame =
      BuildProfileFrame(this, "GroupProfile", "Group Profile", [this] { return Ok(); }, state_.gateway, 140);
  header_ = frame.header;
  pages_ = frame.pages;
  ok_ = frame.buttons.ok;
}

// The search covers all levels below the window, so boxes inside tabs and group boxes are found.
// An unknown name gives a null pointer, which Ok would use unchecked.
QComboBox* GroupProfileWindow::Box(const char* name) const { return findChild<QComboBox*>(name); }

QWidget* GroupProfileWindow::GeneralPage(const core::UserRecord& w) {
  auto* general = new QWidget;
  auto* f = new QFormLayout(general);
  name_ = new QLineEdit(FromAnsi(w.FirstName()));
  name_->setMaxLength(35);
  // The name of group 0 is fixed, so its field is locked and its label is greyed below to match.
  name_->setEnabled(!logic_.IsDefaultGroup());
  sign_ = new QLineEdit(FromAnsi(w.SignatureFile()));
  auto_ = new QLineEdit(FromAnsi(w.AutoReplyFile()));
  f->addRow("Group Name:", name_);
  // Packs reading and writing of one field into two functions. The pointer is captured by value,
  // so they stay usable after this method has returned.
  auto editField = [](QLineEdit* edit) {
    return FileField{[edit] { return ToAnsi(edit->text()); },
                     [edit](const std::string& t) { edit->setText(FromAnsi(t)); }};
  };
  sign_->setObjectName("Edit2");
  auto_->setObjectName("Edit3");
  f->addRow("Signature File:",
            FileFieldRow(sign_, ProfileKind::kGroup, ProfileFile::kSignature, state_.gateway, editField(sign_), this));
  f->addRow("Auto Reply:",
            FileFieldRow(auto_, ProfileKind::kGroup, ProfileFile::kAutoReply, state_.gateway, editField(auto_), this));
  // labelForField finds only rows already in the layout, so this must come after the addRow for
  // the name.
  if (logic_.IsDefaultGroup()) f->labelForField(name_)->setEnabled(false);
  return general;
}

QWidget* GroupProfileWindow::OptionsPage(const core::UserRecord& w, const std::string& unit) {
  auto* options = new QWidget;
  auto* f = new QFormLayout(options);
  QComboBox* app = Items(options, "AppCBox", {"QOR Gateway", "QOR Translator", "QOR Encryption", "QOR Pagehand"});
  QComboBox* status = Items(options, "StatusCBox", {"Active", "Inactive"});
  QComboBox* exp = Items(options, "UserExportCBox", {"Included", "Not Included"});
  // Stored 1 is item 0 (Included) and stored 0 is item 1. A value ItemOf does not accept leaves
  // the box without a selection.
  exp->setCurrentIndex(UserProfile::ItemOf(w.UserExport(), 0) >= 0 ? 1 - w.UserExport() : -1);
  QComboBox* env = Items(options, "EnvCBox", {"Off", "In the Message", "As an Attachment"});
  // Stored 2 shows Off, 1 In the Message and 0 As an Attachment. Save reverses this with the same
  // subtraction, so both places have to change together.
  env->setCurrentIndex(w.EnvelopeInfo() <= 2 ? 2 - w.EnvelopeInfo() : -1);
  QComboBox* vis = Items(options, "SitedeskCBox", {"Visible", "Not Visible"});
  vis->setCurrentIndex(w.WebVisible() == 1 ? 0 : w.WebVisible() == 0 ? 1 : -1);
  QComboBox* local = SizeBox(options, "LMailSizeCB", w.LocalSize());
  auto* size = new QHBoxLayout;
  size->addWidget(local);
  size->addWidget(new QLabel(FromAnsi(unit)));
  f->addRow("Application:", app);
  f->addRow("Status:", status);
  f->addRow("User Export:", exp);
  f->addRow("Receive:", env);
  auto* sitedesk = new QGroupBox("Sitedesk:");
  sitedesk->setObjectName("SitedeskGroup");
  auto* sf = new QFormLayout(sitedesk);
  sf->addRow("User Visibility:", vis);
  f->addRow(sitedesk);
  f->addRow("Mail Size:", size);
  // The application box starts on its first item, so the status shown first is that of the
  // gateway.
  status->setCurrentIndex(logic_.StatusItem(Application::kGateway));
  // The item index is cast straight to Application, so the list must keep the order of that enum.
  connect(app, &QComboBox::currentIndexChanged, this,
          [this, status](int i) { status->setCurrentIndex(logic_.StatusItem(Application(i))); });
  // activated fires only when the user picks an item, not when setCurrentIndex is called.
  // Switching the application therefore fills this box without writing anything back into the
  // working copy.
  connect(status, &QComboBox::activated, this,
          [this, app](int i) { logic_.SetStatusItem(Application(app->currentIndex()), i); });
  return options;
}

QWidget* GroupProfileWindow::InternetPage(const core::UserRecord& w, const std::string& unit) {
  auto* internet = new QWidget;
  auto* f = new QFormLayout(internet);
  QComboBox* intSize = SizeBox(internet, "IntMailSizeCB", w.InternetSize());
  auto* isize = new QHBoxLayout;
  isize->addWidget(intSize);
  isize->addWidget(new QLabel(FromAnsi(unit)));
  QComboBox* real = Items(internet, "RealNameCBox", {"Included", "Not Included"});
  // A stored value other than 0 or 1 selects nothing. Ok later counts that as item 0.
  real->setCurrentIndex(w.RealNameInAddress() == 1 ? 0 : w.RealNameInAddress() == 0 ? 1 : -1);
  f->addRow("Internet Mail Size:", isize);
  f->addRow("Real Name in Internet Address:", real);
  return internet;
}

QWidget* GroupProfileWindow::MciPage(const core::UserRecord& w) {
  auto* mci = new QWidget;
  auto* f = new QFormLayout(mci);
  QComboBox* account = Items(mci, "MCIAccountCB", {"None"});
  std::vector<std::string> accounts = logic_.MciAccounts();
  for (const std::string& a : accounts) account->addItem(FromAnsi(a));
  // The box is not editable, so setCurrentText only selects an item with the same text. Without a
  // match "None" stays selected.
  account->setCurrentText(FromAnsi(UserProfile::AccountText(w.MciAccount(), accounts)));
  f->addRow("Account Number:", account);
  // The three arrays go together by index: entry 1 is the box MCIFaxSizeCB, the label "Fax Size:"
  // and the value MciFaxSize. Ok looks the boxes up by these names.
  const char* names[] = {"MCIMailSizeCB", "MCIFaxSizeCB", "MCITelexSizeCB", "MCIPostalSizeCB", "MCICourierSizeCB"};
  const char* labels[] = {"Mail Size:", "Fax Size:", "Telex Size:", "Postal Size:", "Courier Size:"};
  std::int32_t values[] = {w.MciMailSize(), w.MciFaxSize(), w.MciTelexSize(), w.MciPostalSize(), w.MciCourierSize()};
  for (int i = 0; i < 5; ++i) f->addRow(labels[i], SizeBox(mci, names[i], values[i]));
  QComboBox* charge = Items(mci, "MCIChargeCB", {"None", "QOR", "REQ"}, true);
  // An empty charge code is shown as "None", and Ok turns it back into an empty one.
  charge->setCurrentText(w.MciChargeCode().empty() ? QString("None") : FromAnsi(w.MciChargeCode()));
  f->addRow("Charge Code:", charge);
  return mci;
}

// The stored identity is one text, shown here as three fields. The brackets are decoration and are
// not read back, as JoinGroupIdentity writes its own.
QWidget* GroupProfileWindow::EncryptionPage(const core::UserRecord& w) {
  auto* enc = new QWidget;
  auto* f = new QFormLayout(enc);
  GroupIdentity identity = GroupProfile::SplitGroupIdentity(w.EncryptionIdentity());
  id_ = new QLineEdit(FromAnsi(identity.groupId));
  address_ = new QLineEdit(FromAnsi(identity.address));
  address_->setMinimumWidth(220);
  auto* idRow = new QHBoxLayout;
  idRow->addWidget(id_);
  idRow->addWidget(ReadOnly("<"));
  idRow->addWidget(address_);
  idRow->addWidget(ReadOnly(">"));
  pass_ = new QLineEdit(FromAnsi(identity.passPhrase));
  MaskWithX(pass_);
  f->addRow("Group ID:", idRow);
  f->addRow("Pass Phrase:", pass_);
  return enc;
}

// Keeps the OK button and the header in step with the name. The direct call at the end is needed
// because the name was set before the signal was connected.
void GroupProfileWindow::FollowName() {
  auto names2 = [this] {
    std::string n = ToAnsi(name_->text());
    // A read-only run shows the profile without saving it.
    ok_->setEnabled(GroupProfile::OkEnabled(n) && !state_.DirectoryReadOnly());
    header_->setText(FromAnsi(logic_.Header(n)));
  };
  connect(name_, &QLineEdit::textChanged, this, names2);
  names2();
}

void GroupProfileWindow::Build() {
  // This is a reference to the working copy itself and not a snapshot, so later status choices
  // change the same record.
  const core::UserRecord& w = logic_.Work();
  pages_->addTab(GeneralPage(w), "General");
  std::string unit = state_.Records().AdminSettings.MsgLimit == "MSG" ? "Kb Per Message" : "Kb Between Resets";
  pages_->addTab(OptionsPage(w, unit), "Options");
  pages_->addTab(InternetPage(w, unit), "Internet");
  pages_->addTab(MciPage(w), "MCI Mail");
  pages_->addTab(EncryptionPage(w), "Encryption");
  // Comes last because it uses the name field, which GeneralPage creates.
  FollowName();
}

// Returns 1 when the dialog was accepted and 2 otherwise, also when Open fails and no window
// appears. The inner block ends the busy cursor before the dialog waits for the user.
int GroupProfileWindow::Execute() {
  {
    ui::BusyCursor busy;
    if (!logic_.Open()) return 2;
    Build();
  }
  return RunModal(this) == QDialog::Accepted ? 1 : 2;
}

// Collects the fields as ANSI text and saves them. Only kSaved gives true; after a clash of names
// or a refused save the entries are still in their fields.
bool GroupProfileWindow::Ok() {
  ui::BusyCursor busy;
  GroupEntries e;
  e.name = ToAnsi(name_->text());
  e.signature = ToAnsi(sign_->text());
  e.autoReply = ToAnsi(auto_->text());
  // A box without a selection has index -1. It is raised to 0 because Save computes the stored
  // value from the item, and -1 would give 2 for a flag of 0 or 1.
  e.exportItem = std::max(0, Box("UserExportCBox")->currentIndex());
  e.envelopeItem = std::max(0, Box("EnvCBox")->currentIndex());
  e.visibleItem = std::max(0, Box("SitedeskCBox")->currentIndex());
  e.realNameItem = std::max(0, Box("RealNameCBox")->currentIndex());
  e.localSize = Text(Box("LMailSizeCB"));
  e.internetSize = Text(Box("IntMailSizeCB"));
  e.account = Text(Box("MCIAccountCB"));
  e.mailSize = Text(Box("MCIMailSizeCB"));
  e.faxSize = Text(Box("MCIFaxSizeCB"));
  e.telexSize = Text(Box("MCITelexSizeCB"));
  e.postalSize = Text(Box("MCIPostalSizeCB"));
  e.courierSize = Text(Box("MCICourierSizeCB"));
  QComboBox* charge = Box("MCIChargeCB");
  e.chargeCode = Text(charge);
  // Compares the text and not the index, so a typed "None" also means no charge code.
  e.chargeIsNone = charge->currentText() == charge->itemText(0);
  e.groupId = ToAnsi(id_->text());
  e.address = ToAnsi(address_->text());
  e.passPhrase = ToAnsi(pass_->text());
  return logic_.Save(e) == GroupSave::kSaved;
}

}  // namespace qor::admin
