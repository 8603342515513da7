/*
 * Two modal dialogs that turn typed fields into address text: one for a forward address, the other
 * for a post office line. The windows only hold widgets and move text between them and the helper
 * functions, which parse, build and decide whether OK is allowed. Each edit that matters to that
 * decision is connected to Update, which sets the OK button anew. Text is converted with FromAnsi
 * on its way into the widgets and with ToAnsi on its way out. Both windows fill their variable
 * parts in the Ask method, just before the dialog runs.
 */
#include "admin/forms/address_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/forms/address_forms.h"
#include "admin/forms/frame_dialog.h"
#include "admin/forms/fields_form.h"
#include "core/gateway_state.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// OK (default), Cancel and Help in a row at the bottom right; Help shows the
// context *help holds when pressed.
QDialogButtonBox* ButtonRow(QDialog* d, const core::GatewayState& gw, QPushButton** ok, const int* help) {
  // The number is read through the pointer when Help is pressed, so a window can change its
  // context after the row is made. The gateway state and the number must therefore both outlive
  // the dialog.
  DialogButtons b = OkCancelHelp(d, {}, [&gw, help] { core::ShowHelp(gw, *help); });
  *ok = b.ok;
  return b.row;
}

}  // namespace

ForwardAddressWindow::ForwardAddressWindow(core::GatewayState& gateway, QWidget* parent)
    : QDialog(parent), state_(gateway) {
  FixedDialog(this, "ForwardAddress");
  auto* internet = new QGroupBox("Internet:");
  auto* f1 = new QFormLayout(internet);
  edit1_ = new QLineEdit;
  edit1_->setMinimumWidth(300);
  conversion_ = new QComboBox;
  for (std::string_view name : ConversionNames()) conversion_->addItem(FromAnsi(name));
  // The labels of both group boxes share one width so the edits line up.
  auto label = [this](const char* text) {
    auto* l = new QLabel(text);
    // Measured on the longest label, with a little room added.
    l->setMinimumWidth(fontMetrics().horizontalAdvance("Character Conversion:") + 4);
    return l;
  };
  f1->addRow(label("Internet Address:"), edit1_);
  f1->addRow(label("Character Conversion:"), conversion_);
  auto* mci = new QGroupBox("MCI Mail:");
  auto* f2 = new QFormLayout(mci);
  edit2_ = new QLineEdit;
  edit3_ = new QLineEdit;
  edit4_ = new QLineEdit;
  f2->addRow(label("Full Name:"), edit2_);
  f2->addRow(label("MCI Mail Account ID:"), edit3_);
  f2->addRow(label("MBX:"), edit4_);
  auto* v = new QVBoxLayout(this);
  v->addWidget(internet);
  v->addWidget(mci);
  // This sets ok_, which Update uses, so it has to come before the first call of Update.
  v->addWidget(ButtonRow(this, state_, &ok_, &help_));
  connect(edit1_, &QLineEdit::textChanged, this, [this] { Update(); });
  connect(edit2_, &QLineEdit::textChanged, this, [this] { Update(); });
  Update();
}

void ForwardAddressWindow::Update() {
  // Only the Internet address and the full name decide. The account ID and MBX are not asked here,
  // which is why their edits are not connected.
  ok_->setEnabled(ForwardOkEnabled(ToAnsi(edit1_->text()), ToAnsi(edit2_->text())));
}

// address is emptied before the dialog runs, so an empty result tells the caller that the user
// cancelled.
void ForwardAddressWindow::AskForwardAddress(int kind, std::string& address) {
  setWindowTitle(FromAnsi(ForwardCaption(kind)));
  help_ = ForwardHelpContext(kind);
  conversion_->setCurrentIndex(0);
  address.clear();
  if (RunModal(this) != QDialog::Accepted) return;
  std::string internet = ToAnsi(edit1_->text());
  // The Internet address wins when both groups are filled in, and the MCI fields are then ignored.
  if (!internet.empty()) {
    address = BuildInternetForward(ToAnsi(conversion_->currentText()), InternetGate(state_), internet);
  } else {
    address = BuildMciForward(MciGate(state_), ToAnsi(edit2_->text()), ToAnsi(edit3_->text()),
                              ToAnsi(edit4_->text()));
  }
}

// Builds the form with two edits and a dash between them. AskPostOffice rearranges it for each
// kind, so the captions and the state of OK are not settled here.
PostOfficeWindow::PostOfficeWindow(core::GatewayState& gateway, QWidget* parent) : QDialog(parent), state_(gateway) {
  FixedDialog(this, "AddPostOffice");
  label1_ = new QLabel;
  label2_ = new QLabel;
  label3_ = new QLabel;
  edit1_ = new QLineEdit;
  edit2_ = new QLineEdit;
  auto* names = new QGridLayout;
  names->addWidget(label1_, 0, 0);
  names->addWidget(label2_, 0, 2);
  names->addWidget(edit1_, 1, 0);
  names->addWidget(label3_, 1, 1);
  names->addWidget(edit2_, 1, 2);
  memo_ = new QPlainTextEdit;
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setMinimumSize(360, 120);
  group_ = new QCheckBox("Create a User Group with Post Office Name");
  group_->setChecked(true);
  auto* v = new QVBoxLayout(this);
  // The grid must stay the first item of the layout, because AskPostOffice fetches it by index 0.
  v->addLayout(names);
  v->addWidget(new QLabel("Internet Domain Names:"));
  v->addWidget(memo_);
  v->addWidget(group_);
  // Static because the Help button keeps its address after the constructor has returned.
  static const int help = 300;
  v->addWidget(ButtonRow(this, state_, &ok_, &help));
  connect(edit1_, &QLineEdit::textChanged, this, [this] { Update(); });
  connect(edit2_, &QLineEdit::textChanged, this, [this] { Update(); });
}

void PostOfficeWindow::Update() {
  PostOfficeFields f;
  // The enabled state of the first edit serves as the mark for the form with two edits. Its
  // visibility would not do: Qt reports a child as not visible until the dialog is shown, and
  // Update runs before that.
  f.twoEdits = edit1_->isEnabled();
  f.edit1 = ToAnsi(edit1_->text());
  f.edit2 = ToAnsi(edit2_->text());
  ok_->setEnabled(PostOfficeOkEnabled(f));
}

// Shows the line for editing and returns 1 for OK or 2 otherwise. With OK, line receives the name
// and the domain names together.
int PostOfficeWindow::AskPostOffice(const std::string& caption, std::string& line, int kind) {
  setWindowTitle(FromAnsi(caption));
  PostOfficeFields f = ParsePostOfficeLine(line, kind);
  label1_->setText(FromAnsi(PostOfficeLabel1(kind)));
  label2_->setText(FromAnsi(PostOfficeLabel2(kind)));
  label2_->setVisible(f.twoEdits);
  label3_->setText(f.twoEdits ? "-" : "");
  label3_->setVisible(f.twoEdits);
  edit1_->setVisible(f.twoEdits);
  // Must be set before the texts below, since setting them can trigger Update, which reads this
  // state.
  edit1_->setEnabled(f.twoEdits);
  auto* grid = static_cast<QGridLayout*>(layout()->itemAt(0)->layout());
  // Taken out of the grid and put back with the span that fits the form. Removing a widget from a
  // layout does not delete it or change its parent.
  grid->removeWidget(edit2_);
  grid->removeWidget(label1_);
  if (f.twoEdits) {
    grid->addWidget(label1_, 0, 0);
    grid->addWidget(edit2_, 1, 2);
  } else {
    // With the first edit and the dash hidden, the label and the remaining edit take up all three
    // columns.
    grid->addWidget(label1_, 0, 0, 1, 3);
    grid->addWidget(edit2_, 1, 0, 1, 3);
  }
  edit1_->setText(FromAnsi(f.edit1));
  edit2_->setText(FromAnsi(f.edit2));
  QStringList lines;
  for (const std::string& m : f.memo) lines << FromAnsi(m);
  memo_->setPlainText(lines.join('\n'));
  Update();
  bool ok = RunModal(this) == QDialog::Accepted;
  f.edit1 = ToAnsi(edit1_->text());
  f.edit2 = ToAnsi(edit2_->text());
  std::string name = PostOfficeName(f);
  // Set before the answer is checked, so after Cancel the caller's line holds the bare name
  // without domain names.
  line = name;
  if (!ok) return 2;
  // The group is made only after OK, and only when the box is still checked.
  if (group_->isChecked()) EnsurePostOfficeGroup(state_, name);
  std::vector<std::string> memo;
  QString text = memo_->toPlainText();
  // Splitting an empty text would give one empty entry, so the list is left empty instead. Blank
  // lines between others are passed on as empty entries.
  if (!text.isEmpty()) {
    for (const QString& l : text.split('\n')) memo.push_back(ToAnsi(l));
  }
  line = BuildPostOfficeLine(name, memo);
  return 1;
}

}  // namespace qor::admin
