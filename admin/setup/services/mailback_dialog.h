// The "QOR Mailback Setup" dialog: Qt's widgets wired to MailbackSetup.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "admin/setup/services/mailback.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace qor::admin {
class SetupForms;
}

namespace qor::admin::setup {

class MailbackDialog : public QDialog {
 public:
  MailbackDialog(core::GatewayState& state, QWidget* parent = nullptr);

  // Sets up the dialog for slot index (0: a new service) and runs it: 1
  // after OK, 2 after Cancel or when no service can be set up.
  int ShowService(int index);

  // The open box of "&Add..." (a file name, empty when cancelled); tests
  // put their own choice here.
  std::function<std::string()> chooseFile;

  QTabWidget* Pages() const { return pages_; }
  QListWidget* MessageFiles() const { return messages_; }
  QListWidget* AttachedFiles() const { return attached_; }

 protected:
  void reject() override;

 private:
  void Refill();
  void NewTopic();
  void EditTopic();
  void AddFile();
  // Saves the service; true when it was saved (the dialog then closes).
  bool Ok();

  core::GatewayState& state_;
  MailbackSetup logic_;
  QTabWidget* pages_;
  QLineEdit* name_;
  QLineEdit* address_;
  QListWidget* messages_;
  QListWidget* attached_;
  QPushButton* edit_;
  QPushButton* delete_;
  QPushButton* deleteFile_;
};

// Puts the mailback form into the table the console opens (kind 61).
void InstallMailbackForm(SetupForms& forms);

}  // namespace qor::admin::setup
