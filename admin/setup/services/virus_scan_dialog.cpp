/*
 * Shows the virus scan settings and hands them back on OK. The constructor builds the widgets,
 * lets logic_ read the stored values and then fills the widgets from them; Ok copies the widgets
 * into logic_ and saves. Text goes through FromAnsi on its way in and ToAnsi on its way out.
 */
#include "admin/setup/services/virus_scan_dialog.h"

#include <QDialogButtonBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/common/setup_form.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

VirusScanDialog::VirusScanDialog(core::GatewayState& state, QWidget* parent) : QDialog(parent), logic_(state) {
  setObjectName("TVirusScanSetup");
  setWindowTitle("Virus Scan Setup");
  // The frame calls Ok through this lambda; a false result, passed on from Save, keeps the dialog
  // open.
  PagesFrame frame = BuildPagesFrame(this, [this] { return Ok(); }, state, 310);
  pages_ = frame.pages;
  auto* page = new QWidget(pages_);
  auto* v = new QVBoxLayout(page);
  v->addWidget(new QLabel("Platform:", page));
  platform_ = new QComboBox(page);
  // The names stand in the order of VirusPlatform, so a plain cast turns the index into the
  // platform and back.
  for (const std::string& name : VirusPlatformNames()) platform_->addItem(FromAnsi(name));
  v->addWidget(platform_);
  v->addWidget(new QLabel("Virus Scan Application Command Line:", page));
  command_ = new QLineEdit(page);
  v->addWidget(command_);
  v->addWidget(new QLabel("Virus Error Message:", page));
  warning_ = new QPlainTextEdit(page);
  warning_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  warning_->setLineWrapMode(QPlainTextEdit::NoWrap);
  warning_->setMinimumSize(420, 160);
  v->addWidget(warning_);
  pages_->addTab(page, "General");

  {
    platform::ui::BusyCursor busy;
    logic_.Open();
  }
  platform_->setCurrentIndex(static_cast<int>(logic_.platform));
  command_->setText(FromAnsi(logic_.commandLine));
  QStringList lines;
  for (const std::string& line : logic_.warning) lines << FromAnsi(line);
  warning_->setPlainText(lines.join('\n'));
}

bool VirusScanDialog::Ok() {
  logic_.platform = static_cast<VirusPlatform>(platform_->currentIndex());
  logic_.commandLine = ToAnsi(command_->text());
  logic_.warning.clear();
  const QString text = warning_->toPlainText();
  // Splitting an empty text gives one empty line, which would be saved as a lone line end; this
  // check keeps the list empty.
  if (!text.isEmpty())
    for (const QString& line : text.split('\n')) logic_.warning.push_back(ToAnsi(line));
  return logic_.Save();
}

int VirusScanDialog::Run() { return RunModal(this) == 1 ? 1 : 2; }

}  // namespace qor::admin::setup
