/*
 * Builds the one-page dialog that lists the Internet domains with their conversions and passes
 * what the user does on to logic_, a MessageConversion. The widgets hold no data of their own: a
 * handler changes the logic's lists, then Fill draws them all again. Nothing reaches the file
 * until Ok calls Save. An entry refused by the logic leaves the lists on screen as they were.
 */
#include "admin/setup/services/conversion_dialog.h"

#include <QDialogButtonBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/forms/io_error.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/common/setup_form.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

ConversionDialog::ConversionDialog(core::GatewayState& state, QWidget* parent)
    : QDialog(parent), state_(state), logic_(state) {
  setObjectName("TIntConversion");
  setWindowTitle("Message Conversion");
  PagesFrame frame = BuildPagesFrame(this, [this] { return Ok(); }, state, 162);
  pages_ = frame.pages;
  auto* page = new QWidget(pages_);
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel("Internet Domains:", page), 0, 0);
  domains_ = new QListWidget(page);
  domains_->setMinimumSize(260, 200);
  grid->addWidget(domains_, 1, 0, 4, 1);
  conversionLabel_ = new QLabel("Conversion:", page);
  grid->addWidget(conversionLabel_, 0, 1);
  conversion_ = new QComboBox(page);
  conversion_->setMinimumWidth(200);
  grid->addWidget(conversion_, 1, 1);
  add_ = MakeButton(ButtonText("&Add..."), ObjectName("AddBtn"), page);
  edit_ = MakeButton(ButtonText("&Edit..."), ObjectName("EditBtn"), page);
  delete_ = MakeButton(ButtonText("&Delete"), ObjectName("DeleteBtn"), page);
  grid->addLayout(CommandRow({add_, edit_, delete_}, Qt::Vertical), 2, 1);
  grid->setRowStretch(4, 1);
  pages_->addTab(page, "Internet Domain Conversion");

  // Clearing and refilling the list moves the current row too, so without this test Fill would
  // call Selected, which calls Fill again.
  connect(domains_, &QListWidget::currentRowChanged, this, [this] {
    if (!filling_) Selected();
  });
  connect(domains_, &QListWidget::itemDoubleClicked, this, [this] { EditClicked(); });
  // Qt sends activated only for a choice by the user, not for setCurrentIndex, so Fill needs no
  // guard here.
  connect(conversion_, &QComboBox::activated, this, [this](int i) { logic_.Choose(i); });
  connect(add_, &QPushButton::clicked, this, [this] { AddClicked(); });
  connect(edit_, &QPushButton::clicked, this, [this] { EditClicked(); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteClicked(); });

  int code = 0;
  // A failed read is shown, but the dialog still opens on whatever lists the logic then has.
  if (!logic_.Open(&code)) ShowIoError(code, logic_.FilePath() + " could not be read.");
  Fill();
}

// The widgets follow the logic's working lists.
void ConversionDialog::Fill() {
  filling_ = true;
  domains_->clear();
  for (const std::string& d : logic_.Domains()) domains_->addItem(FromAnsi(d));
  conversion_->clear();
  for (const std::string& e : logic_.Entries()) conversion_->addItem(FromAnsi(e));
  domains_->setCurrentRow(logic_.Shown());
  // With no domain shown the index is -1, which leaves the box blank while it is disabled.
  conversion_->setCurrentIndex(logic_.Shown() >= 0 ? logic_.Chosen() : -1);
  const bool shown = logic_.Shown() >= 0;
  for (QWidget* w : {static_cast<QWidget*>(conversionLabel_), static_cast<QWidget*>(conversion_),
                     static_cast<QWidget*>(edit_), static_cast<QWidget*>(delete_)})
    w->setEnabled(shown);
  filling_ = false;
}

void ConversionDialog::Selected() {
  logic_.Select(domains_->currentRow());
  Fill();
}

// Turns the logic's answer round and explains a refusal, so callers can return before Fill.
bool ConversionDialog::Refused(bool taken) {
  if (!taken)
    ui::MessageBox("An Internet domain may not contain \"=\".", "Message Conversion", ui::Icon::kWarning,
                   ui::Buttons::kOk);
  return !taken;
}

void ConversionDialog::AddClicked() {
  std::string text;
  if (!AskDomain("Add", text)) return;
  if (Refused(logic_.Add(text))) return;
  Fill();
}

void ConversionDialog::EditClicked() {
  if (logic_.Shown() < 0) return;
  // The input box starts with the present name; the copy keeps the logic's list unchanged until
  // Edit accepts the text.
  std::string text = logic_.Domains()[static_cast<std::size_t>(logic_.Shown())];
  if (!AskDomain("Edit", text)) return;
  if (Refused(logic_.Edit(text))) return;
  Fill();
}

void ConversionDialog::DeleteClicked() {
  if (logic_.Shown() < 0) return;
  if (ui::MessageBox("Delete Internet Domain?", "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return;
  logic_.DeleteShown();
  Fill();
}

// Callback given to the pages frame: true once the table is saved, false after the write error has
// been shown.
bool ConversionDialog::Ok() {
  int code = logic_.Save();
  if (code == 0) return true;
  ShowIoError(code, logic_.FilePath() + " could not be written.");
  return false;
}

// Text is both the offer and the answer, and keeps its old value on Cancel.
bool ConversionDialog::AskDomain(const char* title, std::string& text) {
  InputDialog input;
  input.Title = title;
  input.Caption = "Enter an Internet Domain";
  input.Text = text;
  if (!input.Execute(this)) return false;
  text = input.Text;
  return true;
}

// Folds each modal result other than 1 into 2.
int ConversionDialog::Run() { return RunModal(this) == 1 ? 1 : 2; }

}  // namespace qor::admin::setup
