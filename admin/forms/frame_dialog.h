// The frame every dialog of the administrator is built in: its window flags,
// one way to make a button, the OK/Cancel/Help row, the profile frame (a large
// header over tabbed pages) and the modal run that tests can answer.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>

class QBoxLayout;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace qor::core {
class GatewayState;
}

namespace qor::admin {

// A button's caption ("&OK") and its object name ("OKBtn") are two types, so
// that a call with them swapped does not compile.
struct ButtonText {
  explicit ButtonText(QString t) : text(std::move(t)) {}
  explicit ButtonText(const char* t) : text(QString::fromUtf8(t)) {}
  QString text;
};
struct ObjectName {
  explicit ObjectName(const char* n) : name(n) {}
  const char* name;
};

// A push button that is never the default by accident (Enter stays with OK).
QPushButton* MakeButton(ButtonText text, ObjectName name, QWidget* owner = nullptr);

// A dialog of fixed size with a title bar and its close box.
void FixedDialog(QDialog* dialog, const char* objectName);
// A window the administrator may resize, minimise and maximise (the text
// editors).
void SizableWindow(QDialog* dialog, const char* objectName);

// A dialog's own buttons (made by MakeButton) in the order given: a row
// pushed to the right or, with Qt::Vertical, a column pushed to the top. The
// first is the default button (Enter).
QBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons, Qt::Orientation orientation = Qt::Horizontal);
// The commands of a list (Add..., Edit..., Delete) in a row from the left
// or, with Qt::Vertical, a column from the top; none is the default.
QBoxLayout* CommandRow(std::initializer_list<QPushButton*> buttons, Qt::Orientation orientation = Qt::Horizontal);

struct DialogButtons {
  QDialogButtonBox* row = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* help = nullptr;
};

// "&OK" (default; the dialog closes with 1 when ok returns true, or at once
// when ok is empty), "&Cancel" (the dialog's reject, as Esc) and "&Help"
// (none when help is empty), in a row or, with Qt::Vertical, a column.
DialogButtons OkCancelHelp(QDialog* dialog, std::function<bool()> ok, std::function<void()> help,
                           Qt::Orientation orientation = Qt::Horizontal);
// The same, Help showing a context of the gateway's help file.
DialogButtons OkCancelHelp(QDialog* dialog, std::function<bool()> ok, const core::GatewayState& gateway,
                           int helpContext, Qt::Orientation orientation = Qt::Horizontal);
// "&OK" (default) and "&Cancel" alone.
DialogButtons OkCancel(QDialog* dialog, std::function<bool()> ok = {}, Qt::Orientation orientation = Qt::Horizontal);

// A setup form: tabbed pages (every page's name in sight, never behind
// scroll arrows) over the OK/Cancel/Help row.
struct PagesFrame {
  QTabWidget* pages = nullptr;
  DialogButtons buttons;
};
PagesFrame BuildPagesFrame(QDialog* dialog, std::function<bool()> ok, std::function<void()> help);
PagesFrame BuildPagesFrame(QDialog* dialog, std::function<bool()> ok, const core::GatewayState& gateway,
                           int helpContext);

// A profile: a large bold header over tabbed pages over the button row.
struct ProfileFrame {
  QLabel* header = nullptr;
  QTabWidget* pages = nullptr;
  DialogButtons buttons;
};
ProfileFrame BuildProfileFrame(QDialog* dialog, const char* objectName, const QString& title,
                               std::function<bool()> ok, const core::GatewayState& gateway, int helpContext);

// Called with the dialog while it is shown (tests answer it from here).
using ShownHook = std::function<void(QDialog*)>;
void SetDialogShownHook(ShownHook hook);
// Shows the dialog modally; its result (1 after OK).
int RunModal(QDialog* dialog);

}  // namespace qor::admin
