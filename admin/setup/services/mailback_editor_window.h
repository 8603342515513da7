// The topic editor of a mailback service: a plain text area in a fixed-pitch
// font with its menu and tool buttons, over the MailbackEditor logic.
#pragma once

#include <QDialog>

#include <string>

#include "admin/setup/services/mailback.h"

class QPlainTextEdit;

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

class MailbackEditorWindow : public QDialog {
 public:
  // path: the service directory + "\*.*" for a new topic, or + "\" + key.
  MailbackEditorWindow(const core::GatewayState& gateway, const std::string& path, QWidget* parent = nullptr);
  // Modal; returns when the editor closes.
  void Run();

  QPlainTextEdit* Text() const { return text_; }
  MailbackEditor& Logic() { return logic_; }

  void OpenFile();
  bool Save();
  bool SaveAs();

 protected:
  void reject() override;

 private:
  bool AskName(std::string& name);
  void Captioned();

  const core::GatewayState& gateway_;
  MailbackEditor logic_;
  QPlainTextEdit* text_;
  bool closing_ = false;
};

}  // namespace qor::admin::setup
