/*
 * Puts a profile field in a row with its browse and Edit buttons and connects them to the dialogs
 * they open. A click reads the field through FileField, lets BrowseFor or EditFor choose the
 * starting values, runs the dialog and writes the outcome back through setText.
 */
#include "admin/console/profile_files_form.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>

#include "admin/forms/frame_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "core/gateway_state.h"
#include "platform/fs/fs.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin {

namespace fs = platform::fs;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// "Text (*.txt)|*.txt|All (*.*)|*.*" -> "Text (*.txt);;All (*.*)"
QString QtFilter(const std::string& filter) {
  QStringList parts = FromAnsi(filter).split('|');
  QStringList out;
  // Steps by two to keep the descriptions and drop the separate patterns; Qt takes the pattern
  // from the parentheses in each description.
  for (int i = 0; i < parts.size(); i += 2) out << parts[i];
  return out.join(";;");
}

void Browse(ProfileKind kind, ProfileFile file, const core::GatewayState& gateway, const FileField& access,
            QWidget* dialog) {
  FileBrowse b = BrowseFor(kind, file, gateway.GatewayDir, access.text());
  // The folder is built with a backslash, as in "/gw\SIGN", so it goes through NativePath before
  // Qt sees it.
  QFileDialog open(dialog, FromAnsi(b.title), QString::fromStdString(fs::NativePath(b.directory)),
                   QtFilter(b.filter));
  open.setObjectName("OpenDialog1");
  open.setFileMode(QFileDialog::ExistingFile);
  open.setOption(QFileDialog::DontUseNativeDialog);
  if (!b.fileName.empty()) open.selectFile(QString::fromStdString(fs::NativePath(b.fileName)));
  // Cancel leaves the field as it was.
  if (RunModal(&open) != QDialog::Accepted || open.selectedFiles().isEmpty()) return;
  access.setText(ToAnsi(open.selectedFiles().front()));
}

void Edit(ProfileKind kind, ProfileFile file, const core::GatewayState& gateway, const FileField& access,
          QWidget* dialog) {
  // Read once before the editor opens: this text chooses the file and is also what the field gets
  // back if the editor ends on UNTITLED.TXT.
  const std::string field = access.text();
  FileEdit e = EditFor(kind, file, gateway.GatewayDir, field);
  MemoDialog memo;
  memo.FileName = e.fileName;
  memo.Title = e.title;
  memo.Filter = file == ProfileFile::kSignature ? "Signature Files (*.TXT)|*.TXT|All Files (*.*)|*.*"
                                                : "Auto Reply Files (*.TXT)|*.TXT|All Files (*.*)|*.*";
  memo.Execute(dialog);
  // memo.FileName is read after Execute, so a name changed in the editor reaches the field.
  access.setText(FieldAfterEdit(field, memo.FileName));
}

}  // namespace

QWidget* FileFieldRow(QWidget* field, ProfileKind kind, ProfileFile file, const core::GatewayState& gateway,
                      FileField access, QWidget* dialog) {
  // Created without a parent, so the caller has to place the row in a layout or own it. Adding
  // field to the layout makes it a child of this row.
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  const bool sign = file == ProfileFile::kSignature;
  QPushButton* browse = MakeButton(ButtonText("---"), ObjectName(sign ? "Button10" : "Button11"));
  QPushButton* edit = MakeButton(ButtonText("Edit"), ObjectName(sign ? "BitBtn1" : "BitBtn2"));
  browse->setToolTip(sign ? "Choose a signature file" : "Choose an auto-reply file");
  edit->setToolTip(sign ? "Edit the signature file" : "Edit the auto-reply file");
  // The browse button is as narrow as its text allows.
  browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance("-----") + 16);
  h->addWidget(field, 1);
  h->addWidget(browse);
  h->addWidget(edit);
  // The lambdas copy access but hold gateway by reference, so gateway must outlive the dialog's
  // use of the buttons. With dialog as context, the connections end when it is destroyed.
  QObject::connect(browse, &QPushButton::clicked, dialog,
                   [=, &gateway] { Browse(kind, file, gateway, access, dialog); });
  QObject::connect(edit, &QPushButton::clicked, dialog, [=, &gateway] { Edit(kind, file, gateway, access, dialog); });
  return row;
}

}  // namespace qor::admin
