/*
 * Lets the administrator edit the corporate ID and pass phrase of the gateway. The constructor
 * copies both from the shared AdminState into two edits, and Execute runs the dialog modally. OK
 * goes through Ok, which hands the typed values to SaveEncryptionIdentity and lets the dialog
 * close only when they were saved. Cancelling leaves the state alone, since nothing here writes to
 * it before OK.
 */
#include "admin/console/address_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/forms/address_forms.h"
#include "admin/console/admin_state.h"
#include "admin/console/encryption_identity.h"
#include <QDialogButtonBox>

#include "admin/forms/frame_dialog.h"
#include "admin/forms/fields_form.h"
#include "admin/forms/small_dialogs.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;


EncryptionWindow::EncryptionWindow(AdminState& state, QWidget* parent) : QDialog(parent), state_(state) {
  FixedDialog(this, "Encryption");
  setWindowTitle("Encryption");
  auto* pages = new QTabWidget;
  auto* general = new QWidget;
  auto* form = new QFormLayout(general);
  // Both edits are filled at construction, not in Execute, so the state must be loaded before the
  // window is built.
  edit1_ = new QLineEdit(FromAnsi(state.encryptIdentity.corporateId));
  edit1_->setMinimumWidth(280);
  edit2_ = new QLineEdit(FromAnsi(state.encryptIdentity.passPhrase));
  MaskWithX(edit2_);
  form->addRow("Corporate ID:", edit1_);
  form->addRow("Pass Phrase:", edit2_);
  pages->addTab(general, "General");
  auto* v = new QVBoxLayout(this);
  v->addWidget(pages);
  DialogButtons buttons = OkCancelHelp(this, [this] { return Ok(); }, state_.gateway, 470);
  ok_ = buttons.ok;
  v->addWidget(buttons.row);
}

// The result decides whether the dialog closes: true only for kSaved. Bars are refused because
// "||" separates the pass phrase from the corporate ID in the stored text.
bool EncryptionWindow::Ok() {
  IdentitySave r = SaveEncryptionIdentity(state_, ToAnsi(edit1_->text()), ToAnsi(edit2_->text()));
  if (r == IdentitySave::kSaved) return true;
  if (r == IdentitySave::kBarsInPassPhrase) {
    ui::MessageBox(kBarsInPassPhraseText, "Encryption", ui::Icon::kStop);
  } else if (r == IdentitySave::kWriteFailed) {
    ui::MessageBox("The identity could not be written.", "Encryption", ui::Icon::kStop);
  }
  // The open test has reported its own failure; the entries stay for another try.
  return false;
}

int EncryptionWindow::Execute() { return RunModal(this) == QDialog::Accepted ? 1 : 2; }

}  // namespace qor::admin
