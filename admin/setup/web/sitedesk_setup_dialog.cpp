/*
 * Builds the tabbed form for the web administration login and its two rights, and carries the
 * values between Qt's widgets and SitedeskSetup. The constructor lays out the page, has the logic
 * load the stored settings and copies them into the widgets. OK copies the widgets back and saves,
 * and the result of that save decides whether the dialog closes. State and logic are held by
 * reference, so the caller keeps both alive for as long as the dialog exists.
 */
#include "admin/setup/web/sitedesk_setup_dialog.h"

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/web/sitedesk_setup.h"
#include "admin/setup/common/setup_form.h"
#include "admin/setup/web/web_form.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

SitedeskSetupDialog::SitedeskSetupDialog(core::GatewayState& state, SitedeskSetup& logic, QWidget* parent)
    : QDialog(parent), state_(state), logic_(logic) {
  FixedDialog(this, "TSitedeskSetup");
  setWindowTitle("QOR Sitedesk");
  // The widgets that OkClick reads are created further down, so the callback must not run before
  // the constructor has finished.
  PagesFrame frame = BuildPagesFrame(this, [this] { return OkClick(); }, state_, kSitedeskHelp);
  auto* tabs = frame.pages;
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);

  auto* loginGroup = new QGroupBox("Login for Full Access:");
  auto* form = new QFormLayout(loginGroup);
  login_ = new QLineEdit;
  login_->setObjectName("LoginEdit");
  // The web server takes no longer login or password from a browser.
  login_->setMaxLength(kSitedeskCredentialLength);
  password_ = new QLineEdit;
  password_->setObjectName("PasswordEdit");
  password_->setMaxLength(kSitedeskCredentialLength);
  password_->setEchoMode(QLineEdit::Password);
  form->addRow("Login:", login_);
  form->addRow("Password:", password_);
  pageLayout->addWidget(loginGroup);

  auto* usersGroup = new QGroupBox("Users:");
  auto* users = new QVBoxLayout(usersGroup);
  allowUserAdmin_ = new QCheckBox("Administrator of Sitedesk Can Change User Settings.");
  allowUserAdmin_->setObjectName("AllowUserAdmin");
  allowUserChanges_ = new QCheckBox("Users Can Change Their Own Settings");
  allowUserChanges_->setObjectName("AllowUserChanges");
  users->addWidget(allowUserAdmin_);
  users->addWidget(allowUserChanges_);
  pageLayout->addWidget(usersGroup);
  pageLayout->addStretch();
  tabs->addTab(page, "General");


  logic_.Open();
  login_->setText(FromAnsi(logic_.login));
  password_->clear();
  allowUserAdmin_->setChecked(logic_.allowUserAdmin);
  allowUserChanges_->setChecked(logic_.allowUserChanges);

  adjustSize();
  // Takes the larger value of each dimension: a hint of 300x250 becomes 380x250, one of 420x250
  // stays. The centring below needs this final size.
  setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

bool SitedeskSetupDialog::OkClick() {
  logic_.login = ToAnsi(login_->text());
  // Read from the box at each OK, so a retry after a failed save hands over the typed password
  // again even where Save had already cleared its own copy.
  logic_.password = ToAnsi(password_->text());
  logic_.allowUserAdmin = allowUserAdmin_->isChecked();
  logic_.allowUserChanges = allowUserChanges_->isChecked();
  // A failed write was reported in its box; the dialog stays open so that
  // nothing typed is lost.
  return logic_.Save() == 0;
}

// Escape or closing the window rejects the dialog and so gives 2 as well.
int SitedeskSetupDialog::Run() { return RunModal(this) == QDialog::Accepted ? 1 : 2; }

}  // namespace qor::admin::setup
