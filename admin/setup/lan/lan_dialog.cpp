/*
 * Runs the tabbed form that the LAN modules share: the post-office group, the addresses page with
 * its live examples, and the OK handling. A derived form calls the helpers here to place groups
 * and buttons, and supplies FillPage and Collect for its own fields. The logic object holds the
 * data; controls are filled from it when a page is shown and read back before OK or an example.
 * The flag filling_ marks changes made by the program, so that most signal handlers ignore them.
 * Run must be used to open the form, since it fills page 0.
 */
#include "admin/setup/lan/lan_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/setup/common/setup_form.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// The position in the list is the value itself: 0 means all characters and 3 means three.
// FillAddresses and RulesFromControls use the count directly as the index.
const char* const kCountItems[] = {"All Characters", "1", "2", "3", "4", "5", "6", "7", "8"};
// The order must match the Separator enum, because indexes and enum values are cast into each
// other.
const char* const kSeparatorItems[] = {".  (period)", "-  (dash)", "_ (underscore)", "None"};

// Both boxes start with the same four forms at 0 to 3. In the secondary box entry 4 is "None",
// while in the primary box it can be "MS Exchange SMTP". So kNone is mapped by hand for the
// secondary box, and the other forms use their enum value.
int FormIndex(AddressForm form, bool secondary) {
  if (secondary && form == AddressForm::kNone) return 4;
  return static_cast<int>(form);
}

// The reverse of FormIndex. Qt gives -1 when nothing is selected, which becomes form 0.
AddressForm FormOfIndex(int index, bool secondary) {
  if (secondary && index == 4) return AddressForm::kNone;
  return static_cast<AddressForm>(index < 0 ? 0 : index);
}

}  // namespace

LanSetupDialog::LanSetupDialog(core::GatewayState& state, LanSetup& logic, QWidget* parent)
    : QDialog(parent), state_(state), logic_(logic) {
  const LanModuleInfo& info = logic_.Info();
  FixedDialog(this, info.className.c_str());
  setWindowTitle(FromAnsi(info.caption));
  // The OK action. The logic checks and stores its own fields, so the controls must be copied into
  // it before OkClick; only a result of 1 counts as success.
  PagesFrame frame = BuildPagesFrame(this, [this] {
    Collect();
    RulesFromControls();
    return logic_.OkClick() == 1;
  }, state_, info.helpContext);
  tabs_ = frame.pages;
  tabs_->setObjectName("Notebook");
  // One tab for each name, in order, so that a tab's index is the page number used by the logic.
  for (const std::string& name : info.pages) {
    auto* page = new QWidget;
    page->setObjectName(FromAnsi(name));
    tabs_->addTab(page, FromAnsi(name));
  }

  // The post-office group; the module's page layout places it.
  poGroup_ = new QGroupBox(FromAnsi(info.groupCaption));
  poGroup_->setObjectName("PostOfficeGroup");
  auto* grid = new QGridLayout(poGroup_);
  grid->addWidget(new QLabel(FromAnsi(info.listLabel)), 0, 0);
  grid->addWidget(new QLabel("Internet Domains:"), 0, 2);
  poList_ = new QListWidget;
  poList_->setObjectName("PostOfficeList");
  domainList_ = new QListWidget;
  domainList_->setObjectName("DomainList");
  for (QListWidget* l : {poList_, domainList_}) {
    l->setIconSize(QSize(16, 16));
    l->setMinimumSize(190, 110);
  }
  auto* arrows = new QVBoxLayout;
  up_ = new QToolButton;
  down_ = new QToolButton;
  up_->setObjectName("UpBtn");
  down_->setObjectName("DownBtn");
  up_->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  down_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  arrows->addStretch(1);
  arrows->addWidget(up_);
  arrows->addWidget(down_);
  arrows->addStretch(1);
  up_->setVisible(info.arrows);
  down_->setVisible(info.arrows);
  grid->addWidget(poList_, 1, 0);
  grid->addLayout(arrows, 1, 1);
  grid->addWidget(domainList_, 1, 2);
  add_ = MakeButton(ButtonText("&Add..."), ObjectName("AddBtn"));
  edit_ = MakeButton(ButtonText("&Edit..."), ObjectName("EditBtn"));
  delete_ = MakeButton(ButtonText("&Delete"), ObjectName("DeleteBtn"));
  grid->addLayout(CommandRow({add_, edit_, delete_}), 2, 0, 1, 3);

  connect(add_, &QPushButton::clicked, this, [this] {
    Collect();   // MS Mail proposes from the data directory as typed
    // After each successful change the lists are rebuilt from the logic, which has already set the
    // new selection.
    if (logic_.AddPostOffice()) Refill(logic_.PostOffices().Selected());
  });
  // One action for three triggers: the Edit button and a double click in either list.
  auto edit = [this] {
    if (logic_.EditPostOffice()) Refill(logic_.PostOffices().Selected());
  };
  connect(edit_, &QPushButton::clicked, this, edit);
  connect(poList_, &QListWidget::itemDoubleClicked, this, edit);
  connect(domainList_, &QListWidget::itemDoubleClicked, this, edit);
  connect(delete_, &QPushButton::clicked, this, [this] {
    // -1 asks for no selection, as the deleted entry's row may now belong to another one.
    if (logic_.DeletePostOffice()) Refill(-1);
  });
  connect(up_, &QToolButton::clicked, this, [this] {
    if (logic_.MovePostOfficeUp()) Refill(logic_.PostOffices().Selected());
  });
  connect(down_, &QToolButton::clicked, this, [this] {
    if (logic_.MovePostOfficeDown()) Refill(logic_.PostOffices().Selected());
  });
  connect(poList_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing the list in Refill reports row -1. Without this test that would overwrite the
    // selection that Refill has just set, before setCurrentRow reads it.
    if (filling_) return;
    // Only the domains and the commands follow: rebuilding the list under
    // the mouse would lose the press of a double click.
    logic_.PostOffices().Select(row);
    ShowSelection();
  });
  // The domain list is for display only.
  connect(domainList_, &QListWidget::itemSelectionChanged, this, [this] {
    // clearSelection sends this same signal again; the test for an empty selection ends the
    // repetition.
    if (!domainList_->selectedItems().isEmpty()) domainList_->clearSelection();
  });

  int addresses = logic_.AddressesPage();
  // A negative number means that the module has no addresses page. Its controls then don't exist,
  // which is why the later methods test for it.
  if (addresses >= 0) BuildAddressesPage(Page(addresses));
  // Connected only after the tabs are in place: adding the first tab changes the current page, and
  // FillPage would then run before the derived form has made its controls.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
    // Controls are filled only if ShowPage returns true. Otherwise they keep what the user has
    // entered.
    if (logic_.ShowPage(page)) {
      filling_ = true;
      FillPage(page);
      if (page == logic_.AddressesPage()) FillAddresses();
      filling_ = false;
    }
  });
}

QWidget* LanSetupDialog::Page(int index) const { return tabs_->widget(index); }

// Opens the form on its first page and returns the result of the modal run. The derived
// constructor must have finished, because FillPage is virtual and uses its controls.
int LanSetupDialog::Run() {
  {
    // Page 0 is filled below, so going back to it must not also start the page-change handler. The
    // block ends with the scope, and later tab changes work normally.
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(0);
  }
  // Comes before FillPage, which copies the logic's fields into the controls.
  logic_.Show();
  filling_ = true;
  FillPage(0);
  filling_ = false;
  return RunSetupDialog(this);
}

// Makes the small button beside a directory field. The field needs its object name beforehand, as
// "APIDirEdit" becomes "APIDirChooser" here.
QPushButton* LanSetupDialog::ChooserButton(QLineEdit* field, const std::string& text, const std::string& title) {
  const QByteArray name = field->objectName().replace("Edit", "Chooser").toUtf8();
  QPushButton* button = MakeButton(ButtonText(FromAnsi(text)), ObjectName(name.constData()));
  button->setFixedWidth(28);
  // The title is captured by value because the click comes long after this call has returned.
  connect(button, &QPushButton::clicked, this, [this, field, title] {
    std::string value = ToAnsi(field->text());
    // value goes in as the current text and comes back as the choice; if the call returns false,
    // the field is left alone.
    if (logic_.ChooseDirectory(title, value)) field->setText(FromAnsi(value));
  });
  return button;
}

void LanSetupDialog::FillPostOffices() { Refill(logic_.PostOffices().Selected()); }

// Rebuilds the post-office list from the logic, selects a row and updates what depends on it.
void LanSetupDialog::Refill(int select) {
  // The old flag is put back at the end because Refill also runs inside FillPage. Setting it to
  // false there would let the remaining controls' signals through too early.
  const bool was = filling_;
  filling_ = true;
  PostOfficeList& list = logic_.PostOffices();
  list.Select(select);
  const QIcon icon = MainWindowImage(logic_.Info().icon);
  poList_->clear();
  for (const std::string& name : list.Names()) poList_->addItem(new QListWidgetItem(icon, FromAnsi(name)));
  // Takes the row from the list object, which decides what is really selected.
  poList_->setCurrentRow(list.Selected());
  // Called directly, since the row-change handler does nothing while filling_ is set.
  ShowSelection();
  filling_ = was;
}

// Updates the domains and the Edit and Delete buttons for the current selection without touching
// the post-office list, so it can be used during a mouse click.
void LanSetupDialog::ShowSelection() {
  PostOfficeList& list = logic_.PostOffices();
  domainList_->clear();
  const QIcon internet = MainWindowImage("tree_internet");
  for (const std::string& domain : list.SelectedDomains())
    domainList_->addItem(new QListWidgetItem(internet, FromAnsi(domain)));
  delete_->setEnabled(list.DeleteEnabled());
  edit_->setEnabled(list.EditEnabled());
}

// Lays out the primary and secondary rules side by side, with the examples below. In both arrays
// index 0 is the form, 1 and 2 are the character counts of first and last name, and 3 is the
// separator.
void LanSetupDialog::BuildAddressesPage(QWidget* page) {
  const AddressRuleOptions& o = logic_.Rules().Options();
  auto* v = new QVBoxLayout(page);
  auto* grid = new QGridLayout;
  const char* captions[] = {"Build Address as:", "Characters in First Name:", "Characters in Last Name:",
                            "Separator:"};
  auto* primaryTitle = new QLabel("Primary Internet Address:");
  QFont bold = primaryTitle->font();
  bold.setBold(true);
  primaryTitle->setFont(bold);
  grid->addWidget(primaryTitle, 0, 0, 1, 2);
  auto* secondaryTitle = new QLabel("Secondary Internet Address:");
  secondaryTitle->setFont(bold);
  grid->addWidget(secondaryTitle, 0, 2, 1, 2);
  secondaryControls_.push_back(secondaryTitle);
  for (int i = 0; i < 4; ++i) {
    prim_[i] = new QComboBox;
    sec_[i] = new QComboBox;
    prim_[i]->setObjectName(QString("Prim%1").arg(i + 1));
    sec_[i]->setObjectName(QString("Sec%1").arg(i + 1));
    auto* pl = new QLabel(captions[i]);
    auto* sl = new QLabel(captions[i]);
    grid->addWidget(pl, i + 1, 0);
    grid->addWidget(prim_[i], i + 1, 1);
    grid->addWidget(sl, i + 1, 2);
    grid->addWidget(sec_[i], i + 1, 3);
    secondaryControls_.push_back(sl);
    secondaryControls_.push_back(sec_[i]);
    // secondaryControls_ holds everything that is disabled while the Exchange SMTP form is chosen,
    // so the primary counts and separator belong to it too. The primary form box stays out: if it
    // were disabled, the user could not choose another form.
    if (i > 0) {
      secondaryControls_.push_back(prim_[i]);
      secondaryControls_.push_back(pl);
    }
  }
  for (QComboBox* c : {prim_[0], sec_[0]}) {
    c->addItem(FromAnsi(o.loginItem));
    c->addItem("First Name");
    c->addItem("First Name Last Name");
    c->addItem("Last Name First Name");
  }
  // Must follow the four shared items to get index 4, which FormOfIndex casts to the enum. In the
  // secondary box index 4 is "None".
  if (o.exchange) prim_[0]->addItem("MS Exchange SMTP");
  sec_[0]->addItem("None");
  for (int i = 1; i <= 2; ++i)
    for (const char* item : kCountItems) {
      prim_[i]->addItem(item);
      sec_[i]->addItem(item);
    }
  for (const char* item : kSeparatorItems) {
    prim_[3]->addItem(item);
    sec_[3]->addItem(item);
  }
  v->addLayout(grid);

  auto* national = new QGroupBox("National Characters:");
  auto* nl = new QVBoxLayout(national);
  ae_ = new QCheckBox(QString::fromUtf8("\xC3\xA4=ae , \xC3\xBC=ue ..."));
  ae_->setObjectName("AECheckBox");
  nl->addWidget(ae_);
  v->addWidget(national);
  secondaryControls_.push_back(ae_);

  auto* examples = new QGridLayout;
  auto* exampleLabel = new QLabel("Full Name Example:");
  example_ = new QLineEdit;
  example_->setObjectName("ExampleEdit");
  SingleLineField(example_);
  auto* primCaption = new QLabel("Primary Example:");
  auto* secCaption = new QLabel("Secondary Example:");
  primExample_ = new QLabel("-");
  secExample_ = new QLabel("-");
  primExample_->setObjectName("PrimLabel");
  secExample_->setObjectName("SecLabel");
  examples->addWidget(exampleLabel, 0, 0);
  examples->addWidget(example_, 0, 1);
  examples->addWidget(primCaption, 1, 0);
  examples->addWidget(primExample_, 1, 1);
  examples->addWidget(secCaption, 2, 0);
  examples->addWidget(secExample_, 2, 1);
  examples->setColumnStretch(1, 1);
  v->addLayout(examples);
  v->addStretch(1);
  for (QWidget* w : {static_cast<QWidget*>(exampleLabel), static_cast<QWidget*>(example_),
                     static_cast<QWidget*>(primCaption), static_cast<QWidget*>(secCaption),
                     static_cast<QWidget*>(primExample_), static_cast<QWidget*>(secExample_)})
    secondaryControls_.push_back(w);

  // The handlers are connected after the items are added, because the first item added to an empty
  // box changes its index from -1 to 0 and would start them.
  for (int i = 0; i < 4; ++i) {
    connect(prim_[i], &QComboBox::currentIndexChanged, this, [this, i] {
      if (filling_) return;
      if (i == 0 && FormOfIndex(prim_[0]->currentIndex(), false) == AddressForm::kExchangeSmtp) {
        // Reads the current controls first, so that ChooseExchangeSmtp works on up-to-date rules.
        RulesFromControls();
        logic_.Rules().ChooseExchangeSmtp();
        filling_ = true;
        // The box has to show "None" before UpdateExample runs, since that reads the rules back
        // from the controls and would restore the old secondary form. The flag prevents a second
        // update from this change.
        sec_[0]->setCurrentIndex(FormIndex(AddressForm::kNone, true));
        filling_ = false;
      }
      UpdateExample();
    });
    connect(sec_[i], &QComboBox::currentIndexChanged, this, [this] {
      if (!filling_) UpdateExample();
    });
  }
  connect(ae_, &QCheckBox::toggled, this, [this] {
    if (!filling_) UpdateExample();
  });
  connect(example_, &QLineEdit::textChanged, this, [this] {
    if (!filling_) UpdateExample();
  });
}

// Shows the logic's rules in the controls.
void LanSetupDialog::FillAddresses() {
  AddressRulePage& r = logic_.Rules();
  const bool was = filling_;
  // Each setter below may send a signal. A handler running halfway would read a mix of new and old
  // controls back into the rules being shown.
  filling_ = true;
  prim_[0]->setCurrentIndex(FormIndex(r.primary.form, false));
  prim_[1]->setCurrentIndex(r.primary.firstCount);
  prim_[2]->setCurrentIndex(r.primary.lastCount);
  prim_[3]->setCurrentIndex(static_cast<int>(r.primary.separator));
  sec_[0]->setCurrentIndex(FormIndex(r.secondary.form, true));
  sec_[1]->setCurrentIndex(r.secondary.firstCount);
  sec_[2]->setCurrentIndex(r.secondary.lastCount);
  sec_[3]->setCurrentIndex(static_cast<int>(r.secondary.separator));
  ae_->setChecked(r.ae);
  example_->setText(FromAnsi(r.sampleName));
  filling_ = was;
  // A single update once the controls agree; it also sets which of them are enabled.
  UpdateExample();
}

// Copies the controls into the rules. If the page was never shown, the controls hold only their
// initial entries and the rules are left as they are, so OK cannot replace stored rules with
// those.
void LanSetupDialog::RulesFromControls() {
  if (logic_.AddressesPage() < 0 || !logic_.PageShown(logic_.AddressesPage())) return;
  AddressRulePage& r = logic_.Rules();
  // The order is form, first name count, last name count, separator.
  r.primary = {FormOfIndex(prim_[0]->currentIndex(), false), prim_[1]->currentIndex(), prim_[2]->currentIndex(),
               static_cast<Separator>(prim_[3]->currentIndex())};
  r.secondary = {FormOfIndex(sec_[0]->currentIndex(), true), sec_[1]->currentIndex(), sec_[2]->currentIndex(),
                 static_cast<Separator>(sec_[3]->currentIndex())};
  r.ae = ae_->isChecked();
  r.sampleName = ToAnsi(example_->text());
}

// Makes both examples anew after a change. It does nothing until the addresses page has been
// shown, so the name-order buttons can call it at any time.
void LanSetupDialog::UpdateExample() {
  if (logic_.AddressesPage() < 0 || !logic_.PageShown(logic_.AddressesPage())) return;
  Collect();   // the name order of MS Mail and MS Exchange
  // Must come before MakeExample, which works on the rules and not on the controls.
  RulesFromControls();
  logic_.Rules().MakeExample();
  primExample_->setText(FromAnsi(logic_.Rules().PrimaryExample()));
  secExample_->setText(FromAnsi(logic_.Rules().SecondaryExample()));
  EnableForExchange();
}

// Runs after the rules are read, as it tests the logic's primary form and not the combo box.
void LanSetupDialog::EnableForExchange() {
  const bool on = logic_.Rules().primary.form != AddressForm::kExchangeSmtp;
  for (QWidget* w : secondaryControls_) w->setEnabled(on);
}

// Creates the name-order buttons for the modules that need them. A form must call this before it
// uses ShowNameOrder or LastNameFirst, which follow the pointers set here.
QGroupBox* LanSetupDialog::NameOrderGroup(const char* caption) {
  auto* order = new QGroupBox(caption);
  auto* row = new QHBoxLayout(order);
  firstLast_ = new QRadioButton("First Name Last Name");
  lastFirst_ = new QRadioButton("Last Name First Name");
  firstLast_->setObjectName("FirstLastBtn");
  lastFirst_->setObjectName("LastFirstBtn");
  auto* group = new QButtonGroup(order);
  group->addButton(firstLast_);
  group->addButton(lastFirst_);
  row->addWidget(firstLast_);
  row->addWidget(lastFirst_);
  row->addStretch(1);
  // One connection is enough: the buttons exclude each other, so lastFirst_ toggles whenever the
  // choice changes.
  connect(lastFirst_, &QRadioButton::toggled, this, [this] { UpdateExample(); });
  return order;
}

// Checks the wanted button and lets the group uncheck the other; in an exclusive group a checked
// button can't simply be unchecked.
void LanSetupDialog::ShowNameOrder(bool lastNameFirst) { (lastNameFirst ? lastFirst_ : firstLast_)->setChecked(true); }

// False also while neither button has been checked yet.
bool LanSetupDialog::LastNameFirst() const { return lastFirst_->isChecked(); }

}  // namespace qor::admin::setup
