/*
 * Shows the country list and, on top of it, a small editor for one entry. The list dialog hands
 * the editor a temporary CountryCodeEdit; after its OK the entry goes to CountryCodeSetup, and
 * ShowRows refills the widget from the sorted rows. A row's position in the tree is its index in
 * Rows(), so the two must be kept in the same order. Files are written when the list dialog's own
 * OK calls Save.
 */
#include "admin/setup/modem/country_code_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/forms/frame_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/common/setup_form.h"
#include "admin/setup/modem/country_code.h"
#include "admin/setup/modem/paging_dialog.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

CountryCodeEditDialog::CountryCodeEditDialog(CountryCodeEdit& logic, const QString& caption, QWidget* parent)
    : QDialog(parent), logic_(logic) {
  FixedDialog(this, "TCountryCodeEdit");
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  country_ = new QLineEdit(FromAnsi(logic_.entry.country));
  country_->setObjectName("CountryEdit");
  code_ = new QLineEdit(FromAnsi(logic_.entry.code));
  code_->setObjectName("CodeEdit");
  prefix_ = new QLineEdit(FromAnsi(logic_.entry.prefix));
  prefix_->setObjectName("PrefixEdit");
  for (QLineEdit* e : {country_, code_, prefix_}) {
    SingleLineField(e);
    e->setMinimumWidth(200);
    // Connected after the texts are filled in, when ok_ is not yet set, so Changed cannot run
    // before the button exists.
    connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
  }
  fields->addRow("Country:", country_);
  fields->addRow("Country Code:", code_);
  fields->addRow("International Prefix:", prefix_);
  layout->addLayout(fields);
  DialogButtons buttons = OkCancel(this, [this] {
    Changed();
    return logic_.Save();
  });
  ok_ = buttons.ok;
  layout->addWidget(buttons.row);
  // Sets the first state of OK: disabled for a new entry, whose country and code are empty.
  Changed();
  setFixedSize(sizeHint());
}

// Replaces the whole entry from the three fields, in the member order of CountryEntry: country,
// code, prefix.
void CountryCodeEditDialog::Changed() {
  logic_.entry = {ToAnsi(country_->text()), ToAnsi(code_->text()), ToAnsi(prefix_->text())};
  ok_->setEnabled(logic_.OkEnabled());
}

int CountryCodeEditDialog::Run() { return RunSetupDialog(this); }

CountryCodeDialog::CountryCodeDialog(const core::GatewayState& gateway, CountryCodeSetup& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
  FixedDialog(this, "TCountryCode");
  setWindowTitle("Country Codes");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select QOR Location:"));
  auto* row = new QHBoxLayout;
  list_ = new QTreeWidget;
  list_->setObjectName("CountryList");
  ConfigureRowList(list_, {"Country Code", "International Prefix"}, {160, 99});
  list_->setMinimumSize(300, 220);
  row->addWidget(list_, 1);
  QPushButton* add = MakeButton(ButtonText("&Add..."), ObjectName("AddBtn"));
  edit_ = MakeButton(ButtonText("&Edit..."), ObjectName("EditBtn"));
  row->addLayout(CommandRow({add, edit_}, Qt::Vertical));
  layout->addLayout(row);
  QDialogButtonBox* buttons = AddSetupButtons(this, gateway, kCountryCodeHelp, [this] { return logic_.Save(); });
  ok_ = buttons->findChild<QPushButton*>("OKBtn");
  layout->addWidget(buttons);

  connect(add, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(edit_, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { EditClick(); });
  // With no current item the selection becomes -1, which disables both OK and Edit. Filling the
  // list can also end up here, which ShowRows allows for.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
    logic_.selected = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    ok_->setEnabled(logic_.OkEnabled());
    edit_->setEnabled(logic_.OkEnabled());
  });

  // Loading comes after the connections and the button lookup, because ShowRows uses ok_ and edit_
  // and selecting a row runs the handler above.
  logic_.Open();
  ShowRows();
  setFixedSize(sizeHint());
}

// Refilling can change the current item, and the handler then overwrites logic_.selected. The
// index is therefore saved first and put back afterwards; after an Add that placed its row at 2,
// row 2 is current again, and -1 stays -1.
void CountryCodeDialog::ShowRows() {
  const int keep = logic_.selected;
  FillRows(list_, logic_.Rows(), QIcon());
  if (keep >= 0 && keep < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(keep));
  logic_.selected = keep;
  ok_->setEnabled(logic_.OkEnabled());
  edit_->setEnabled(logic_.OkEnabled());
}

// The editor works on a local entry, so leaving it without OK changes nothing in the list.
void CountryCodeDialog::AddClick() {
  CountryCodeEdit edit;
  CountryCodeEditDialog dialog(edit, "Add Country", this);
  if (dialog.Run() != 1) return;
  logic_.Add(edit.entry);
  ShowRows();
}

void CountryCodeDialog::EditClick() {
  // A double click arrives here without passing the Edit button's enabled state, so the selection
  // is checked again.
  if (!logic_.OkEnabled()) return;
  const auto row = static_cast<std::size_t>(logic_.selected);
  CountryCodeEdit edit;
  edit.entry = CountryEntryOf(logic_.Rows()[row]);
  CountryCodeEditDialog dialog(edit, "Edit Country", this);
  if (dialog.Run() != 1) return;
  // The index is the one taken before the editor opened; the edited row may move in the order, and
  // ShowRows then follows logic_.selected to its new place.
  logic_.Edit(row, edit.entry);
  ShowRows();
}

int CountryCodeDialog::Run() { return RunSetupDialog(this); }

}  // namespace qor::admin::setup
