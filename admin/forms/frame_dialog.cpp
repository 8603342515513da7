/*
 * Gives dialogs their window flags, button rows and page frames, and runs them modally. The
 * OkCancelHelp overload with two callbacks makes the button box for its sibling, for OkCancel and
 * for BuildPagesFrame, on which BuildProfileFrame builds in turn. OK ends the dialog with 1, which
 * RunModal returns from exec. A frame is built first and its pages are filled later, so the Tab
 * order is settled only when the dialog is shown. The shown hook is one static shared by all
 * dialogs.
 */
#include "admin/forms/frame_dialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QEvent>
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
  // Made on first use, so it is ready even for a caller that runs during static initialisation.
  static ShownHook hook;
  return hook;
}

// The pages are filled after the frame is built, so their controls would
// follow the buttons in the Tab order; at the first showing the buttons move
// back behind everything else.
class ButtonsLastInTabOrder : public QObject {
 public:
  ButtonsLastInTabOrder(QDialog* dialog, const DialogButtons& buttons) : QObject(dialog), buttons_(buttons) {
    dialog->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      // Removing the filter makes this happen once; later showings keep the order.
      watched->removeEventFilter(this);
      // The focus chain is a ring, so the widget before the dialog is the last one. With fields f1
      // and f2 added after the buttons it is f2, and the loop links f2, OK, Cancel, Help.
      QWidget* last = static_cast<QWidget*>(watched)->previousInFocusChain();
      for (QPushButton* b : {buttons_.ok, buttons_.cancel, buttons_.help}) {
        if (!b) continue;
        if (b != last) QWidget::setTabOrder(last, b);
        last = b;
      }
    }
    // False lets the dialog handle the event as usual.
    return false;
  }

 private:
  DialogButtons buttons_;
};

}  // namespace

QPushButton* MakeButton(ButtonText text, ObjectName name, QWidget* owner) {
  auto* b = new QPushButton(text.text, owner);
  b->setObjectName(name.name);
  // Push buttons in a QDialog are auto-default unless told otherwise, and the focused one would
  // then take Enter from the default button.
  b->setAutoDefault(false);
  return b;
}

void FixedDialog(QDialog* dialog, const char* objectName) {
  dialog->setObjectName(objectName);
  // Replaces all the flags at once. Qt hides a visible window when its flags change, so call this
  // before showing the dialog.
  dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

QBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons, Qt::Orientation orientation) {
  const bool row = orientation == Qt::Horizontal;
  auto* layout = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // The stretch goes before the buttons in a row and after them in a column, which gives the right
  // and top alignment.
  if (row) layout->addStretch(1);
  for (QPushButton* b : buttons) layout->addWidget(b);
  if (!row) layout->addStretch(1);
  // An empty list has no first element to dereference.
  if (buttons.size() > 0) (*buttons.begin())->setDefault(true);
  return layout;
}

QBoxLayout* CommandRow(std::initializer_list<QPushButton*> buttons, Qt::Orientation orientation) {
  auto* layout = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  for (QPushButton* b : buttons) layout->addWidget(b);
  layout->addStretch(1);
  return layout;
}

void SizableWindow(QDialog* dialog, const char* objectName) {
  dialog->setObjectName(objectName);
  dialog->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowMinMaxButtonsHint);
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
    // When ok returns false the dialog stays open with its input kept.
    if (!ok || ok()) dialog->done(1);
  });
  QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Without a help function b.help stays null, which users of DialogButtons must expect.
  if (help) {
    b.help = b.row->addButton("&Help", QDialogButtonBox::HelpRole);
    b.help->setObjectName("HelpBtn");
    QObject::connect(b.help, &QPushButton::clicked, dialog, help);
  }
  return b;
}

DialogButtons OkCancelHelp(QDialog* dialog, std::function<bool()> ok, const core::GatewayState& gateway,
                           int helpContext, Qt::Orientation orientation) {
  // The gateway is captured by reference and must outlive the dialog.
  return OkCancelHelp(
      dialog, std::move(ok), [&gateway, helpContext] { core::ShowHelp(gateway, helpContext); }, orientation);
}

DialogButtons OkCancel(QDialog* dialog, std::function<bool()> ok, Qt::Orientation orientation) {
  return OkCancelHelp(dialog, std::move(ok), std::function<void()>{}, orientation);
}

PagesFrame BuildPagesFrame(QDialog* dialog, std::function<bool()> ok, std::function<void()> help) {
  PagesFrame f;
  f.pages = new QTabWidget;
  f.pages->setUsesScrollButtons(false);
  // This becomes the dialog's own layout, so the dialog must not have one yet; BuildProfileFrame
  // relies on its being a QVBoxLayout.
  auto* v = new QVBoxLayout(dialog);
  v->addWidget(f.pages);
  f.buttons = OkCancelHelp(dialog, std::move(ok), std::move(help));
  v->addWidget(f.buttons.row);
  // Owned by the dialog. It copies the button pointers, so it comes after they are set.
  new ButtonsLastInTabOrder(dialog, f.buttons);
  return f;
}

PagesFrame BuildPagesFrame(QDialog* dialog, std::function<bool()> ok, const core::GatewayState& gateway,
                           int helpContext) {
  return BuildPagesFrame(dialog, std::move(ok), [&gateway, helpContext] { core::ShowHelp(gateway, helpContext); });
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
  PagesFrame pages = BuildPagesFrame(dialog, std::move(ok), gateway, helpContext);
  // BuildPagesFrame has already placed the pages and buttons; index 0 puts the header above both.
  static_cast<QVBoxLayout*>(dialog->layout())->insertWidget(0, f.header);
  f.pages = pages.pages;
  f.buttons = pages.buttons;
  return f;
}

void SetDialogShownHook(ShownHook hook) { Hook() = std::move(hook); }

int RunModal(QDialog* dialog) {
  if (Hook()) {
    QDialog* d = dialog;
    // The zero timer fires only once exec runs its event loop. With the dialog as context, the
    // call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, d, [d] {
      ShownHook hook = Hook();   // the hook may replace itself
      if (hook) hook(d);
    });
  }
  return dialog->exec();
}

}  // namespace qor::admin
