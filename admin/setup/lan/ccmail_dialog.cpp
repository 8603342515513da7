/*
 * Builds the pages of two LAN module dialogs, cc:Mail and MHS, and moves their values between the
 * input lines and the setup logic. Each constructor lays out page 0, FillPage copies the logic's
 * values into the lines, and Collect copies the lines back. Text is ANSI in the logic and
 * converted in both directions.
 */
#include "admin/setup/lan/ccmail_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/setup/common/setup_form.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

CcMailDialog::CcMailDialog(core::GatewayState& state, CcMailSetup& logic, QWidget* parent)
    : LanSetupDialog(state, logic, parent), logic_(logic) {
  auto* v = new QVBoxLayout(Page(0));
  auto* grid = new QGridLayout;
  dataDir_ = new QLineEdit;
  programDir_ = new QLineEdit;
  postOffice_ = new QLineEdit;
  password_ = new QLineEdit;
  dataDir_->setObjectName("ccDirEdit");
  programDir_->setObjectName("PrgEdit");
  postOffice_->setObjectName("QOREdit");
  password_->setObjectName("PWEdit");
  // The password is left out, so that its letters keep the case they were typed in.
  for (QLineEdit* e : {dataDir_, programDir_, postOffice_}) UpperCaseField(e);
  PasswordField(password_);
  grid->addWidget(new QLabel("cc:Mail Data Directory:"), 0, 0);
  grid->addWidget(dataDir_, 0, 1);
  grid->addWidget(ChooserButton(dataDir_, "---", "Select cc:Mail Data Directory"), 0, 2);
  grid->addWidget(new QLabel("cc:Mail Program Directory:"), 1, 0);
  grid->addWidget(programDir_, 1, 1);
  grid->addWidget(ChooserButton(programDir_, "---", "Select cc:Mail Program Directory"), 1, 2);
  grid->addWidget(new QLabel("cc:Mail QOR Post Office:"), 2, 0);
  grid->addWidget(postOffice_, 2, 1);
  grid->addWidget(new QLabel("cc:Mail QOR Post Office Password:"), 3, 0);
  grid->addWidget(password_, 3, 1);
  grid->setColumnStretch(1, 1);
  // The widgets were made without a parent; joining the page's layout gives them the page as
  // parent, and Qt deletes them with it.
  v->addLayout(grid);
  v->addWidget(PostOfficeGroup());
}

void CcMailDialog::FillPage(int page) {
  if (page != 0) return;
  dataDir_->setText(FromAnsi(logic_.dataDir));
  programDir_->setText(FromAnsi(logic_.programDir));
  postOffice_->setText(FromAnsi(logic_.postOffice));
  password_->setText(FromAnsi(logic_.password));
  FillPostOffices();
}

// Overwrites all four values without a check. The lines start empty, so page 0 must have been
// filled before, or stored values would be replaced by blanks.
void CcMailDialog::Collect() {
  logic_.dataDir = ToAnsi(dataDir_->text());
  logic_.programDir = ToAnsi(programDir_->text());
  logic_.postOffice = ToAnsi(postOffice_->text());
  logic_.password = ToAnsi(password_->text());
}

MhsDialog::MhsDialog(core::GatewayState& state, MhsSetup& logic, QWidget* parent)
    : LanSetupDialog(state, logic, parent), logic_(logic) {
  auto* v = new QVBoxLayout(Page(0));
  auto* grid = new QGridLayout;
  apiDir_ = new QLineEdit;
  apiDir_->setObjectName("DirEdit");
  UpperCaseField(apiDir_);
  grid->addWidget(new QLabel("MHS API Directory:"), 0, 0);
  grid->addWidget(apiDir_, 0, 1);
  grid->addWidget(ChooserButton(apiDir_, "...", "Select MHS API Directory"), 0, 2);
  grid->setColumnStretch(1, 1);
  v->addLayout(grid);
  v->addWidget(PostOfficeGroup());
}

// Pages other than 0 are ignored, since only page 0 has lines of this dialog.
void MhsDialog::FillPage(int page) {
  if (page != 0) return;
  apiDir_->setText(FromAnsi(logic_.apiDir));
  FillPostOffices();
}

// Only the directory is read back; the post offices take no part in Collect, here or in the
// cc:Mail dialog.
void MhsDialog::Collect() { logic_.apiDir = ToAnsi(apiDir_->text()); }

}  // namespace qor::admin::setup
