// The form of TNotesSetup.
#pragma once

#include "admin/setup/lan/lan_dialog.h"
#include "admin/setup/lan/notes_setup.h"

// Forward declarations are enough for the pointers below; the source file includes the full Qt
// headers.
class QRadioButton;
class QSpinBox;

namespace qor::admin::setup {

// Form over a NotesSetup that the caller owns and that must outlive it, since only a reference is
// kept. The accessors hand out widgets that stay owned by the form.
class NotesDialog : public LanSetupDialog {
 public:
  NotesDialog(core::GatewayState& state, NotesSetup& logic, QWidget* parent);
  QRadioButton* WorkStationButton() const { return workStation_; }
  QRadioButton* ServerButton() const { return server_; }
  QLineEdit* MailBoxEdit() const { return mailBox_; }
  QLineEdit* MailBoxNewEdit() const { return mailBoxNew_; }
  QComboBox* ImportFromBox() const { return importFrom_; }
  QSpinBox* OrgLevelBox() const { return orgLevel_; }
  QListWidget* BooksList() const { return books_; }

 protected:
  void FillPage(int page) override;
  void Collect() override;

 private:
  void EnableMode();
  void FillBooks();
  NotesSetup& logic_;
  QRadioButton *workStation_, *server_;
  QLineEdit *programDir_, *router_, *password_, *mailBox_, *mailBoxNew_, *exportBook_;
  // Kept as plain widgets because EnableMode only switches them on and off together with their
  // fields.
  QWidget *mailBoxLabel_, *mailBoxNewLabel_;
  QPushButton* mailBoxNewChooser_;
  QComboBox* importFrom_;
  QSpinBox* orgLevel_;
  QListWidget* books_;
  QPushButton *addBook_, *editBook_, *deleteBook_;
};

}  // namespace qor::admin::setup
