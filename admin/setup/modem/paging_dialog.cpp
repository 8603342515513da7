/*
 * Builds the paging window with its three tabs and moves values between the controls and a
 * PagingSetup object, which holds the data and does the saving. Run opens that object, fills the
 * controls and shows the dialog. Handlers that install, remove or choose a provider follow one
 * order: TakePage stores what was typed, the logic call changes the selection, and ShowPage
 * redraws. The country and area code dialogs work on the logic object's work file, so their
 * results are read again after they close with 1. OkClick collects the remaining values and closes
 * the window only when Save returns 0.
 */
#include "admin/setup/modem/paging_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/forms/small_dialogs.h"
#include "admin/setup/common/setup_form.h"
#include "admin/setup/modem/area_code_dialog.h"
#include "admin/setup/modem/area_code_setup.h"
#include "admin/setup/modem/country_code.h"
#include "admin/setup/modem/country_code_dialog.h"
#include "admin/setup/modem/paging_setup.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// Upper limit for the columns FillRows takes from one row; text after that many fields is dropped.
constexpr int kMaxFields = 21;

QLabel* Value(const char* name) {
  auto* l = new QLabel;
  l->setObjectName(name);
  l->setMinimumWidth(120);
  return l;
}

QString Shown(const std::string& text, const char* empty) { return text.empty() ? empty : FromAnsi(text); }

}  // namespace

// The column count is set first, because resizeSection needs the sections to exist. There may be
// fewer widths than headers, since the last column stretches: the area code list passes four
// headers and three widths, and Prefix takes the rest.
void ConfigureRowList(QTreeWidget* list, const QStringList& headers, const std::vector<int>& widths) {
  list->setColumnCount(static_cast<int>(headers.size()));
  list->setHeaderLabels(headers);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->header()->setSectionsMovable(false);
  list->header()->setStretchLastSection(true);
  for (std::size_t i = 0; i < widths.size(); ++i) list->header()->resizeSection(static_cast<int>(i), widths[i]);
}

// Splits each row at "==". "A==212====9==" gives A, 212, an empty field and 9: an empty field in
// the middle is kept, while the closing separator moves start to the end of the row and adds no
// fifth field. A row without a separator becomes a single field.
void FillRows(QTreeWidget* list, const std::vector<std::string>& rows, const QIcon& icon) {
  list->clear();
  for (const std::string& row : rows) {
    QStringList fields;
    std::size_t start = 0;
    while (start < row.size() && fields.size() < kMaxFields) {
      std::size_t sep = row.find("==", start);
      fields << FromAnsi(row.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
      if (sep == std::string::npos) break;
      start = sep + 2;
    }
    auto* item = new QTreeWidgetItem(list, fields);
    if (!icon.isNull()) item->setIcon(0, icon);
  }
}

PagingDialog::PagingDialog(const core::GatewayState& gateway, PagingSetup& logic, QWidget* parent)
    : QDialog(parent), gateway_(gateway), logic_(logic) {
  FixedDialog(this, "TPagingSetup");
  setWindowTitle("Paging");
  PagesFrame frame = BuildPagesFrame(this, [this] { return OkClick(); }, gateway_, kPagingHelp);
  tabs_ = frame.pages;
  // The tabs must be added in the order of the page constants, because kPagingGeneralPage and
  // kPagingAreaCodePage are used as tab positions. The signal is connected after that, since
  // adding the first tab already changes the current one.
  tabs_->addTab(GeneralPage(), "General");
  tabs_->addTab(ProviderPage(), "Provider");
  tabs_->addTab(AreaCodePage(), "Area Codes");
  // The area code list is read again on each visit to its tab, so providers installed or removed
  // on the first tab are taken into account.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == kPagingAreaCodePage) ShowAreaCodes();
  });
}

// Widgets are created without a parent; they get one when their layout is set on a page or group
// box, and Qt then deletes them with the window. The controls stay empty here, since Run fills
// them after the logic object has opened.
QWidget* PagingDialog::GeneralPage() {
  auto* page = new QWidget;
  auto* g = new QVBoxLayout(page);

  auto* available = new QGroupBox("Available Providers:");
  auto* a = new QGridLayout(available);
  supported_ = new QListWidget;
  supported_->setObjectName("SupportedList");
  installed_ = new QListWidget;
  installed_->setObjectName("InstalledList");
  install_ = MakeButton(ButtonText(">>"), ObjectName("InstallBtn"));
  remove_ = MakeButton(ButtonText("<<"), ObjectName("RemoveBtn"));
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(install_);
  arrows->addWidget(remove_);
  arrows->addStretch();
  a->addWidget(new QLabel("Supported Providers:"), 0, 0);
  a->addWidget(new QLabel("Installed Providers:"), 0, 2);
  a->addWidget(supported_, 1, 0);
  a->addLayout(arrows, 1, 1);
  a->addWidget(installed_, 1, 2);
  // Mouse and drop events reach the viewport of a list, not the list itself, so both the drop
  // setting and the event filter belong there. The filter compares against these two viewports.
  for (QListWidget* list : {supported_, installed_}) {
    list->setMinimumSize(190, 120);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->viewport()->installEventFilter(this);
  }
  g->addWidget(available);

  auto* bottom = new QHBoxLayout;
  auto* location = new QGroupBox("QOR Location:");
  auto* l = new QGridLayout(location);
  countryCode_ = Value("CountryCodeValue");
  internationalPrefix_ = Value("InternationalPrefixValue");
  auto* change = MakeButton(ButtonText("C&hange Country Code..."), ObjectName("CountryBtn"));
  outsidePrefix_ = new QLineEdit;
  outsidePrefix_->setObjectName("OutsidePrefixEdit");
  SingleLineField(outsidePrefix_);
  receipt_ = new QCheckBox;
  receipt_->setObjectName("ReceiptBox");
  l->addWidget(new QLabel("Country Code:"), 0, 0);
  l->addWidget(countryCode_, 0, 1);
  l->addWidget(new QLabel("International Prefix:"), 1, 0);
  l->addWidget(internationalPrefix_, 1, 1);
  l->addWidget(change, 2, 0, 1, 2);
  l->addWidget(new QLabel("Prefix for Outside Line:"), 3, 0);
  l->addWidget(outsidePrefix_, 3, 1);
  l->addWidget(new QLabel("Report to Sender:"), 4, 0);
  l->addWidget(receipt_, 4, 1);
  l->setRowStretch(5, 1);
  bottom->addWidget(location, 1);

  auto* gates = new QGroupBox("Paging Gatename:");
  auto* gl = new QHBoxLayout(gates);
  gateNames_ = new QListWidget;
  gateNames_->setObjectName("GateNameList");
  gateNames_->setMinimumSize(140, 100);
  auto* gateAdd = MakeButton(ButtonText("&Add..."), ObjectName("GateAddBtn"));
  gateDelete_ = MakeButton(ButtonText("&Delete"), ObjectName("GateDeleteBtn"));
  auto* gb = new QVBoxLayout;
  gb->addWidget(gateAdd);
  gb->addWidget(gateDelete_);
  gb->addStretch();
  gl->addWidget(gateNames_, 1);
  gl->addLayout(gb);
  bottom->addWidget(gates, 1);
  g->addLayout(bottom);

  connect(install_, &QPushButton::clicked, this, [this] { InstallSelected(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  // The row is -1 when nothing is current, so the arrow buttons work only with an entry to act on.
  connect(supported_, &QListWidget::currentRowChanged, this,
          [this](int row) { install_->setEnabled(row >= 0); });
  connect(installed_, &QListWidget::currentRowChanged, this,
          [this](int row) { remove_->setEnabled(row >= 0); });
  // The logic object learns of a new country only if the dialog was confirmed; after a cancel the
  // labels are still right.
  connect(change, &QPushButton::clicked, this, [this] {
    if (ChooseCountry()) {
      logic_.CountryChanged();
      ShowCountry();
    }
  });
  connect(gateAdd, &QPushButton::clicked, this, [this] { AddGateName(); });
  connect(gateDelete_, &QPushButton::clicked, this, [this] { DeleteGateName(); });
  connect(gateNames_, &QListWidget::currentRowChanged, this,
          [this](int row) { gateDelete_->setEnabled(row >= 0); });
  return page;
}

QWidget* PagingDialog::ProviderPage() {
  auto* page = new QWidget;
  auto* p = new QVBoxLayout(page);
  auto* top = new QFormLayout;
  provider_ = new QComboBox;
  provider_->setObjectName("ProviderCombo");
  provider_->setMinimumWidth(220);
  default_ = new QCheckBox;
  default_->setObjectName("DefaultBox");
  protocol_ = Value("ProtocolValue");
  tel_ = new QLineEdit;
  tel_->setObjectName("TelEdit");
  SingleLineField(tel_);
  top->addRow("Select Provider:", provider_);
  top->addRow("Default Provider:", default_);
  top->addRow("Protocol:", protocol_);
  top->addRow("Telephone Number:", tel_);
  p->addLayout(top);

  auto* groups = new QHBoxLayout;
  modem_ = new QGroupBox("Modem:");
  auto* m = new QFormLayout(modem_);
  maxMsg_ = new QComboBox;
  maxMsg_->setObjectName("MaxMsgCombo");
  maxMsg_->setEditable(true);
  maxMsg_->addItem("Unlimited");
  SingleLineField(maxMsg_->lineEdit());
  port_ = new QComboBox;
  port_->setObjectName("PortCombo");
  // Entries start at COM 1, so a list position is the port number minus one. ShowPage and TakePage
  // convert between the two.
  for (int i = 1; i <= kComPortCount; ++i) port_->addItem("COM " + QString::number(i));
  baud_ = new QComboBox;
  baud_->setObjectName("BaudCombo");
  for (const char* rate : kBaudRates) baud_->addItem(rate);
  // Creates a row of radio buttons and stores the group through the reference, so parity_ and
  // bits_ are set by these calls. The id of a button is the value itself, for example 'E' or 7,
  // which lets the pages convert without a table. The group belongs to the box and goes with it.
  auto radios = [](QButtonGroup*& group, std::initializer_list<std::pair<const char*, int>> entries, const char* name) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    group = new QButtonGroup(box);
    for (const auto& [text, id] : entries) {
      auto* r = new QRadioButton(text);
      r->setObjectName(QString(name) + text);
      group->addButton(r, id);
      h->addWidget(r);
    }
    h->addStretch();
    return box;
  };
  QWidget* parity = radios(parity_, {{"Odd", 'O'}, {"Even", 'E'}, {"None", 'N'}}, "Parity");
  QWidget* bits = radios(bits_, {{"7", 7}, {"8", 8}}, "Bits");
  script_ = new QLineEdit;
  script_->setObjectName("ScriptEdit");
  UpperCaseField(script_);
  m->addRow("Max Msgs in a Session:", maxMsg_);
  m->addRow("Com Port:", port_);
  m->addRow("Baud Rate:", baud_);
  m->addRow("Parity:", parity);
  m->addRow("Bits:", bits);
  m->addRow("Script File:", script_);
  groups->addWidget(modem_, 3);

  loginGroup_ = new QGroupBox("Login:");
  auto* lg = new QFormLayout(loginGroup_);
  login_ = new QLineEdit;
  login_->setObjectName("LoginEdit");
  SingleLineField(login_);
  password_ = new QLineEdit;
  password_->setObjectName("PasswordEdit");
  PasswordField(password_);
  lg->addRow("Login ID:", login_);
  lg->addRow("Password:", password_);
  auto* right = new QVBoxLayout;
  right->addWidget(loginGroup_);
  right->addStretch();
  groups->addLayout(right, 2);
  p->addLayout(groups);
  p->addStretch();

  // The login group is left out because it also depends on loginEnabled. The provider list is left
  // out as well: it has to stay usable when no provider is selected and the rest is disabled.
  providerControls_ = {default_, protocol_, tel_, maxMsg_, port_, baud_, parity, bits, script_};
  connect(provider_, &QComboBox::currentIndexChanged, this, [this](int row) { ProviderChosen(row); });
  // Uses clicked and not a toggle signal, because clicked is sent for the user's action but not
  // when ShowPage calls setChecked.
  connect(default_, &QCheckBox::clicked, this, [this](bool checked) { DefaultClicked(checked); });
  return page;
}

// EditAreaCode and DeleteAreaCode read the cells by position, so the order of these four columns
// must match the row that ShowAreaCodes puts together.
QWidget* PagingDialog::AreaCodePage() {
  auto* page = new QWidget;
  auto* a = new QHBoxLayout(page);
  areaCodes_ = new QTreeWidget;
  areaCodes_->setObjectName("AreaCodeList");
  ConfigureRowList(areaCodes_, {"Provider", "Area Codes", "Cut", "Prefix"}, {150, 90, 70});
  areaCodes_->setIconSize(QSize(16, 16));
  a->addWidget(areaCodes_, 1);
  auto* side = new QVBoxLayout;
  auto* add = MakeButton(ButtonText("&Add..."), ObjectName("AreaAddBtn"));
  areaEdit_ = MakeButton(ButtonText("&Edit..."), ObjectName("AreaEditBtn"));
  areaDelete_ = MakeButton(ButtonText("&Delete"), ObjectName("AreaDeleteBtn"));
  side->addWidget(add);
  side->addWidget(areaEdit_);
  side->addWidget(areaDelete_);
  side->addStretch();
  a->addLayout(side);
  connect(add, &QPushButton::clicked, this, [this] { AddAreaCode(); });
  connect(areaEdit_, &QPushButton::clicked, this, [this] { EditAreaCode(); });
  connect(areaCodes_, &QTreeWidget::itemDoubleClicked, this, [this] { EditAreaCode(); });
  connect(areaDelete_, &QPushButton::clicked, this, [this] { DeleteAreaCode(); });
  connect(areaCodes_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    areaEdit_->setEnabled(item != nullptr);
    areaDelete_->setEnabled(item != nullptr);
  });
  return page;
}

// The country dialog edits the paging work file, not a copy of its own, and a result of 1 means it
// was confirmed. It is used both by the button and by the logic object while it opens.
bool PagingDialog::ChooseCountry() {
  CountryCodeSetup logic(gateway_, logic_.WorkFileName());
  CountryCodeDialog dialog(gateway_, logic, this);
  return dialog.Run() == 1;
}

// Open receives ChooseCountry as a callback so that it can ask for the country before the window
// appears. If it refuses, 2 is returned and nothing is shown. The size is fixed last, when the
// lists and labels have their contents.
int PagingDialog::Run() {
  if (!logic_.Open([this] { return ChooseCountry(); })) return 2;
  ShowGeneral();
  ShowPage();
  tabs_->setCurrentIndex(kPagingGeneralPage);
  setFixedSize(sizeHint());
  return RunSetupDialog(this);
}

// The outside prefix and the report box are filled here and read back in OkClick. Later refreshes
// call the narrower methods below, so they do not overwrite what the user has typed in these two.
void PagingDialog::ShowGeneral() {
  ShowProviderLists();
  ShowCountry();
  outsidePrefix_->setText(FromAnsi(logic_.outsidePrefix));
  receipt_->setChecked(logic_.reportToSender);
  ShowGateNames();
}

void PagingDialog::ShowProviderLists() {
  supported_->clear();
  installed_->clear();
  for (const std::string& n : logic_.Supported()) supported_->addItem(FromAnsi(n));
  for (const std::string& n : logic_.Installed()) installed_->addItem(FromAnsi(n));
  install_->setEnabled(false);
  remove_->setEnabled(false);
  // Adding the first entry to an empty combo box makes it current and would call ProviderChosen,
  // which would store the old control contents and change the selection in the middle of the
  // refill. The blocker lasts until the method ends and so covers setCurrentIndex too.
  const QSignalBlocker quiet(provider_);
  provider_->clear();
  for (const std::string& n : logic_.Installed()) provider_->addItem(FromAnsi(n));
  provider_->setCurrentIndex(logic_.Selected());
}

void PagingDialog::ShowCountry() {
  countryCode_->setText(Shown(logic_.CountryCodeText(), "----"));
  internationalPrefix_->setText(Shown(logic_.InternationalPrefix(), "----"));
}

void PagingDialog::ShowGateNames() {
  gateNames_->clear();
  for (const std::string& n : logic_.gateNames) gateNames_->addItem(FromAnsi(n));
  gateDelete_->setEnabled(false);
}

// Copies the selected provider's fields into the controls and is the counterpart of TakePage. The
// signal of the combo box is blocked, or setting its row would call ProviderChosen and, through
// it, this method again.
void PagingDialog::ShowPage() {
  const ProviderFields& f = logic_.page;
  {
    const QSignalBlocker quiet(provider_);
    provider_->setCurrentIndex(logic_.Selected());
  }
  for (QWidget* w : providerControls_) w->setEnabled(f.enabled);
  default_->setChecked(f.isDefault);
  protocol_->setText(FromAnsi(f.protocol));
  tel_->setText(FromAnsi(f.tel));
  maxMsg_->setCurrentText(FromAnsi(f.maxMsg));
  // A port of 0 becomes position -1, which shows no choice at all.
  port_->setCurrentIndex(f.port - 1);
  baud_->setCurrentIndex(f.baud);
  for (QButtonGroup* group : {parity_, bits_}) {
    // No radio button checked: only a non-exclusive group lets go.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
  }
  // A value of 0 has no button with that id, so button() returns null and the group stays without
  // a check mark.
  if (QAbstractButton* b = parity_->button(f.parity)) b->setChecked(true);
  if (QAbstractButton* b = bits_->button(f.bits)) b->setChecked(true);
  script_->setText(FromAnsi(f.init));
  loginGroup_->setEnabled(f.enabled && f.loginEnabled);
  login_->setText(FromAnsi(f.id));
  password_->setText(FromAnsi(f.pw));
}

// Stores the typed values in the logic object's current page, so it must run before anything that
// switches that page. A disabled page is skipped, as its controls belong to no provider and would
// overwrite the fields with blanks.
void PagingDialog::TakePage() {
  ProviderFields& f = logic_.page;
  if (!f.enabled) return;
  f.tel = ToAnsi(tel_->text());
  f.maxMsg = ToAnsi(maxMsg_->currentText());
  f.port = port_->currentIndex() + 1;
  f.baud = baud_->currentIndex();
  // checkedId is -1 when no button is checked; that is turned into 0, the value ShowPage displays
  // as no choice. Otherwise the id is already the letter or the number of bits.
  f.parity = static_cast<char>(parity_->checkedId() > 0 ? parity_->checkedId() : 0);
  f.bits = bits_->checkedId() > 0 ? bits_->checkedId() : 0;
  f.init = ToAnsi(script_->text());
  // Without a login the two fields are disabled, and the stored values are kept instead of being
  // replaced from them.
  if (f.loginEnabled) {
    f.id = ToAnsi(login_->text());
    f.pw = ToAnsi(password_->text());
  }
}

// Each field is closed with a separator, so an empty prefix at the end still yields its own column
// in FillRows. Refilling drops the current row, hence both buttons are disabled again.
void PagingDialog::ShowAreaCodes() {
  std::vector<std::string> rows;
  for (const AreaCodeRow& r : logic_.AreaCodeRows())
    rows.push_back(r.provider + "==" + r.code + "==" + r.cut + "==" + r.prefix + "==");
  FillRows(areaCodes_, rows, MainWindowImage("Paging_bmp"));
  areaEdit_->setEnabled(false);
  areaDelete_->setEnabled(false);
}

// The typed values are stored first because installing may change the selected provider. The name
// is copied out of the item before ShowProviderLists clears the list and deletes that item.
void PagingDialog::InstallSelected() {
  QListWidgetItem* item = supported_->currentItem();
  if (!item) return;
  TakePage();
  logic_.Install(ToAnsi(item->text()));
  ShowProviderLists();
  ShowPage();
}

// Same order as for installing: the entry is passed by name, since its pointer is no longer valid
// after the lists are filled again.
void PagingDialog::RemoveSelected() {
  QListWidgetItem* item = installed_->currentItem();
  if (!item) return;
  TakePage();
  logic_.Remove(ToAnsi(item->text()));
  ShowProviderLists();
  ShowPage();
}

// The combo box already shows the new row when this runs, but the other controls and the logic
// object's page still belong to the previous provider. TakePage therefore saves to the right one,
// provided it comes before SelectProvider.
void PagingDialog::ProviderChosen(int row) {
  TakePage();
  logic_.SelectProvider(row);
  ShowPage();
}

// The logic object decides whether the flag may change, so the box is set back to the result,
// which can differ from the click.
void PagingDialog::DefaultClicked(bool checked) {
  TakePage();
  logic_.SetDefault(checked);
  default_->setChecked(logic_.page.isDefault);
}

// The list is filled again even after a cancel, which also clears its selection and disables the
// delete button.
void PagingDialog::AddGateName() {
  InputDialog ask;
  ask.Title = "Paging Gatename";
  ask.Caption = "Enter Gatename:";
  ask.MaxLength = 255;
  ask.HelpContext = kPagingHelp;
  if (ask.Execute(this)) logic_.AddGateName(ask.Text);
  ShowGateNames();
}

// Deletes by position, so the list must show gateNames in the same order and without gaps, as
// ShowGateNames does.
void PagingDialog::DeleteGateName() {
  const int row = gateNames_->currentRow();
  if (row < 0) return;
  logic_.DeleteGateName(static_cast<std::size_t>(row));
  ShowGateNames();
}

// The logic object is declared before the dialog that uses it and so outlives it. Both handlers
// pass the providers installed at this moment.
void PagingDialog::AddAreaCode() {
  AreaCodeSetup area(gateway_, logic_.WorkFileName(), logic_.Installed());
  AreaCodeDialog dialog(gateway_, area, this);
  if (dialog.Run() == 1) ShowAreaCodes();
}

void PagingDialog::EditAreaCode() {
  QTreeWidgetItem* item = areaCodes_->currentItem();
  if (!item) return;
  AreaCodeSetup area(gateway_, logic_.WorkFileName(), logic_.Installed());
  // The dialog starts with the values of the row, taken from the cells and not from the logic
  // object.
  area.SelectProvider(ToAnsi(item->text(0)));
  area.code = ToAnsi(item->text(1));
  area.cut = ToAnsi(item->text(2));
  area.prefix = ToAnsi(item->text(3));
  AreaCodeDialog dialog(gateway_, area, this);
  if (dialog.Run() == 1) ShowAreaCodes();
}

void PagingDialog::DeleteAreaCode() {
  QTreeWidgetItem* item = areaCodes_->currentItem();
  if (!item) return;
  // The code in the second column identifies the entry; the provider is not passed. The list is
  // read again only if something was deleted.
  if (logic_.DeleteAreaCode(ToAnsi(item->text(1)))) ShowAreaCodes();
}

// A drag between the two provider lists: it carries only the list it left;
// the drop acts on that list's selected entry, as its arrow button would.
bool PagingDialog::eventFilter(QObject* watched, QEvent* event) {
  QListWidget* list = watched == supported_->viewport() ? supported_
                      : watched == installed_->viewport() ? installed_
                                                          : nullptr;
  if (!list) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Remembers where and in which list the press happened, then returns false so that the list
      // still selects the entry, which the drag needs later.
      pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
      dragSource_ = list;
      return false;
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      // A drag starts when the left button is held, the press was in this same list, and the
      // pointer has moved far enough. Moving from (10,10) to (16,14) counts as 6 + 4 = 10 pixels.
      // dragSource_ is cleared first because StartDrag runs its own event loop, and further moves
      // must not start a second drag.
      if (dragSource_ == list && (move->buttons() & Qt::LeftButton) && list->currentItem() &&
          (move->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        dragSource_ = nullptr;
        StartDrag(list);
        return true;
      }
      return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Enter and move events both derive from QDropEvent in Qt, so one cast serves the two. A
      // drag is accepted only with the private format and from the other list; returning true
      // keeps the list's own drop handling from answering differently.
      auto* drag = static_cast<QDropEvent*>(event);
      const QMimeData* mime = drag->mimeData();
      const bool fromOther = mime && mime->hasFormat(kProviderDragFormat) &&
                             QString::fromUtf8(mime->data(kProviderDragFormat)) != list->objectName();
      if (fromOther) {
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QMimeData* mime = drop->mimeData();
      if (!mime || !mime->hasFormat(kProviderDragFormat)) return true;
      const QString from = QString::fromUtf8(mime->data(kProviderDragFormat));
      // The name in the data must belong to the opposite list; with any other name neither call is
      // made. Both methods take the current entry of the source list, which is the one selected by
      // the press.
      if (list == installed_ && from == supported_->objectName()) InstallSelected();
      if (list == supported_ && from == installed_->objectName()) RemoveSelected();
      drop->setDropAction(Qt::MoveAction);
      drop->accept();
      return true;
    }
    default:
      return QDialog::eventFilter(watched, event);
  }
}

// The object name is the whole payload, so the two lists need different names. QDrag takes over
// the data object, and Qt deletes the drag itself. exec returns after the drop has been handled,
// so both lists may already have been filled again by then.
void PagingDialog::StartDrag(QListWidget* source) {
  auto* mime = new QMimeData;
  mime->setData(kProviderDragFormat, source->objectName().toUtf8());
  auto* drag = new QDrag(source);
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction);
}

// Connected to the OK button through BuildPagesFrame; the result tells whether the window may
// close. The values of the first tab that have no handler of their own are collected here, after
// the provider page and before Save.
bool PagingDialog::OkClick() {
  TakePage();
  logic_.outsidePrefix = ToAnsi(outsidePrefix_->text());
  logic_.reportToSender = receipt_->isChecked();
  if (logic_.Save() == 0) return true;
  // A refusal (changed meanwhile, a blank in the login) or a failed write:
  // the dialog stays open with everything as typed.
  ShowPage();
  return false;
}

}  // namespace qor::admin::setup
