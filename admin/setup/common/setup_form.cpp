#include "admin/setup/common/setup_form.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "admin/console/small_dialogs.h"
#include "admin/setup/common/page_flags.h"
#include "core/text_helpers.h"

static void InitMainWindowImages() { Q_INIT_RESOURCE(images); }

namespace qor::admin::setup {

QDialogButtonBox* AddSetupButtons(QDialog* dialog, const core::GatewayState& gateway, int helpContext,
                                  std::function<bool()> ok) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* okButton = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
  okButton->setObjectName("OKBtn");
  cancel->setObjectName("CancelBtn");
  help->setObjectName("HelpBtn");
  okButton->setDefault(true);
  QObject::connect(okButton, &QPushButton::clicked, dialog, [dialog, ok] {
    if (!ok || ok()) dialog->done(1);
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(2); });
  QObject::connect(help, &QPushButton::clicked, dialog,
                   [&gateway, helpContext] { core::ShowHelp(gateway, helpContext); });
  return buttons;
}

void SingleLineField(QLineEdit* edit) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
      QChar c = text[i];
      if (c == '\r' || c == '\n' || c == QChar(0)) {
        cut = i;
        break;
      }
    }
    if (cut >= 0) edit->setText(text.left(cut));
  });
}

void UpperCaseField(QLineEdit* edit) {
  SingleLineField(edit);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    // Only letters whose capital the settings' code page holds change.
    QString upper = text;
    for (QChar& c : upper) {
      QChar u = c.toUpper();
      if (u.unicode() <= 0xFF) c = u;
    }
    if (upper == text) return;
    int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(cursor);
  });
}

void PasswordField(QLineEdit* edit) {
  SingleLineField(edit);
  edit->setEchoMode(QLineEdit::Password);
}

void LoadPagesOnFirstShowing(QTabWidget* tabs, PageFlags& flags, std::function<void(int page)> load) {
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [&flags, load](int page) {
    if (flags.FirstShowing(page)) load(page);
  });
}

QIcon MainWindowImage(const std::string& name) {
  InitMainWindowImages();
  return QIcon(QString::fromStdString(":/steer32/" + name + ".png"));
}

int RunSetupDialog(QDialog* dialog) { return RunModal(dialog) == 1 ? 1 : 2; }

}  // namespace qor::admin::setup
