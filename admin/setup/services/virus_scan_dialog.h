// "Virus Scan Setup": the scanner's platform and command line, and the
// warning put into a message whose attachments were removed.
#pragma once

#include <QDialog>

#include "admin/setup/services/virus_scan.h"
#include "core/gateway_state.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace qor::admin {
}

namespace qor::admin::setup {

class VirusScanDialog : public QDialog {
 public:
  // The opening's clean-up runs here, whatever the administrator does next.
  explicit VirusScanDialog(core::GatewayState& state, QWidget* parent = nullptr);
  int Run();

  QTabWidget* Pages() const { return pages_; }
  QComboBox* Platform() const { return platform_; }
  QLineEdit* CommandLine() const { return command_; }
  QPlainTextEdit* Warning() const { return warning_; }

 private:
  bool Ok();

  VirusScanSetup logic_;
  QTabWidget* pages_;
  QComboBox* platform_;
  QLineEdit* command_;
  QPlainTextEdit* warning_;
};

}  // namespace qor::admin::setup
