#include "admin/forms/frame_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "core/text_helpers.h"

namespace qor::admin {

namespace {

ShownHook& Hook() {
  static ShownHook hook;
  return hook;
}

}  // namespace

QPushButton* MakeButton(ButtonText text, ObjectName name, QWidget* owner) {
  auto* b = new QPushButton(text.text, owner);
  b->setObjectName(name.name);
  b->setAutoDefault(false);
  return b;
}

void FixedDialog(QDialog* dialog, const char* objectName) {
  dialog->setObjectName(objectName);
  dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

DialogButtons OkCancelHelp(QDialog* dialog, std::function<bool()> ok, std::function<void()> help,
                           Qt::Orientation orientation) {
  DialogButtons b;
  b.row = new QDialogButtonBox(orientation, dialog);
  b.ok = b.row->addButton("&OK", QDialogButtonBox::AcceptRole);
  b.cancel = b.row->addButton("&Cancel", QDialogButtonBox::RejectRole);
  b.ok->setObjectName("OKBtn");
  b.cancel->setObjectName("CancelBtn");
  b.ok->setDefault(true);
  QObject::connect(b.ok, &QPushButton::clicked, dialog, [dialog, ok] {
    if (!ok || ok()) dialog->done(1);
  });
  QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  if (help) {
    b.help = b.row->addButton("&Help", QDialogButtonBox::HelpRole);
    b.help->setObjectName("HelpBtn");
    QObject::connect(b.help, &QPushButton::clicked, dialog, help);
  }
  return b;
}

DialogButtons OkCancelHelp(QDialog* dialog, std::function<bool()> ok, const core::GatewayState& gateway,
                           int helpContext, Qt::Orientation orientation) {
  return OkCancelHelp(
      dialog, std::move(ok), [&gateway, helpContext] { core::ShowHelp(gateway, helpContext); }, orientation);
}

DialogButtons OkCancel(QDialog* dialog, std::function<bool()> ok, Qt::Orientation orientation) {
  return OkCancelHelp(dialog, std::move(ok), std::function<void()>{}, orientation);
}

ProfileFrame BuildProfileFrame(QDialog* dialog, const char* objectName, const QString& title,
                               std::function<bool()> ok, const core::GatewayState& gateway, int helpContext) {
  ProfileFrame f;
  FixedDialog(dialog, objectName);
  dialog->setWindowTitle(title);
  f.header = new QLabel;
  f.header->setObjectName("Header");
  QFont big = f.header->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  f.header->setFont(big);
  f.pages = new QTabWidget;
  // Every page's name stays readable at any font: no scroll arrows.
  f.pages->setUsesScrollButtons(false);
  auto* v = new QVBoxLayout(dialog);
  v->addWidget(f.header);
  v->addWidget(f.pages);
  f.buttons = OkCancelHelp(dialog, std::move(ok), gateway, helpContext);
  v->addWidget(f.buttons.row);
  return f;
}

void SetDialogShownHook(ShownHook hook) { Hook() = std::move(hook); }

int RunModal(QDialog* dialog) {
  if (Hook()) {
    QDialog* d = dialog;
    QTimer::singleShot(0, d, [d] {
      ShownHook hook = Hook();   // the hook may replace itself
      if (hook) hook(d);
    });
  }
  return dialog->exec();
}

}  // namespace qor::admin
