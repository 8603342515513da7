/*
 * Asks for the options and the file name of a users export, builds the lines and writes them to
 * the chosen file. UsersToTextFile drives it: while the duplicate list is shown the lines come
 * from its key lines and the option dialog is skipped; otherwise the dialog fills the export
 * options and UserExportLines builds the lines from them. Both paths then share the save dialog,
 * the write and the closing message. The option dialog lives on the stack, so its answers are
 * copied out before it goes.
 */
#include "admin/console/export_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/forms/frame_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "admin/console/user_export.h"
#include "core/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

UserToTextFileWindow::UserToTextFileWindow(QWidget* parent) : QDialog(parent) {
  FixedDialog(this, "UserToTextFile");
  setWindowTitle("User to Text File");
  auto* users = new QGroupBox;
  auto* usersLayout = new QVBoxLayout(users);
  const char* captions[] = {"Selected Users", "All Users in Selected Group", "All Users"};
  for (int i = 0; i < 3; ++i) {
    radios_[i] = new QRadioButton(captions[i]);
    usersLayout->addWidget(radios_[i]);
  }
  radios_[2]->setChecked(true);
  check1_ = new QCheckBox("Include Only Active Users");
  check1_->setChecked(true);
  check2_ = new QCheckBox("Include All Internet Addresses");
  check2_->setEnabled(false);

  // The active-users answer is copied into onlyActive_ when OK is taken; until then OnlyActive()
  // gives its initial true, whatever the box shows. Mode() and AllInternetAddresses() read their
  // widgets directly.
  DialogButtons row = OkCancelHelp(
      this,
      [this] {
        onlyActive_ = check1_->isChecked();
        return true;
      },
      [] { ui::ShowHelp("", 440); }, Qt::Vertical);
  ok_ = row.ok;
  QDialogButtonBox* buttons = row.row;

  auto* left = new QVBoxLayout;
  left->addWidget(users);
  left->addWidget(check1_);
  left->addWidget(check2_);
  left->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Turns a button's index into the mode number: the second button, index 1, gives 2. With no button
// checked it falls back to 3, all users.
int UserToTextFileWindow::Mode() const {
  for (int i = 0; i < 3; ++i)
    if (radios_[i]->isChecked()) return i + 1;
  return 3;
}

// A tick left in a disabled box counts as no.
bool UserToTextFileWindow::AllInternetAddresses() const { return check2_->isEnabled() && check2_->isChecked(); }

void UserToTextFileWindow::EnableAllInternetAddresses(bool on) { check2_->setEnabled(on); }

bool UsersToTextFile(QWidget* parent, AdminState& s, const ExportContext& c) {
  UserExportOptions o;
  o.columns = s.columnTable;
  o.currentGroup = s.currentGroup;
  o.selectedUsers = c.selectedUsers;
  o.hourMode = s.Records().AdminSettings.Hour;
  if (!c.duplicateListShown) {
    // A negative shownGroup means that no group is shown; 0 is a valid one and passes.
    if (s.shownGroup < 0) {
      ui::Beep();
      ui::MessageBox("You need to click on a group first!", "Nope", ui::Icon::kWarning);
      return false;
    }
    UserToTextFileWindow w(parent);
    w.EnableAllInternetAddresses(HasInternetColumn(s.columnTable));
    if (RunModal(&w) != QDialog::Accepted) return false;
    o.mode = w.Mode();
    o.onlyActive = w.OnlyActive();
    o.allInternetAddresses = w.AllInternetAddresses();
  }

  QFileDialog save(parent, "Enter Filename", FromAnsi(s.gateway.GatewayDir), "All Files (*.*)");
  save.setObjectName("SaveDialog");
  save.setAcceptMode(QFileDialog::AcceptSave);
  save.setOption(QFileDialog::DontUseNativeDialog);
  save.selectFile(FromAnsi(platform::fs::NativePath(s.gateway.Path("USERS.TXT"))));
  // Cancel and an empty selection both end here, before a status text is set or a line is built.
  if (RunModal(&save) != QDialog::Accepted || save.selectedFiles().isEmpty()) return false;
  const std::string target = ToAnsi(save.selectedFiles().front());

  if (c.status) c.status("Exporting Users...");
  std::vector<std::string> lines;
  bool ok = true;
  if (c.duplicateListShown) {
    for (const std::string& k : c.keyLines) lines.push_back(DuplicateExportLine(k));
  } else {
    ok = UserExportLines(s.gateway, o, lines);
  }
  std::string error;
  if (ok && !WriteExportFile(s.gateway, lines, target, &error)) {
    ui::MessageBox(error, "QOR Administrator", ui::Icon::kStop);
    ok = false;
  }
  // Reached after a failure too, so that the status text does not stay behind.
  if (c.status) c.status("");
  if (ok) ui::MessageBox(ExportDoneText(target), "QOR Administrator", ui::Icon::kInformation);
  return ok;
}

}  // namespace qor::admin
