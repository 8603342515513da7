/*
 * Shows and edits the Lotus Notes settings that NotesSetup holds. The constructor builds a general
 * page and a domain page and connects their signals; FillPage copies loaded values into the
 * widgets, and Collect copies them back for WriteOk to store. Address books are handled
 * differently: the Add, Edit and Delete buttons change the logic's list directly, and FillBooks
 * redraws it when they report success. The selected row is mirrored in logic_.selectedBook, which
 * those commands act on.
 */
#include "admin/setup/lan/notes_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "admin/setup/common/setup_form.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

// Both pages are built empty, and the signals connected here do not set every starting state.
// FillPage therefore has to run for a page before its enabled and disabled fields match the
// settings.
NotesDialog::NotesDialog(core::GatewayState& state, NotesSetup& logic, QWidget* parent)
    : LanSetupDialog(state, logic, parent), logic_(logic) {
  // General.
  auto* v = new QVBoxLayout(Page(0));
  auto* mode = new QGroupBox("VIM:");
  auto* modeRow = new QHBoxLayout(mode);
  workStation_ = new QRadioButton("Work Station");
  server_ = new QRadioButton("Server");
  workStation_->setObjectName("WorkStationBtn");
  server_->setObjectName("ServerBtn");
  auto* group = new QButtonGroup(this);
  group->addButton(workStation_);
  group->addButton(server_);
  modeRow->addWidget(workStation_);
  modeRow->addWidget(server_);
  modeRow->addStretch(1);
  v->addWidget(mode);
  auto* grid = new QGridLayout;
  programDir_ = new QLineEdit;
  router_ = new QLineEdit;
  password_ = new QLineEdit;
  mailBox_ = new QLineEdit;
  mailBoxNew_ = new QLineEdit;
  programDir_->setObjectName("PrgEdit");
  router_->setObjectName("QOREdit");
  password_->setObjectName("PWEdit");
  mailBox_->setObjectName("MailBoxEdit");
  mailBoxNew_->setObjectName("MailBoxNewEdit");
  // Only the two directory fields are put in upper case; the router database and the server mail
  // box keep the case the administrator types.
  UpperCaseField(programDir_);
  UpperCaseField(mailBoxNew_);
  SingleLineField(router_);
  SingleLineField(mailBox_);
  PasswordField(password_);
  grid->addWidget(new QLabel("Notes Client/Server Directory:"), 0, 0);
  grid->addWidget(programDir_, 0, 1);
  grid->addWidget(ChooserButton(programDir_, "---", "Select Lotus Notes Client/Server Directory"), 0, 2);
  grid->addWidget(new QLabel("Foreign Domain Router Database:"), 1, 0);
  grid->addWidget(router_, 1, 1);
  grid->addWidget(new QLabel("Password:"), 2, 0);
  grid->addWidget(password_, 2, 1);
  mailBoxLabel_ = new QLabel("Server Mail Box:");
  grid->addWidget(mailBoxLabel_, 3, 0);
  grid->addWidget(mailBox_, 3, 1);
  mailBoxNewLabel_ = new QLabel("MAILBOX.NEW Directory:");
  grid->addWidget(mailBoxNewLabel_, 4, 0);
  grid->addWidget(mailBoxNew_, 4, 1);
  // Built by hand instead of with ChooserButton because its starting directory is worked out at
  // each click, and because EnableMode needs the pointer to switch it.
  mailBoxNewChooser_ = MakeButton(ButtonText("---"), ObjectName("MailBoxNewChooser"));
  mailBoxNewChooser_->setFixedWidth(28);
  grid->addWidget(mailBoxNewChooser_, 4, 2);
  grid->setColumnStretch(1, 1);
  v->addLayout(grid);
  v->addStretch(1);
  // The two buttons exclude each other, so watching this one catches a change in either direction.
  connect(workStation_, &QRadioButton::toggled, this, [this] { EnableMode(); });
  connect(mailBoxNewChooser_, &QPushButton::clicked, this, [this] {
    // MailBoxNewStart reads the logic's member, not the field, so the typed text must be handed
    // over first. If no directory is chosen, the field keeps its text.
    logic_.mailBoxNew = ToAnsi(mailBoxNew_->text());
    std::string chosen;
    if (logic_.ChooseDirectory("Select Directory", chosen, logic_.MailBoxNewStart()))
      mailBoxNew_->setText(FromAnsi(chosen));
  });

  // Domain/Organization.
  auto* outer = new QVBoxLayout(Page(1));
  auto* box = new QGroupBox("Lotus Notes Domains && Address Books:");
  auto* bv = new QVBoxLayout(box);
  auto* g2 = new QGridLayout;
  importFrom_ = new QComboBox;
  importFrom_->setObjectName("ImportFromBox");
  // The order must match the constants kCommonName, kFullName and kOrganization: FillPage and
  // Collect use importFrom directly as the index of this box.
  importFrom_->addItems({"Domain (Common Name)", "Domain (Full Name)", "Organization"});
  orgLevel_ = new QSpinBox;
  orgLevel_->setObjectName("OrgLevelEdit");
  // The same range that LoadPage accepts; a stored level outside it has already been replaced by
  // 3.
  orgLevel_->setRange(1, 99);
  exportBook_ = new QLineEdit;
  exportBook_->setObjectName("SyncNamesEdit");
  SingleLineField(exportBook_);
  g2->addWidget(new QLabel("Import Users to QOR From:"), 0, 0);
  g2->addWidget(importFrom_, 0, 1);
  g2->addWidget(new QLabel("Organization Level:"), 0, 2);
  g2->addWidget(orgLevel_, 0, 3);
  g2->addWidget(new QLabel("Export to Address Book:"), 1, 0);
  g2->addWidget(exportBook_, 1, 1, 1, 3);
  g2->addWidget(new QLabel("Import From Address Books:"), 2, 0, 1, 4);
  books_ = new QListWidget;
  books_->setObjectName("BooksList");
  books_->setIconSize(QSize(16, 16));
  books_->setMaximumHeight(80);
  g2->addWidget(books_, 3, 0, 1, 3);
  addBook_ = MakeButton(ButtonText("A&dd..."), ObjectName("AddBookBtn"));
  editBook_ = MakeButton(ButtonText("Edi&t..."), ObjectName("EditBookBtn"));
  deleteBook_ = MakeButton(ButtonText("De&lete"), ObjectName("DeleteBookBtn"));
  g2->addLayout(CommandRow({addBook_, editBook_, deleteBook_}, Qt::Vertical), 3, 3);
  bv->addLayout(g2);
  // The page's one group holds the domains too: no second caption.
  PostOfficeGroup()->setTitle(QString());
  PostOfficeGroup()->setFlat(true);
  bv->addWidget(PostOfficeGroup());
  outer->addWidget(box);
  connect(importFrom_, &QComboBox::currentIndexChanged, this,
          [this](int i) { orgLevel_->setEnabled(i == NotesSetup::kOrganization); });
  connect(addBook_, &QPushButton::clicked, this, [this] {
    if (logic_.AddBook()) FillBooks();
  });
  // Shared by the button and the double click. A double click does not depend on the button being
  // enabled, so EditBook checks the selection itself.
  auto edit = [this] {
    if (logic_.EditBook()) FillBooks();
  };
  connect(editBook_, &QPushButton::clicked, this, edit);
  connect(books_, &QListWidget::itemDoubleClicked, this, edit);
  connect(deleteBook_, &QPushButton::clicked, this, [this] {
    if (logic_.DeleteBook()) FillBooks();
  });
  connect(books_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is stored before the buttons are set, since BookCommandsEnabled answers for the
    // logic's selection.
    logic_.selectedBook = row;
    editBook_->setEnabled(logic_.BookCommandsEnabled());
    deleteBook_->setEnabled(logic_.BookCommandsEnabled());
  });
}

// The mail box fields count only for a work station; for a server, WriteOk deletes both keys.
// Disabling leaves the text in place, so switching back before OK loses nothing.
void NotesDialog::EnableMode() {
  const bool ws = workStation_->isChecked();
  // The list needs a single element type, hence the casts to QWidget*; the labels are already
  // declared that way.
  for (QWidget* w : {static_cast<QWidget*>(mailBox_), static_cast<QWidget*>(mailBoxNew_), mailBoxLabel_,
                     mailBoxNewLabel_, static_cast<QWidget*>(mailBoxNewChooser_)})
    w->setEnabled(ws);
}

void NotesDialog::FillBooks() {
  // clear() makes the list signal row -1, which its handler writes into logic_.selectedBook. The
  // saved row is put back afterwards: editing the book in row 1 leaves row 1 selected.
  const int selected = logic_.selectedBook;
  books_->clear();
  const QIcon icon = MainWindowImage("tree_users");
  for (const std::string& book : logic_.addressBooks) books_->addItem(new QListWidgetItem(icon, FromAnsi(book)));
  logic_.selectedBook = selected;
  books_->setCurrentRow(selected);
  // Set directly because setCurrentRow sends no signal when the row stays the same, as it does
  // with -1 after a deletion.
  editBook_->setEnabled(logic_.BookCommandsEnabled());
  deleteBook_->setEnabled(logic_.BookCommandsEnabled());
}

void NotesDialog::FillPage(int page) {
  if (page == 0) {
    (logic_.workStation ? workStation_ : server_)->setChecked(true);
    programDir_->setText(FromAnsi(logic_.programDir));
    router_->setText(FromAnsi(logic_.routerDatabase));
    password_->setText(FromAnsi(logic_.password));
    mailBox_->setText(FromAnsi(logic_.mailBox));
    mailBoxNew_->setText(FromAnsi(logic_.mailBoxNew));
    // Needed for a server setup on a new form: checking server_ leaves workStation_ unchecked as
    // before, so no toggled signal comes and the mail box fields would stay enabled.
    EnableMode();
  } else if (page == 1) {
    importFrom_->setCurrentIndex(logic_.importFrom);
    orgLevel_->setValue(logic_.orgLevel);
    // Setting the index the box already has sends no signal, so the level field is switched here
    // as well.
    orgLevel_->setEnabled(logic_.importFrom == NotesSetup::kOrganization);
    exportBook_->setText(FromAnsi(logic_.exportBook));
    FillBooks();
    FillPostOffices();
  }
}

// Reads the fields of both pages, whether or not page 1 was filled; WriteOk uses the page 1 values
// only if PageShown(1). The address books are missing here because the logic already holds the
// current list.
void NotesDialog::Collect() {
  logic_.workStation = workStation_->isChecked();
  logic_.programDir = ToAnsi(programDir_->text());
  logic_.routerDatabase = ToAnsi(router_->text());
  logic_.password = ToAnsi(password_->text());
  logic_.mailBox = ToAnsi(mailBox_->text());
  logic_.mailBoxNew = ToAnsi(mailBoxNew_->text());
  logic_.importFrom = importFrom_->currentIndex();
  logic_.orgLevel = orgLevel_->value();
  logic_.exportBook = ToAnsi(exportBook_->text());
}

}  // namespace qor::admin::setup
