/*
 * Builds two setup forms on top of a shared LAN dialog and carries values between their controls
 * and the logic objects. The base constructor has already made the tab pages and the post-office
 * group, so each constructor here only lays out its own fields and places that group. Afterwards
 * the base drives everything: FillPage shows the logic's values on a page, and Collect reads the
 * controls back. Text passes through FromAnsi and ToAnsi at this border, so the logic sees no Qt
 * strings.
 */
#include "admin/setup/lan/exchange_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/setup/common/setup_form.h"
#include "platform/display/display_path.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// A hint as the forms write it: "\r" breaks the line.
QString Hint(const char* text) { return FromAnsi(text).replace('\r', '\n'); }

// Gives one hint to several widgets, so that a field and its label show the same text.
void SetHint(std::initializer_list<QWidget*> widgets, const char* text) {
  for (QWidget* w : widgets) w->setToolTip(Hint(text));
}

}  // namespace

ExchangeDialog::ExchangeDialog(core::GatewayState& state, ExchangeSetup& logic, QWidget* parent)
    : LanSetupDialog(state, logic, parent), logic_(logic) {
  auto* v = new QVBoxLayout(Page(0));
  auto* grid = new QGridLayout;
  organization_ = new QLineEdit;
  site_ = new QLineEdit;
  dir_ = new QLineEdit;
  // Names are set before ChooserButton is called, since it derives the button's name from the
  // field's: "DirEdit" gives "DirChooser".
  organization_->setObjectName("OrganizationEdit");
  site_->setObjectName("SiteEdit");
  dir_->setObjectName("DirEdit");
  for (QLineEdit* e : {organization_, site_, dir_}) SingleLineField(e);
  grid->addWidget(new QLabel("Organization:"), 0, 0);
  grid->addWidget(organization_, 0, 1);
  grid->addWidget(new QLabel("Site Name:"), 1, 0);
  grid->addWidget(site_, 1, 1);
  grid->addWidget(new QLabel("QOR Exchange API Directory:"), 2, 0);
  grid->addWidget(dir_, 2, 1);
  grid->addWidget(ChooserButton(dir_, "...", "Select QOR MS Exchange Directory"), 2, 2);
  grid->setColumnStretch(1, 1);
  v->addLayout(grid);
  // This call creates the two radio buttons that ShowNameOrder and LastNameFirst use, so FillPage
  // and Collect depend on it.
  v->addWidget(NameOrderGroup("Display Name is Entered as:"));
  v->addWidget(PostOfficeGroup());

  // Page 1 is the addresses page, which the base class builds. Index 2 must agree with the page
  // number that ExchangeSetup tests in LoadPage and WriteOk.
  auto* a = new QVBoxLayout(Page(2));
  auto* support = new QGroupBox("Address Support:");
  auto* sl = new QHBoxLayout(support);
  sl->addWidget(new QLabel("Select Address Type:"));
  qor_ = new QRadioButton("QOR");
  smtp_ = new QRadioButton("SMTP");
  smtp_->setObjectName("SmtpBtn");
  auto* types = new QButtonGroup(this);
  types->addButton(qor_);
  types->addButton(smtp_);
  sl->addWidget(qor_);
  sl->addWidget(smtp_);
  sl->addStretch(1);
  a->addWidget(support);
  auto* containerBox = new QGroupBox("Recipients Container:");
  auto* cl = new QHBoxLayout(containerBox);
  cl->addWidget(new QLabel("Container:"));
  container_ = new QLineEdit;
  container_->setObjectName("ContainerEdit");
  SingleLineField(container_);
  cl->addWidget(container_);
  a->addWidget(containerBox);
  a->addStretch(1);
}

// Runs after the logic has loaded the page. The addresses page has no branch here because the base
// fills it.
void ExchangeDialog::FillPage(int page) {
  if (page == 0) {
    organization_->setText(FromAnsi(logic_.organization));
    site_->setText(FromAnsi(logic_.site));
    dir_->setText(FromAnsi(platform::display::DisplayPath(logic_.apiDir)));
    // Read back from the field rather than kept from the source string, so that Collect compares
    // two texts that went through the same control.
    shownDir_ = dir_->text();
    ShowNameOrder(logic_.lastNameFirst);
    FillPostOffices();
  } else if (page == 2) {
    (logic_.smtpAddresses ? smtp_ : qor_)->setChecked(true);
    container_->setText(FromAnsi(logic_.container));
  }
}

// Reads the controls of both pages, even if page 2 was never opened. Its blank container and
// unchecked buttons then reach the logic too, and ExchangeSetup::WriteOk keeps them out of the
// settings by testing PageShown(2).
void ExchangeDialog::Collect() {
  logic_.organization = ToAnsi(organization_->text());
  logic_.site = ToAnsi(site_->text());
  // The display form may differ from the stored one, so apiDir changes only if the user edited the
  // text. Merely opening the form and pressing OK does not turn the display form into the setting.
  if (dir_->text() != shownDir_) logic_.apiDir = ToAnsi(dir_->text());
  logic_.lastNameFirst = LastNameFirst();
  logic_.smtpAddresses = smtp_->isChecked();
  logic_.container = ToAnsi(container_->text());
}

// Builds the single General page. The hints come last because they need the finished labels, boxes
// and lists.
GroupWiseDialog::GroupWiseDialog(core::GatewayState& state, GroupWiseSetup& logic, QWidget* parent)
    : LanSetupDialog(state, logic, parent), logic_(logic) {
  auto* v = new QVBoxLayout(Page(0));
  auto* grid = new QGridLayout;
  domain_ = new QLineEdit;
  apiName_ = new QLineEdit;
  apiDir_ = new QLineEdit;
  domain_->setObjectName("DomainEdit");
  apiName_->setObjectName("APINameEdit");
  apiDir_->setObjectName("APIDirEdit");
  SingleLineField(domain_);
  SingleLineField(apiName_);
  UpperCaseField(apiDir_);
  auto* domainLabel = new QLabel("GroupWise Domain Name:");
  auto* nameLabel = new QLabel("GroupWise API Gateway Name:");
  auto* dirLabel = new QLabel("GroupWise API Directory:");
  grid->addWidget(domainLabel, 0, 0);
  grid->addWidget(domain_, 0, 1);
  grid->addWidget(nameLabel, 1, 0);
  grid->addWidget(apiName_, 1, 1);
  grid->addWidget(dirLabel, 2, 0);
  grid->addWidget(apiDir_, 2, 1);
  grid->addWidget(ChooserButton(apiDir_, "---", "Select GroupWise API Directory"), 2, 2);
  auto* visibilityLabel = new QLabel("Import Users with Visibility:");
  grid->addWidget(visibilityLabel, 3, 0);
  auto* boxes = new QHBoxLayout;
  const char* names[] = {"System", "Domain", "Post Office"};
  // The order is fixed: 0 is System, 1 is Domain and 2 is Post Office. FillPage and Collect pair
  // the boxes with the logic's three flags by these indexes.
  for (int i = 0; i < 3; ++i) {
    visibility_[i] = new QCheckBox(names[i]);
    boxes->addWidget(visibility_[i]);
  }
  boxes->addStretch(1);
  grid->addLayout(boxes, 3, 1);
  unique_ = new QCheckBox("Our Post Office Names are Unique:");
  unique_->setLayoutDirection(Qt::RightToLeft);   // the caption stands before the box
  unique_->setObjectName("UniqueBox");
  extra_ = new QCheckBox("Create an Extra QOR Address");
  extra_->setObjectName("ExtraBox");
  grid->addWidget(unique_, 4, 0, Qt::AlignLeft);
  grid->addWidget(extra_, 4, 1);
  grid->setColumnStretch(1, 1);
  v->addLayout(grid);
  v->addWidget(PostOfficeGroup());
  // Keeps the extra box in step with the user's clicks; its check mark stays even while it is
  // disabled.
  connect(unique_, &QCheckBox::toggled, this, [this](bool on) { extra_->setEnabled(on); });

  SetHint({domain_, domainLabel}, "The GroupWise domain where QOR is installed.");
  SetHint({apiName_, nameLabel}, "The name of the GroupWise API Gateway.");
  SetHint({apiDir_, dirLabel}, "The directory where the GroupWise API Gateway is installed.");
  SetHint({unique_}, "If the GroupWise post offices are unique in the whole\rGroupWise system, this checkbox should be checked.");
  SetHint({extra_}, "For MCI Mail only. It creates an extra QOR Address when\rimporting GroupWise users to QOR.");
  SetHint({visibility_[0], visibility_[1], visibility_[2], visibilityLabel},
          "When starting the dir-sync import, QOR will import the users\rthat have the visibilty set to System, Domain or/and Post Office.");
  SetHint({PostOfficeListWidget()}, "Add all GroupWise post offices.");
  SetHint({DomainListWidget()}, "Internet domains will be listed here.");
}

void GroupWiseDialog::FillPage(int page) {
  // The addresses page is filled by the base class.
  if (page != 0) return;
  domain_->setText(FromAnsi(logic_.domain));
  apiName_->setText(FromAnsi(logic_.apiName));
  apiDir_->setText(FromAnsi(logic_.apiDir));
  visibility_[0]->setChecked(logic_.visibleSystem);
  visibility_[1]->setChecked(logic_.visibleDomain);
  visibility_[2]->setChecked(logic_.visiblePostOffice);
  unique_->setChecked(logic_.uniquePostOffices);
  extra_->setChecked(logic_.extraAddress);
  // Set by hand because toggled is sent only on a change: if unique_ was already unchecked,
  // setChecked(false) sends nothing and the extra box would stay enabled.
  extra_->setEnabled(logic_.ExtraAddressEnabled());
  FillPostOffices();
}

void GroupWiseDialog::Collect() {
  logic_.domain = ToAnsi(domain_->text());
  logic_.apiName = ToAnsi(apiName_->text());
  logic_.apiDir = ToAnsi(apiDir_->text());
  // All three may be unchecked; VisibilityValue then falls back to "System".
  logic_.visibleSystem = visibility_[0]->isChecked();
  logic_.visibleDomain = visibility_[1]->isChecked();
  logic_.visiblePostOffice = visibility_[2]->isChecked();
  logic_.uniquePostOffices = unique_->isChecked();
  // Read even while the box is disabled. WriteOk writes it only if the post office names are
  // unique.
  logic_.extraAddress = extra_->isChecked();
}

}  // namespace qor::admin::setup
