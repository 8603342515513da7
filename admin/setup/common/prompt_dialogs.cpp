/*
 * Runs the setup dialogs' prompts as modal windows over parent_. Most prompts hand the window a
 * copy of the caller's value and write it back after an accept, so a cancel leaves the caller's
 * variable as it was; the forward address is handed over directly. Opening and saving a file share
 * one helper that differs by a flag. The two factories at the end decide whether a form gets these
 * windows or an object its caller already holds.
 */
#include "admin/setup/common/prompt_dialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "admin/forms/address_dialogs.h"
#include "admin/forms/select_user_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// "Text (*.txt)|*.txt|All (*.*)|*.*" -> "Text (*.txt);;All (*.*)"
QString QtFilter(const std::string& filter) {
  QStringList parts = FromAnsi(filter.empty() ? std::string("All Files (*.*)|*.*") : filter).split('|');
  QStringList out;
  // Splitting gives caption, pattern, caption, pattern. The even entries are enough, because Qt
  // reads the pattern from the parentheses in the caption.
  for (int i = 0; i < parts.size(); i += 2) out << parts[i];
  return out.join(";;");
}

bool RunFileDialog(QWidget* parent, const std::string& title, const std::string& filter, std::string& fileName,
                   bool save) {
  QFileDialog dialog(parent, FromAnsi(title), FromAnsi(fileName), QtFilter(filter));
  dialog.setObjectName(save ? "SaveDialog" : "OpenDialog");
  // Keeps Qt's own widget dialog in place of the platform's native file chooser.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
  } else {
    // Opening accepts one file that must exist; saving sets no file mode, so a new name can be
    // typed.
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // An accept with nothing selected counts as a cancel, which also keeps front() off an empty
  // list.
  if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = ToAnsi(dialog.selectedFiles().front());
  return true;
}

}  // namespace

int QtSetupPrompts::AskPostOffice(const std::string& title, std::string& line, int kind) {
  PostOfficeWindow window(state_, parent_);
  std::string edited = line;
  // Any answer but 1 becomes 2, and line is assigned after this test so that a cancel cannot alter
  // it.
  if (window.AskPostOffice(title, edited, kind) != 1) return 2;
  line = edited;
  return 1;
}

bool QtSetupPrompts::InputText(const std::string& title, const std::string& caption, std::string& text,
                               int maxLength, int helpContext) {
  InputDialog dialog;
  dialog.Title = title;
  dialog.Caption = caption;
  dialog.Text = text;
  dialog.MaxLength = maxLength;
  dialog.HelpContext = helpContext;
  if (!dialog.Execute(parent_)) return false;
  text = dialog.Text;
  return true;
}

bool QtSetupPrompts::ChooseDirectory(const std::string& title, std::string& directory, int helpContext) {
  DirDialog dialog;
  dialog.Title = title;
  dialog.Directory = directory;
  dialog.HelpContext = helpContext;
  if (!dialog.Execute(parent_)) return false;
  directory = dialog.Directory;
  return true;
}

void QtSetupPrompts::AskForwardAddress(int kind, std::string& address) {
  ForwardAddressWindow window(state_, parent_);
  // There is no result to test here: the window works on the caller's address itself, so what a
  // cancel leaves in it is up to the window.
  window.AskForwardAddress(kind, address);
}

int QtSetupPrompts::AskUser(int mode, std::int32_t& userNo, std::string& text) {
  SelectUserWindow window(state_, parent_);
  std::int32_t chosen = userNo;
  std::string chosenText = text;
  // Only a choice carries a user; a refused OK (-1) ends as a Cancel does.
  if (window.AskUser(static_cast<std::uint8_t>(mode), chosen, chosenText) != 1) return 2;
  userNo = chosen;
  text = chosenText;
  return 1;
}

bool QtSetupPrompts::OpenFileName(const std::string& title, const std::string& filter, std::string& fileName) {
  return RunFileDialog(parent_, title, filter, fileName, false);
}

bool QtSetupPrompts::SaveFileName(const std::string& title, const std::string& filter, std::string& fileName) {
  return RunFileDialog(parent_, title, filter, fileName, true);
}

SetupPromptsFactory QtPromptsFactory() {
  return [](core::GatewayState& state, QWidget* parent) -> std::shared_ptr<SetupPrompts> {
    return std::make_shared<QtSetupPrompts>(state, parent);
  };
}

SetupPromptsFactory FixedPrompts(SetupPrompts& prompts) {
  // The aliasing constructor with an empty owner gives a pointer that reaches prompts but never
  // deletes it. The referenced object must therefore outlive the factory and every pointer it
  // handed out.
  return [&prompts](core::GatewayState&, QWidget*) { return std::shared_ptr<SetupPrompts>(std::shared_ptr<void>(), &prompts); };
}

}  // namespace qor::admin::setup
