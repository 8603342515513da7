/*
 * Runs the administrator's main window: a tree of nodes on the left, a list of rows under a header
 * on the right, and menus, a tool bar and a timer that work on the shared AdminState.
 * ShowSelectedNode is the hub: it turns the selected node into a view, then sets up header, rows
 * and commands, and loads users a page at a time. Rows carry their columns as text split by "==",
 * which RowDelegate draws at the positions ColumnX gives. List rows index users_ and group nodes
 * index groups_, so widgets and vectors must change together. While code edits the widgets itself,
 * building_ and renaming_ keep the handlers from taking that for user input. The constructor only
 * builds; FinishStartup fills the tree and starts the timer.
 */
#include "admin/console/main_window.h"

#include <algorithm>
#include <cmath>

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "admin/console/about_dialog.h"
#include "admin/console/columns_dialog.h"
#include "admin/console/dirsync_dialogs.h"
#include "admin/console/export_form.h"
#include "admin/console/find_user_dialog.h"
#include "admin/console/key_job_views.h"
#include "admin/console/maintenance_form.h"
#include "admin/console/lifecycle.h"
#include "admin/console/bulk_form.h"
#include "admin/console/mail_form.h"
#include "admin/console/read_only.h"
#include "admin/console/statistics_form.h"
#include "admin/console/status_form.h"
#include "admin/console/status_report.h"
#include "admin/forms/io_error.h"
#include "admin/forms/small_dialogs.h"
#include "core/check_file.h"
#include "core/io_error.h"
#include "core/user_directory.h"
#include "core/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

// The pictures live in a resource of this static library; the linker keeps
// them only when something names them.
static void InitImages() { Q_INIT_RESOURCE(images); }

namespace qor::admin {

namespace fs = platform::fs;
namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// The first two roles sit on tree items and let code find a node or its group without reading the
// caption; the third sits on list rows and names their picture.
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kGroupIndexRole = Qt::UserRole + 2;
constexpr int kPictureRole = Qt::UserRole + 3;

// Row pictures that share a tree picture.
const std::map<std::string, std::string>& PictureAliases() {
  // The lookup is case-sensitive, so the mixed spellings of "_bmp" and "_Bmp" must stay as the
  // rows send them. Encrypt_Bmp and Encryption_Bmp are two different pictures.
  static const std::map<std::string, std::string> kAliases = {
      {"Connectors_bmp", "tree_modules"}, {"Features_Bmp", "tree_features"}, {"Trans_bmp", "tree_translator"},
      {"Encrypt_Bmp", "tree_encryption"}, {"Pagehand_Bmp", "tree_pagehand"}, {"StopWarn_bmp", "tree_errors"},
      {"Group_bmp", "tree_group"}, {"InactiveGroup_bmp", "tree_group_inactive"}, {"Internet_bmp", "tree_internet"},
      {"Mailback_bmp", "tree_mailback"}, {"ListServ_bmp", "tree_listserver"}, {"User_bmp", "tree_users"},
      {"Encryption_Bmp", "tree_pgpkeys"}, {"PagehndJob_Bmp", "tree_jobs"}};
  return kAliases;
}

// The tree's image list by index.
QString TreePicture(int index) {
  static const std::map<int, const char*> kTree = {
      {0, "tree_root"}, {1, "tree_modules"}, {2, "tree_internet"}, {3, "tree_mailback"}, {4, "tree_errors"},
      {5, "tree_group"}, {6, "tree_listserver"}, {8, "tree_group_inactive"}, {10, "tree_users"},
      {12, "tree_translator"}, {13, "tree_encryption"}, {14, "tree_pagehand"}, {15, "tree_jobs"},
      {16, "tree_features"}, {17, "tree_pgpkeys"}};
  // Numbers without an entry, such as 7, 9 and 11, get the root picture.
  auto it = kTree.find(index);
  return QString(":/steer32/%1.png").arg(it == kTree.end() ? "tree_root" : it->second);
}

}  // namespace

// The rows handed to the list so far: text and picture name.
class RowModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override {
    // The list is flat: only the invisible root has rows, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const auto& r = rows_[static_cast<std::size_t>(index.row())];
    // The text goes out whole, "==" included; splitting it into columns is left to the delegate.
    if (role == Qt::DisplayRole) return FromAnsi(r.first);
    if (role == kPictureRole) return QString::fromStdString(r.second);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Rows offer dragging in every view; whether a drag can start is decided by setDragEnabled in
    // ShowSelectedNode.
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
  }
  // A model reset also drops the list's selection and current row.
  void Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
  }
  void Append(const std::vector<std::pair<std::string, std::string>>& more) {
    // An empty batch would announce a range whose end lies before its start, which Qt does not
    // allow.
    if (more.empty()) return;
    int first = static_cast<int>(rows_.size());
    // The range is announced before the vector grows. With 50 rows present and 50 more coming it
    // is 50 to 99.
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    rows_.insert(rows_.end(), more.begin(), more.end());
    endInsertRows();
  }
  // No range check is made, so the row must come from the model or lie below its row count.
  const std::string& Text(int row) const { return rows_[static_cast<std::size_t>(row)].first; }

 private:
  std::vector<std::pair<std::string, std::string>> rows_;
};

// The width each "=="-separated field of the rows needs at the list's font
// (the text after the last "==" is not drawn, so it needs none).
std::vector<int> FieldWidths(const QFontMetrics& fm, const std::vector<QString>& texts) {
  std::vector<int> widths;
  for (const QString& text : texts) {
    int start = 0;
    for (std::size_t field = 0;; ++field) {
      int end = text.indexOf("==", start);
      // For "Ann==HQ==5" field 0 is "Ann" and field 1 is "HQ"; "5" has no "==" after it and ends
      // the loop here. A text with no "==" at all is measured whole as field 0.
      if (end < 0 && field > 0) break;
      QString part = text.mid(start, end < 0 ? -1 : end - start);
      if (widths.size() <= field) widths.resize(field + 1, 0);
      // Measured with the leading blank that the delegate draws before later fields, plus two
      // average characters of air.
      widths[field] = std::max(widths[field], fm.horizontalAdvance(" " + part) + fm.averageCharWidth() * 2);
      if (end < 0) break;
      start = end + 2;
    }
  }
  return widths;
}

// Draws any row of any view: the picture, then the text before the first
// "==" at the text start and every further field at its column's x.
class RowDelegate : public QStyledItemDelegate {
 public:
  RowDelegate(AdminMainWindow* window, QObject* parent) : QStyledItemDelegate(parent), window_(window) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    p->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    QRect r = option.rect;
    int textX = r.left() + 2;
    QPixmap pic = window_->Picture(index.data(kPictureRole).toString().toStdString());
    if (!pic.isNull()) {
      p->drawPixmap(r.left() + 2, r.top() + (r.height() - pic.height()) / 2, pic);
      // A picture 16 pixels wide leaves the text starting 24 pixels from the row's left edge: 2
      // before it, 16 for it and 6 after it.
      textX = r.left() + 2 + pic.width() + 6;
    }
    QString text = index.data().toString();
    int sep = text.indexOf("==");
    if (sep < 0) {
      p->drawText(QRect(textX, r.top(), r.right() - textX, r.height()), Qt::AlignVCenter, text);
    } else {
      // The first field may run up to column 1 less 2 pixels. The max keeps the width from going
      // negative when the column is narrower than the picture.
      int next = window_->ColumnX(1);
      p->drawText(QRect(textX, r.top(), std::max(0, r.left() + next - textX - 2), r.height()),
                  Qt::AlignVCenter, text.left(sep));
      int field = 1;
      int start = sep + 2;
      // Columns 1 to 20 are drawn at most; further fields of a row are ignored.
      while (field <= 20) {
        int end = text.indexOf("==", start);
        if (end < 0) break;   // the text after the last "==" is not drawn
        int x = r.left() + window_->ColumnX(field);
        // The last column may use the rest of the row.
        bool last = text.indexOf("==", end + 2) < 0;
        // An inner column ends where the next begins: with columns at 200 and 280 it is 80 wide,
        // and 2 of those are kept free as a gap.
        int w = last ? r.right() - x : window_->ColumnX(field + 1) - window_->ColumnX(field);
        p->drawText(QRect(x, r.top(), std::max(0, w - 2), r.height()), Qt::AlignVCenter,
                    " " + text.mid(start, end - start));
        start = end + 2;
        ++field;
      }
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The view's row height, never below what the font needs.
    return QSize(100, std::max(rowHeight, option.fontMetrics.height() + 3));
  }
  // Replaced for each view by ShowSelectedNode; this value holds until the first node is shown.
  int rowHeight = 17;

 private:
  AdminMainWindow* window_;
};

// Builds widgets and connections but shows no data. The tree, list and header are connected after
// they have been set up, so the sizing done here doesn't reach their handlers.
AdminMainWindow::AdminMainWindow(AdminState& state) : state_(state) {
  // Has to come before the first ":/steer32/" path is used, or the icons would be empty.
  InitImages();
  setObjectName("TQORAdminMain");
  setWindowTitle("QOR Administrator");
  setWindowIcon(QIcon(":/steer32/app.png"));
  BuildMenus();
  BuildToolBar();

  splitter_ = new QSplitter(Qt::Horizontal);
  tree_ = new QTreeWidget;
  tree_->setObjectName("TreeView1");
  tree_->setHeaderHidden(true);
  tree_->setIconSize(QSize(16, 16));
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setAcceptDrops(true);
  tree_->viewport()->setAcceptDrops(true);
  tree_->setDropIndicatorShown(false);
  // Two filters are needed: Qt delivers drag events to the viewport but key events to the tree
  // itself.
  tree_->viewport()->installEventFilter(this);
  tree_->installEventFilter(this);
  splitter_->addWidget(tree_);

  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  headerModel_ = new QStandardItemModel(this);
  header_ = new QHeaderView(Qt::Horizontal);
  header_->setObjectName("Header1");
  header_->setModel(headerModel_);
  header_->setSectionsClickable(false);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header_->setStretchLastSection(false);
  header_->setMinimumSectionSize(12);
  // Ignored lets the pane become narrower than the header would like, so wide sections can't hold
  // the splitter open.
  header_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  header_->setFixedHeight(header_->fontMetrics().height() + 10);
  // Stored widths are meant for a font whose average character is 5 pixels wide. At 8 pixels the
  // scale is 1.6 and a width of 100 is shown as 160; smaller fonts stay at 1.
  scale_ = std::max(1.0, header_->fontMetrics().averageCharWidth() / 5.0);
  rightLayout->addWidget(header_);
  list_ = new QListView;
  list_->setObjectName("ListBox1");
  rows_ = new RowModel(this);
  list_->setModel(rows_);
  list_->setItemDelegate(new RowDelegate(this, list_));
  // Lets the list measure one row for all, so the rows of a view must share one height.
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->installEventFilter(this);
  BuildPopupMenu();
  rightLayout->addWidget(list_);
  splitter_->addWidget(right);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({220, 600});
  setCentralWidget(splitter_);

  gauge_ = new QProgressBar;
  gauge_->setMaximumWidth(160);
  gauge_->setTextVisible(false);
  gauge_->hide();
  statusBar()->addPermanentWidget(gauge_);

  // A larger font gets a larger window.
  resize(static_cast<int>(std::lround(860 * scale_)), static_cast<int>(std::lround(560 * scale_)));
  // A stored layout replaces the default size, with lower limits so that a tiny stored value can't
  // hide a pane. In a window 500 wide with a tree of 450 the list still asks for 100, not 50.
  if (state_.geometry) {
    const WindowGeometry& g = *state_.geometry;
    setGeometry(g.left, g.top, std::max(g.width, 300), std::max(g.height, 200));
    if (g.treeWidth) splitter_->setSizes({std::max(*g.treeWidth, 60), std::max(g.width - *g.treeWidth, 100)});
  }

  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    // Kept so that GroupRenamed can put the old caption back after a refused edit.
    clickedCaption_ = ToAnsi(item->text(0));
    ShowSelectedNode(false);
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { ShowSelectedNode(true); });
  // itemChanged also fires when code sets a text, a flag or data, so edits made by this class are
  // held off by the two flags.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (!building_ && !renaming_) GroupRenamed(item);
  });
  connect(list_, &QListView::clicked, this, [this](const QModelIndex&) { ActivateListItem(false); });
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex&) { ActivateListItem(true); });
  // The list holds only the users handed out so far, so scrolling down has to fetch more: one row
  // for a single step, 50 for a page or a dragged slider.
  connect(list_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    if (!state_.userListShown) return;
    if (action == QAbstractSlider::SliderSingleStepAdd) PageList(1);
    else if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderMove) PageList(50);
  });
  connect(header_, &QHeaderView::sectionResized, this,
          [this](int section, int, int width) { HeaderSized(section, width); });
  SetCloseRequestHandler([this] { CloseRequested(); });
  updateDuplicateList = [this] { FindDuplicateInternetAddress1Click(*this); };
}

AdminMainWindow::~AdminMainWindow() = default;

std::vector<std::int32_t> AdminMainWindow::SelectedUserNumbers() const {
  std::vector<std::int32_t> numbers;
  // In other views users_ may still hold an earlier list, and a selected row number would then
  // name an unrelated user.
  if (!state_.userListShown && state_.searchKey.empty()) return numbers;
  // In list order, whatever order the rows were selected in.
  std::vector<int> rows;
  for (const QModelIndex& i : list_->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  for (int row : rows)
    if (row < static_cast<int>(users_.rows.size())) numbers.push_back(users_.rows[static_cast<std::size_t>(row)].number);
  return numbers;
}

// Items made with AddCommand have an id, and Command() and RunCommand() reach them by it for
// enabling, checking and the tool bar. Items added directly to a menu have none and are not
// switched that way here.
void AdminMainWindow::BuildMenus() {
  QMenu* file = AddMenu("&File");
  AddCommand(file, "&Preferences...", "Gateway preferences", kCmdPreferences,
             [this] { OpenProperties(kPreferencesItem); });
  file->addSeparator();
  file->addAction("&Users to Text File...", this, [this] {
    ExportContext c;
    // Taken when the command runs, so it is the selection of that moment.
    c.selectedUsers = SelectedUserNumbers();
    c.status = [this](const std::string& t) { SetStatus(t); };
    UsersToTextFile(this, state_, c);
  })->setStatusTip("Write users to a comma-separated text file");
  file->addAction("Update STATUS.T&XT", this, [this] {
    UpdateStatusTxtClicked(state_, [this](const std::string& t) { SetStatus(t); });
  })->setStatusTip("Write the status report STATUS.TXT");
  file->addAction("Print &STATUS.TXT...", this, [this] { PrintStatusClicked(); })
      ->setStatusTip("Print the status report STATUS.TXT");
  file->addSeparator();
  AddCommand(file, "E&xit", "Leave the QOR Administrator", kCmdExit, [this] { close(); })
      ->setShortcut(QKeySequence("Alt+F4"));

  QMenu* edit = AddMenu("&Edit");
  AddCommand(edit, "&Find User...", "Search for a user", kCmdFindUser, [this] { ShowFindForm(); });
  edit->addSeparator();
  // Fires before the menu is drawn, so Edit1Click can still adjust the items.
  connect(edit, &QMenu::aboutToShow, this, [this] { Edit1Click(); });
  AddCommand(edit, "&Properties...", "Properties of the selected item", kCmdProperties, [this] { OpenProperties(kNoItem); })
      ->setShortcut(QKeySequence("Ctrl+P"));
  AddCommand(edit, "&Delete", "Delete the selected item", kCmdDelete, [this] { Delete1Click(); })
      ->setShortcut(QKeySequence("Ctrl+Del"));
  QMenu* createNew = edit->addMenu("Create &New");
  AddCommand(createNew, "&User...", "A new user", kCmdNewUser, [this] { NewUser1Click(); })
      ->setShortcut(QKeySequence("Ctrl+U"));
  AddCommand(createNew, "&Group...", "A new group", kCmdNewGroup, [this] { NewGroup1Click(); })
      ->setShortcut(QKeySequence("Ctrl+G"));
  edit->addSeparator();
  AddCommand(edit, "&Move Users...", "Move the selected users to another group", kCmdMoveUsers,
             [this] { MoveSelectedUsers(false); })
      ->setShortcut(QKeySequence("Ctrl+M"));
  AddCommand(edit, "Send &Mail To...", "Send mail to the selected users", kCmdSendMail,
             [this] { SendMailTo1Click(this, state_, true); });
  QAction* newJob = AddCommand(edit, "&New Job...", "A new web-page job", kCmdNewJob, [this] { NewJob1Click(); });
  newJob->setShortcut(QKeySequence("Ctrl+N"));
  // ShowSelectedNode shows the item while the jobs node is on view. A hidden action ignores its
  // shortcut too, so Ctrl+N does nothing elsewhere.
  newJob->setVisible(false);

  QMenu* view = AddMenu("&View");
  QMenu* sort = view->addMenu("Sort &Users");
  // The position in this array is the sort mode. The three command ids must also be consecutive in
  // this order, since the check marks are set through kCmdSortLastFirst + mode.
  const std::pair<const char*, int> kSorts[] = {{"&Last Name First Name", kCmdSortLastFirst},
                                                 {"&First Name Last Name", kCmdSortFirstLast},
                                                 {"&Column", kCmdSortColumn}};
  for (int mode = 0; mode < 3; ++mode) {
    QAction* a = AddCommand(sort, kSorts[mode].first, "Order of the user list", kSorts[mode].second,
                            [this, mode] { SortUsersClicked(mode); });
    a->setCheckable(true);
  }
  AddCommand(view, "&Columns...", "Choose the columns of the user list", kCmdColumns, [this] { ColumnsClicked(); });
  AddCommand(view, "&Refresh User Information", "Refresh User Information", kCmdRefreshUsers,
             [this] { UpdateUserCache1Click(); });
  view->addAction("&Statistics...", this, [this] { Statistics1Click(this, state_, SelectedUserNumbers()); })
      ->setStatusTip("Usage statistics of the selection");

  QMenu* tools = AddMenu("&Tools");
  AddCommand(tools, "&Find Duplicate Internet Address", "Users who share an Internet address", kCmdFindDuplicates,
             [this] { FindDuplicateInternetAddress1Click(*this); });
  AddCommand(tools, "&Com&press User Database", "Drop deleted users and free address slots", kCmdCompress,
             [this] { CompressUserDatabase1Click(*this); });
  AddCommand(tools, "Delete Files in &Queue...", "Empty every queue of the gateway", kCmdEmptyQueue,
             [this] { DeleteAllFilesin1Click(*this); });
  tools->addAction("Administrator &Mail...", this, [this] { SendMailTo1Click(this, state_, false); })
      ->setStatusTip("Write a mail from the gateway administrator");
  AddCommand(tools, "Create &Groups...", "Groups for the post offices of the connection modules", kCmdCreateGroups,
             [this] { CreateGroups1Click(this, state_, MainWindowBulkContext(*this)); });
  AddCommand(tools, "Create &Signature Files...", "Signature files for users from a template", kCmdCreateSignatures,
             [this] { CreateSignatureFiles1Click(this, state_, MainWindowBulkContext(*this)); });
  QMenu* setup = tools->addMenu("&Connection Modules");
  struct Module {
    const char* caption;
    int command;
    ItemKind kind;
  };
  const Module kModules[] = {{"&ccMail...", kCmdCcMail, kCcMailItem},
                             {"&Lotus Notes...", kCmdNotes, kNotesItem},
                             {"&MS Mail...", kCmdMsMail, kMsMailItem},
                             {"MS &Exchange...", kCmdExchange, kExchangeItem},
                             {"M&HS...", kCmdMhs, kMhsItem},
                             {"Novell &GroupWise...", kCmdGroupWise, kGroupWiseItem}};
  for (const Module& m : kModules) {
    // Copied into the lambda by value, because the table is local and gone when the command is
    // chosen.
    const ItemKind kind = m.kind;
    AddCommand(setup, m.caption, "Set up the connection module", m.command, [this, kind] { OpenProperties(kind); });
  }
  AddDirSyncCommands(*this, tools);

  QMenu* help = AddMenu("&Help");
  AddCommand(help, "&Contents", "Help contents", kCmdContents, [this] { core::ShowHelp(state_.gateway, 100); });
  help->addSeparator();
  AddCommand(help, "&About...", "About the QOR Administrator", kCmdAbout, [this] {
    AboutBox about(this);
    RunModal(&about);
  });
}

// Most buttons go through RunCommand, so the button and its menu item do the same work. They are
// still separate actions with enabled states of their own, which have to be kept equal by hand.
void AdminMainWindow::BuildToolBar() {
  QToolBar* bar = addToolBar("Tools");
  bar->setObjectName("ToolBar");
  bar->setMovable(false);
  bar->setIconSize(QSize(16, 16));
  launch_ = bar->addAction(QIcon(":/steer32/launch.png"), "Start QOR Startdeck", this, [this] { LaunchClicked(); });
  launch_->setObjectName("LaunchButton1");
  bar->addSeparator();
  QAction* find = bar->addAction(QIcon(":/steer32/find.png"), "Find User", this, [this] { RunCommand(kCmdFindUser); });
  find->setObjectName("FindUserBtn");
  propertiesButton_ = bar->addAction(QIcon(":/steer32/properties.png"), "Properties", this,
                                     [this] { RunCommand(kCmdProperties); });
  propertiesButton_->setObjectName("PropertiesBtn");
  QAction* newGroup = bar->addAction(QIcon(":/steer32/tree_group.png"), "Create New Group", this,
                                     [this] { RunCommand(kCmdNewGroup); });
  newGroup->setObjectName("NewGroupBtn");
  refreshButton_ = bar->addAction(QIcon(":/steer32/refresh_users.png"), "Refresh User Information", this,
                                 [this] { RunCommand(kCmdRefreshUsers); });
  refreshButton_->setObjectName("UserUpdateBtn");
  // May be null, in which case the bar gets no stop button.
  if (QAction* stop = DirSyncStopButton(*this)) bar->addAction(stop);
  bar->addSeparator();
  QAction* help = bar->addAction(QIcon(":/steer32/help.png"), "QOR Help", this, [this] { RunCommand(kCmdContents); });
  help->setObjectName("HelpBtn");
  QAction* print = bar->addAction(QIcon(":/steer32/print.png"), "Print STATUS.TXT", this,
                                  [this] { PrintStatusClicked(); });
  print->setObjectName("PrintBtn");
}

void AdminMainWindow::PrintStatusClicked() {
  QPrinter printer;
  PrintStatusTxtClicked(this, state_, printer, [this](const std::string& t) { SetStatus(t); });
}

// Fills the window once, in a fixed order: tree, tree width, start view, check marks and command
// states, then the timer. firstBuild_ stays set throughout, so BuildTree opens the default
// branches and doesn't look for an earlier selection.
void AdminMainWindow::FinishStartup() {
  firstBuild_ = true;
  BuildTree();
  FitTreeWidth();
  Command(kCmdFindDuplicates)->setEnabled(true);
  // Both branches move from the root, which BuildTree selected, to the setup scan's node if there
  // is one. SelectNode also records its caption.
  if (ScanSetup(state_, scanRows_, [this](const std::string& t) { SetStatus(t); })) {
    SelectNode(NodeId::kErrorScanning);
  } else {
    if (QTreeWidgetItem* scan = NodeItem(NodeId::kErrorScanning)) tree_->setCurrentItem(scan);
    ShowSelectedNode(false);
  }
  for (int mode = 0; mode < 3; ++mode)
    Command(kCmdSortLastFirst + mode)->setChecked(state_.sortMode == mode);
  UpdateRefreshCommands();
  if (state_.DirectoryReadOnly()) {
    // Why nothing writes the directory, for the whole run, never cut.
    auto* label = new QLabel(FromAnsi(ReadOnlyLabel(state_)));
    label->setObjectName("ReadOnlyLabel");
    label->setMinimumWidth(label->sizeHint().width());
    statusBar()->addPermanentWidget(label);
  }
  UpdateCommandStates();
  // Started last because a tick can rebuild the tree and so needs a finished window.
  StartTimer(kTimer1, kTimerIntervalMs, [this] { OnTimer(); });
  firstBuild_ = false;
}

// Walks the whole tree and returns null if nothing matches. The group index counts only for
// kGroup, where all items share one node id.
QTreeWidgetItem* AdminMainWindow::NodeItem(NodeId id, int groupIndex) const {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if ((*it)->data(0, kNodeRole).toInt() != static_cast<int>(id)) continue;
    if (id == NodeId::kGroup && (*it)->data(0, kGroupIndexRole).toInt() != groupIndex) continue;
    return *it;
  }
  return nullptr;
}

NodeId AdminMainWindow::SelectedNode() const {
  QTreeWidgetItem* item = tree_->currentItem();
  return item ? static_cast<NodeId>(item->data(0, kNodeRole).toInt()) : NodeId::kNone;
}

// Replaces all items yet keeps what the user sees: the open state of four fixed nodes and the
// selection. A group is recognized by its number, any other node by its position in the tree walk.
void AdminMainWindow::BuildTree() {
  building_ = true;
  int selectedIndex = -1;
  bool expanded[4] = {false, false, false, false};
  const NodeId kRemembered[4] = {NodeId::kRoot, NodeId::kConnectionModules, NodeId::kErrorScanning, NodeId::kGroups};
  // A selected group is found again by its record, wherever a rename sorted it.
  std::int32_t selectedGroup = -1;
  if (!firstBuild_) {
    int i = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it, ++i)
      if (*it == tree_->currentItem()) selectedIndex = i;
    if (QTreeWidgetItem* current = tree_->currentItem();
        current && static_cast<NodeId>(current->data(0, kNodeRole).toInt()) == NodeId::kGroup) {
      int g = current->data(0, kGroupIndexRole).toInt();
      // The number has to be taken now, while groups_ still matches the old items; the read below
      // overwrites it.
      if (g >= 0 && g < static_cast<int>(groups_.size())) selectedGroup = groups_[static_cast<std::size_t>(g)].number;
    }
    for (int k = 0; k < 4; ++k)
      if (QTreeWidgetItem* item = NodeItem(kRemembered[k])) expanded[k] = item->isExpanded();
  }
  tree_->clear();
  bool groupsRead = ReadGroupLines(state_.gateway, groups_);
  // After a failed read the tree is built without groups, not from a partial list.
  if (!groupsRead) groups_.clear();
  std::vector<TreeNode> nodes = BuildTreeNodes(groups_);
  std::vector<QTreeWidgetItem*> items;
  for (const TreeNode& n : nodes) {
    // BuildTreeNodes must list a parent before its children, because the parent's item is looked
    // up among those already made. A negative parent means top level.
    QTreeWidgetItem* item = n.parent < 0 ? new QTreeWidgetItem(tree_)
                                         : new QTreeWidgetItem(items[static_cast<std::size_t>(n.parent)]);
    item->setText(0, FromAnsi(n.caption));
    item->setIcon(0, QIcon(TreePicture(n.picture)));
    item->setData(0, kNodeRole, static_cast<int>(n.id));
    item->setData(0, kGroupIndexRole, n.groupIndex);
    items.push_back(item);
  }
  // Without group data the old positions mean nothing, so the root is selected and the earlier
  // expansion is not restored.
  if (firstBuild_ || !groupsRead) {
    if (firstBuild_) {
      items[0]->setExpanded(true);
      if (QTreeWidgetItem* m = NodeItem(NodeId::kConnectionModules)) m->setExpanded(true);
      if (QTreeWidgetItem* g = NodeItem(NodeId::kGroups)) g->setExpanded(true);
    }
    tree_->setCurrentItem(items[0]);
  } else {
    for (int k = 0; k < 4; ++k)
      if (QTreeWidgetItem* item = NodeItem(kRemembered[k])) item->setExpanded(expanded[k]);
    QTreeWidgetItem* select = nullptr;
    int i = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it, ++i)
      if (i == selectedIndex) select = *it;
    // Overrides the match by position. If group 7 stood at position 9 and a rename moved it to 5,
    // the selection follows it to 5; if it was deleted, whatever now stands at 9 is selected.
    for (std::size_t g = 0; selectedGroup >= 0 && g < groups_.size(); ++g)
      if (groups_[g].number == selectedGroup) select = NodeItem(NodeId::kGroup, static_cast<int>(g));
    if (select) {
      tree_->setCurrentItem(select);
    } else {
      // The old position lies beyond the new end, so the root is taken and the item kinds in the
      // state are set to go with it.
      tree_->setCurrentItem(items[0]);
      state_.propertiesKind = kPreferencesItem;
      state_.deleteKind = kNoItem;
    }
  }
  building_ = false;
}

// Measures only items that can be seen, which means all their ancestors are open; a long caption
// in a closed branch doesn't count. An item at depth 2 with an indentation of 20 needs 60 pixels
// before its picture.
int AdminMainWindow::TreeContentWidth() const {
  const QFontMetrics fm = tree_->fontMetrics();
  int widest = 0;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    int depth = 0;
    bool shown = true;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) {
      ++depth;
      shown = shown && p->isExpanded();
    }
    if (!shown) continue;
    // The branch indicator's column, the indentation, the picture and the caption.
    const int w = (depth + 1) * tree_->indentation() + tree_->iconSize().width() + 6 +
                  fm.horizontalAdvance((*it)->text(0)) + fm.averageCharWidth() * 2;
    widest = std::max(widest, w);
  }
  return widest;
}

void AdminMainWindow::FitTreeWidth() {
  // A width stored by the administrator stays; else the tree shows its
  // captions whole at any font.
  if (state_.geometry && state_.geometry->treeWidth) return;
  // Room for the frame on both sides and for a vertical scroll bar is added to the captions.
  const int need = TreeContentWidth() + 2 * tree_->frameWidth() + tree_->verticalScrollBar()->sizeHint().width();
  const QList<int> sizes = splitter_->sizes();
  // Before the first layout the splitter's sizes may add up to zero; the window's width stands in
  // then.
  const int total = sizes.size() == 2 && sizes[0] + sizes[1] > 0 ? sizes[0] + sizes[1] : width();
  const int current = sizes.isEmpty() ? 220 : sizes[0];
  // The tree is only widened, never narrowed. With 820 in total and 300 needed, the list keeps
  // 520.
  if (need > current) splitter_->setSizes({need, std::max(100, total - need)});
}

// Moves the selection without a click and then shows the node. If the node does not exist, the
// selection stays and its view is built again.
void AdminMainWindow::SelectNode(NodeId id, int groupIndex) {
  if (QTreeWidgetItem* item = NodeItem(id, groupIndex)) {
    building_ = true;
    tree_->setCurrentItem(item);
    building_ = false;
    clickedCaption_ = ToAnsi(item->text(0));
  }
  ShowSelectedNode(false);
}

void AdminMainWindow::SetStatus(const std::string& text) {
  if (text.empty()) statusBar()->clearMessage();
  else statusBar()->showMessage(FromAnsi(text));
}

std::string AdminMainWindow::StatusText() const { return ToAnsi(statusBar()->currentMessage()); }

void AdminMainWindow::ColumnsClicked() {
  // A result of 1 means the table was changed, and the list is loaded again with the new columns.
  if (ColumnsWindow::Choose(state_.gateway, state_.columnTable, this) == 1) ShowSelectedNode(false);
}

void AdminMainWindow::SetupHeader(const std::vector<HeaderSection>& sections) {
  // Resizing a section fires sectionResized; without this flag HeaderSized would store these
  // widths as if the user had dragged them.
  building_ = true;
  headerModel_->clear();
  headerModel_->setColumnCount(static_cast<int>(sections.size()));
  for (int i = 0; i < static_cast<int>(sections.size()); ++i) {
    headerModel_->setHorizontalHeaderItem(i, new QStandardItem(FromAnsi(sections[static_cast<std::size_t>(i)].caption)));
    header_->resizeSection(i, static_cast<int>(std::lround(sections[static_cast<std::size_t>(i)].width * scale_)));
  }
  header_->setVisible(true);
  building_ = false;
}

// Gives the left edge of column i from one of three sources: measured widths for search results,
// the column table for user lists, and the header's sections for other views. The delegate asks
// for it on each paint, so it has to follow the state shown.
int AdminMainWindow::ColumnX(int i) const {
  if (!state_.searchKey.empty()) {
    // Each column as wide as its widest entry, never narrower than 150.
    int x = 0;
    for (int k = 0; k < i; ++k) {
      // At scale 1, with columns measured at 210 and 120, column 2 starts at 210 + 150 = 360.
      int w = static_cast<int>(std::lround(150 * scale_));
      if (k < static_cast<int>(searchColumns_.size())) w = std::max(w, searchColumns_[static_cast<std::size_t>(k)]);
      x += w;
    }
    return x;
  }
  if (view_.userMode >= 0) return static_cast<int>(std::lround(state_.columnTable.ColumnX(i) * scale_));
  int x = 0;
  for (int k = 0; k < i && k < static_cast<int>(view_.header.size()); ++k) x += header_->sectionSize(k);
  // Fields beyond the header's sections get 100 pixels each: with three sections, column 5 starts
  // 200 after their end.
  if (i > static_cast<int>(view_.header.size())) x += 100 * (i - static_cast<int>(view_.header.size()));
  return x;
}

QPixmap AdminMainWindow::Picture(const std::string& name) const {
  if (name.empty()) return {};
  auto it = pictures_.find(name);
  if (it != pictures_.end()) return it->second;
  QString path = QString(":/steer32/%1.png").arg(QString::fromStdString(name));
  // A picture of the row's own name comes first; the alias is tried only when there is none.
  if (!QFile::exists(path)) {
    auto alias = PictureAliases().find(name);
    if (alias != PictureAliases().end()) path = QString(":/steer32/%1.png").arg(QString::fromStdString(alias->second));
  }
  QPixmap pic(path);
  // An empty pixmap is stored as well, so a name without a picture is looked up once and not at
  // every paint.
  pictures_[name] = pic;
  return pic;
}

void AdminMainWindow::FitHeaderToRows() {
  // User lists keep their chosen columns; other views widen a section to its
  // widest entry (the last one has the rest of the row).
  if (view_.userMode >= 0 || view_.header.size() < 2) return;
  std::vector<QString> texts;
  for (const ViewRow& r : viewRows_) texts.push_back(FromAnsi(r.text));
  std::vector<int> widths = FieldWidths(list_->fontMetrics(), texts);
  // Adds the space of the picture and its margins, which the text measurement doesn't include.
  if (!widths.empty()) widths[0] += 16 + 8;
  building_ = true;
  // k + 1 leaves the last section alone, and sections are widened but not narrowed.
  for (int k = 0; k + 1 < static_cast<int>(view_.header.size()) && k < static_cast<int>(widths.size()); ++k)
    header_->resizeSection(k, std::max(header_->sectionSize(k), widths[static_cast<std::size_t>(k)]));
  building_ = false;
}

// Replaces the list in one go, with no paging; LoadUsers hands out its rows through the pager
// instead.
void AdminMainWindow::ShowRows(const std::vector<ViewRow>& rows) {
  rows_->Clear();
  std::vector<std::pair<std::string, std::string>> more;
  for (const ViewRow& r : rows) more.push_back({r.text, r.picture});
  rows_->Append(more);
}

// Turns the tree's selection into what the right side shows. The order matters: old flags and
// commands are reset first, then the view is chosen, then the header is set because fitting it to
// the rows needs its sections, and the command states come last because they depend on the item
// kinds set before.
void AdminMainWindow::ShowSelectedNode(bool doubleClick) {
  // During a drop the tree already marks the target group, but the list must keep the users being
  // moved.
  if (state_.moveInProgress) return;
  state_.searchKey.clear();
  if (state_.duplicateListShown) {
    // Answering No leaves the duplicate list in place and skips the rest.
    if (ui::MessageBox("Remove duplicate list?", "QOR Administrator", ui::Icon::kQuestion, ui::Buttons::kYesNo) !=
        ui::kIdYes)
      return;
    state_.duplicateListShown = false;
  }
  state_.userListShown = false;
  state_.shownGroup = -1;
  SetStatus("");
  Command(kCmdSendMail)->setEnabled(false);
  Command(kCmdNewJob)->setVisible(false);
  Command(kCmdMoveUsers)->setEnabled(false);
  NodeId node = SelectedNode();
  ViewInputs in{&state_, &groups_, &scanRows_};
  // Scanned again each time the node is shown, so its rows reflect the present setup.
  if (node == NodeId::kErrorScanning) ScanSetup(state_, scanRows_, [this](const std::string& t) { SetStatus(t); });
  view_ = ViewOf(node, in);
  if (findForm_) findForm_->SetCurrentGroupAllowed(view_.groupNode);
  // The key and job nodes get their rows from builders of their own, which replace those from
  // ViewOf.
  if (node == NodeId::kPgpKeys) view_.rows = PgpKeyView(state_, doubleClick);
  if (node == NodeId::kJobs) {
    JobView jobs = JobListView(state_);
    view_.rows = std::move(jobs.rows);
    view_.status = std::move(jobs.status);
    state_.listRows = std::move(jobs.listRows);
  }
  SetupHeader(view_.header);
  auto* delegate = static_cast<RowDelegate*>(list_->itemDelegate());
  // Must be set before the rows are replaced, since the list measures one row for all of them when
  // it lays them out.
  delegate->rowHeight = view_.rowHeight;
  // Several users can be selected at once in a group, for moving or exporting them; other views
  // take one row.
  list_->setSelectionMode(view_.groupNode ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  // Users are dragged to another group and groups renamed in place only
  // while the directory may be written.
  const bool moves = view_.groupNode && !state_.DirectoryReadOnly();
  list_->setDragEnabled(moves);
  list_->setDragDropMode(moves ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
  tree_->setEditTriggers(moves ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                               : QAbstractItemView::NoEditTriggers);
  state_.propertiesKind = view_.propertiesKind;
  state_.deleteKind = view_.deleteKind;
  // Kept so that ActivateListItem can later see what the clicked row stood for.
  viewRows_ = view_.rows;
  FitHeaderToRows();
  ShowRows(viewRows_);
  if (node == NodeId::kJobs) Command(kCmdNewJob)->setVisible(true);
  if (view_.groupNode) {
    QTreeWidgetItem* item = tree_->currentItem();
    int index = item->data(0, kGroupIndexRole).toInt();
    if (index >= 0 && index < static_cast<int>(groups_.size())) {
      state_.currentGroup = groups_[static_cast<std::size_t>(index)].number;
      state_.shownGroup = state_.currentGroup;
    }
    // Only groups other than the default one can be renamed in place.
    renaming_ = true;
    // setFlags fires itemChanged, which would look like a rename without renaming_.
    if (state_.currentGroup != 0) item->setFlags(item->flags() | Qt::ItemIsEditable);
    renaming_ = false;
    // Set before LoadUsers, because PageList does nothing while this is false and the list would
    // stay empty.
    state_.userListShown = true;
    dragSourceNode_ = item;   // where a drag of these users comes from
    // Runs before the load, so the users are read after OpenProperties has returned.
    if (doubleClick) OpenProperties(kGroupItem);
    LoadUsers(0);
  } else if (view_.userMode > 0) {
    state_.currentGroup = 0;
    state_.userListShown = true;
    LoadUsers(view_.userMode);
    // Replaces the status LoadUsers has just set: 12 rows give "12 Licensed Users".
    SetStatus(std::to_string(users_.rows.size()) + " Licensed Users");
  } else if (!view_.status.empty()) {
    SetStatus(view_.status);
  }
  UpdateCommandStates();
}

// Reads the users of the current group or mode into users_ and shows the first 50. The rest stay
// in users_ until scrolling or a key asks for them.
void AdminMainWindow::LoadUsers(int mode) {
  UserListQuery q;
  q.mode = mode;
  q.currentGroup = state_.currentGroup;
  q.sortMode = state_.sortMode;
  q.hourMode = state_.Records().AdminSettings.Hour;
  q.columns = state_.columnTable;
  // Cleared before reading, so a failed load leaves an empty list and no rows without users behind
  // them.
  rows_->Clear();
  if (!LoadUserList(state_.gateway, q, users_)) {
    users_ = {};
    pager_.Reset(0);
    return;
  }
  pager_.Reset(static_cast<int>(users_.rows.size()));
  PageList(50);
  SetStatus(users_.StatusText());
}

// Hands out up to n further rows; a negative n means all that remain. With 120 users and 50 shown,
// PageList(50) appends rows 50 to 99.
void AdminMainWindow::PageList(int n) {
  if (!state_.userListShown) return;
  // Has to be read before More(), which moves the count on.
  int before = pager_.Shown();
  AppendUserRows(before, pager_.More(n));
}

// Expects state_.searchKey to be set already, because ColumnX uses the widths measured here only
// while the key isn't empty.
void AdminMainWindow::ShowSearchResults(UserListData results, const std::string& status) {
  // Marks the view as no user list, so dragging the single wide section doesn't change the column
  // table.
  view_.userMode = -1;
  view_.header = {{"Search Results", 2500}};
  SetupHeader(view_.header);
  state_.userListShown = false;
  users_ = std::move(results);
  std::vector<QString> texts;
  for (const UserListRow& r : users_.rows) texts.push_back(FromAnsi(r.text));
  searchColumns_ = FieldWidths(list_->fontMetrics(), texts);
  // The first column holds the picture too.
  if (!searchColumns_.empty()) searchColumns_[0] += 16 + 8;
  pager_.Reset(static_cast<int>(users_.rows.size()));
  rows_->Clear();
  // All results are handed out at once, since scrolling fetches nothing while userListShown is
  // false.
  AppendUserRows(0, pager_.More(-1));
  SetStatus(status);
}

// Covers the rows from "from" up to but not including "to". They must be appended in order,
// because a list row is used as the index into users_.
void AdminMainWindow::AppendUserRows(int from, int to) {
  std::vector<std::pair<std::string, std::string>> more;
  for (int i = from; i < to; ++i) {
    const UserListRow& r = users_.rows[static_cast<std::size_t>(i)];
    more.push_back({r.text, r.active ? "User_bmp" : "InActive_bmp"});
  }
  rows_->Append(more);
}

void AdminMainWindow::ShowUserRows(const std::vector<HeaderSection>& header, const UserListData& users) {
  view_ = NodeView{};
  view_.header = header;
  SetupHeader(header);
  state_.userListShown = false;
  // A copy is kept so that a click on row n can find user n, as with the other user lists.
  users_ = users;
  viewRows_.clear();
  for (const UserListRow& r : users_.rows) viewRows_.push_back({r.text, r.active ? "User_bmp" : "InActive_bmp"});
  ShowRows(viewRows_);
}

int AdminMainWindow::ShownRows() const { return rows_->rowCount(); }

std::string AdminMainWindow::RowText(int row) const { return rows_->Text(row); }

// Should run after code that enables commands: in a read-only directory it switches the writing
// ones off again, whatever the selection allowed.
void AdminMainWindow::UpdateCommandStates() {
  const CommandStates c = CommandStatesOf(state_);
  Command(kCmdProperties)->setEnabled(c.properties);
  propertiesButton_->setEnabled(c.properties);
  Command(kCmdDelete)->setEnabled(c.deleteItem);
  // Writing commands are only turned off here, not on, so a writable directory leaves them as
  // other code set them.
  if (c.directoryWrites) return;
  for (int id : {kCmdNewUser, kCmdNewGroup, kCmdMoveUsers, kCmdCompress, kCmdCreateGroups, kCmdCreateSignatures})
    Command(id)->setEnabled(false);
  // The tool button is an action separate from the menu command, so it is found by object name and
  // switched off too.
  if (auto* newGroup = findChild<QAction*>("NewGroupBtn")) newGroup->setEnabled(false);
}

// Gathers the facts about the current row, lets Activate decide what they mean, then applies the
// decision to state and commands. Navigation or opening a dialog comes last, since it can replace
// the rows used until then.
void AdminMainWindow::ActivateListItem(bool doubleClick) {
  QModelIndex index = list_->currentIndex();
  if (!index.isValid()) return;
  // Off until the row proves to be a user; the branch below turns it on again.
  Command(kCmdSendMail)->setEnabled(false);
  RowContext c;
  c.node = SelectedNode();
  c.row = index.row();
  c.text = rows_->Text(index.row());
  c.doubleClick = doubleClick;
  c.scanRows = &scanRows_;
  c.groups = &groups_;
  c.viewRows = &viewRows_;
  // The duplicate list, like search results, holds user rows whatever node
  // is selected.
  c.searchResults = !state_.searchKey.empty() || state_.duplicateListShown;
  Activation a = Activate(c);
  state_.propertiesKind = a.propertiesKind;
  state_.deleteKind = a.deleteKind;
  if (a.currentGroup) state_.currentGroup = *a.currentGroup;
  // The index is checked because other views leave users_ with a different number of rows.
  if (a.userRow && index.row() < static_cast<int>(users_.rows.size())) {
    state_.currentUser = users_.rows[static_cast<std::size_t>(index.row())].number;
    Command(kCmdSendMail)->setEnabled(true);
    Command(kCmdMoveUsers)->setEnabled(a.moveUsersEnabled);
    if (c.node == NodeId::kGroup && !doubleClick && !c.searchResults) {
      int selected = static_cast<int>(list_->selectionModel()->selectedRows().size());
      SetStatus(users_.StatusText() + "   Selected:" + std::to_string(selected));
    }
  }
  // A row of the groups node is a group, not a user, so there is nobody to move.
  if (c.node == NodeId::kGroups && !c.searchResults) Command(kCmdMoveUsers)->setEnabled(false);
  UpdateCommandStates();
  // Going to another node takes precedence over opening a dialog.
  if (a.navigate != NodeId::kNone) SelectNode(a.navigate, a.navigateGroupIndex);
  else if (a.open != kNoItem) OpenProperties(a.open);
}

void AdminMainWindow::SortUsersClicked(int mode) {
  state_.sortMode = mode;
  for (int m = 0; m < 3; ++m) Command(kCmdSortLastFirst + m)->setChecked(m == mode);
  if (QTreeWidgetItem* item = tree_->currentItem()) clickedCaption_ = ToAnsi(item->text(0));
  // The order is applied while loading, so the list has to be read again.
  ShowSelectedNode(false);
}

void AdminMainWindow::HeaderSized(int section, int width) {
  // Only a user's drag in a user list is stored; other changes just repaint.
  if (building_ || view_.userMode < 0) {
    list_->viewport()->update();
    return;
  }
  // Converts back to the unscaled width: at a scale of 1.6, 160 pixels are stored as 100. Sections
  // beyond the table are not kept.
  if (section < kColumnEntries) state_.columnTable[section].width = static_cast<int>(std::lround(width / scale_));
  // The columns only move: the rows need drawing, not loading.
  list_->viewport()->update();
}

// Runs after a caption was edited in place: checks the new name, writes it, or puts the old
// caption back. Edits to nodes that aren't groups are ignored.
void AdminMainWindow::GroupRenamed(QTreeWidgetItem* item) {
  if (static_cast<NodeId>(item->data(0, kNodeRole).toInt()) != NodeId::kGroup) return;
  int index = item->data(0, kGroupIndexRole).toInt();
  if (index < 0 || index >= static_cast<int>(groups_.size())) return;
  const std::int32_t number = groups_[static_cast<std::size_t>(index)].number;
  std::string caption = ToAnsi(item->text(0));
  // Groups are read afresh for the check, so that names changed since the tree was built count
  // too.
  std::vector<GroupLine> all;
  ReadGroupLines(state_.gateway, all);
  std::string name;
  auto restore = [&] {
    // Setting the caption fires itemChanged again; without the flag the handler would call itself.
    renaming_ = true;
    item->setText(0, FromAnsi(clickedCaption_));
    renaming_ = false;
  };
  switch (CheckGroupRename(caption, number, all, &name)) {
    case RenameVerdict::kEmpty:
      ui::Beep();
      // Restored before the box opens, so the tree behind it shows the valid name.
      restore();
      ui::MessageBox("The group has to have a name!!!!", "Error", ui::Icon::kWarning);
      return;
    case RenameVerdict::kBlank:
      restore();
      return;
    case RenameVerdict::kDuplicate:
      ui::Beep();
      restore();
      ui::MessageBox("Group name has to be unique!", "Error", ui::Icon::kStop);
      return;
    case RenameVerdict::kAccept:
      break;
  }
  if (!WriteGroupName(state_.gateway, number, name)) {
    restore();
    return;
  }
  renaming_ = true;
  // Shows the name as it was written, which may differ from the caption as typed.
  item->setText(0, FromAnsi(name));
  renaming_ = false;
  clickedCaption_ = name;
  // The tree is not rebuilt here, because this runs inside the item's own change signal and
  // BuildTree would delete that item. The rebuild is left to the timer.
  state_.rebuildPending = true;
}

// Does the periodic work: clears ended launcher processes, asks Tick what has changed and carries
// that out. Tree rebuilds wait for this point, when no tree signal is running.
void AdminMainWindow::OnTimer() {
  // Reap launchers that ended.
  for (auto it = launched_.begin(); it != launched_.end();)
    it = platform::kernel::WaitProcess(*it, 0) ? launched_.erase(it) : it + 1;
  TickEffects e = Tick(state_, platform::kernel::InstanceRunning(kLauncherClass));
  // An unset value means no change, so the button keeps its state.
  if (e.launcherEnabled) launch_->setEnabled(*e.launcherEnabled);
  if (e.rebuildTree) {
    BuildTree();
    // The rebuilt tree may have selected another node, so the right side has to be shown again.
    ShowSelectedNode(false);
  }
  if (e.createFindForm) {
    CreateFindForm();
    if (QTreeWidgetItem* root = NodeItem(NodeId::kRoot)) root->setExpanded(true);
  }
}

void AdminMainWindow::LaunchClicked() {
  const std::string name = fs::Join(state_.commandLine.gatewayDir, "LAUNCH.EXE");
  if (core::CheckFile(state_.gateway, name, true, true) != 0) return;
  std::string path = FindLauncher(state_.commandLine.gatewayDir);
  if (path.empty()) return;
  // Off at once, so a second click can't start another launcher; turning it on again is left to
  // OnTimer.
  launch_->setEnabled(false);
  state_.launchHoldOff = kLaunchHoldOffTicks;
  int pid = platform::kernel::StartProcess({path}, fs::NativePath(state_.commandLine.gatewayDir));
  // Remembered so that OnTimer can collect the process when it ends; zero or less means none was
  // started.
  if (pid > 0) launched_.push_back(pid);
}

void AdminMainWindow::RunFirstRunUpgrade() {
  // Being local to a member function, the class may use the window's private gauge. It serves
  // UpgradeProgress, while the class of the same name further down serves LoadProgress.
  class GaugeProgress : public UpgradeProgress {
   public:
    explicit GaugeProgress(AdminMainWindow* w) : w_(w) {}
    void Status(const std::string& text) override { w_->SetStatus(text); }
    void Start(int maximum) override {
      w_->gauge_->setRange(0, std::max(maximum, 0));
      w_->gauge_->setValue(0);
      w_->gauge_->show();
    }
    void Step() override { w_->gauge_->setValue(w_->gauge_->value() + 1); }
    void Finish() override {
      // Hidden before the range becomes 0 to 0, which Qt would draw as a busy bar.
      w_->gauge_->hide();
      w_->gauge_->setRange(0, 0);
    }

   private:
    AdminMainWindow* w_;
  } progress(this);
  FirstRunUpgrade(state_, progress);
}

bool AdminMainWindow::event(QEvent* e) {
  // The upgrade is queued and not run here, so the window can finish appearing first. Show and
  // WindowActivate may each queue a call, which is why the flag is tested again when it runs.
  if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) && state_.firstRun31Pending)
    QMetaObject::invokeMethod(this, [this] {
      if (state_.firstRun31Pending) RunFirstRunUpgrade();
    }, Qt::QueuedConnection);
  return FrameWindow::event(e);
}

// Marks the target group, asks, and then moves the users or puts the mark back on the group they
// came from.
void AdminMainWindow::DropUsersOnGroup(QTreeWidgetItem* target) {
  // Keeps ShowSelectedNode from replacing the list while the question is open; the selected rows
  // are what will be moved.
  state_.moveInProgress = true;
  building_ = true;
  tree_->setCurrentItem(target);
  building_ = false;
  if (ui::MessageBox("Move user(s) to selected group?", "Move Users", ui::Icon::kQuestion, ui::Buttons::kYesNo) ==
      ui::kIdYes) {
    int index = target->data(0, kGroupIndexRole).toInt();
    // An index outside groups_ falls back to group 0, the default group.
    state_.moveTargetGroup =
        index >= 0 && index < static_cast<int>(groups_.size()) ? groups_[static_cast<std::size_t>(index)].number : 0;
    // True tells the move that the target was already chosen by the drop; the menu command passes
    // false.
    MoveSelectedUsers(true);
  } else if (dragSourceNode_) {
    building_ = true;
    tree_->setCurrentItem(dragSourceNode_);
    building_ = false;
  }
  state_.moveInProgress = false;
}

bool AdminMainWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == tree_->viewport() &&
      (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop)) {
    // Qt's enter and move events derive from QDropEvent, so one cast serves all three.
    auto* drag = static_cast<QDropEvent*>(e);
    // The event's position is relative to the viewport, which is what itemAt expects.
    QTreeWidgetItem* over = tree_->itemAt(drag->position().toPoint());
    // Only users from the list, only onto a group.
    bool onGroup = drag->source() == list_ && over &&
                   static_cast<NodeId>(over->data(0, kNodeRole).toInt()) == NodeId::kGroup;
    if (!onGroup) {
      drag->ignore();
      // Over empty space the mark goes back to the source group.
      if (!over && dragSourceNode_) tree_->setCurrentItem(dragSourceNode_);
      // The event ends here, so the tree's own drop handling doesn't see it.
      return true;
    }
    drag->setDropAction(Qt::MoveAction);
    drag->accept();
    if (e->type() == QEvent::Drop) DropUsersOnGroup(over);
    return true;
  }
  // Up and Down show the node they reach; other keys that move the
  // selection leave the view as it is.
  if (watched == tree_ && e->type() == QEvent::KeyRelease) {
    // At key release the tree has already moved its current item, so the node reached is the one
    // shown.
    int k = static_cast<QKeyEvent*>(e)->key();
    if ((k == Qt::Key_Up || k == Qt::Key_Down) && tree_->currentItem()) {
      clickedCaption_ = ToAnsi(tree_->currentItem()->text(0));
      ShowSelectedNode(false);
    }
  }
  // Only the beep is added. No editor opens, because ShowSelectedNode doesn't make the default
  // group's item editable.
  if (watched == tree_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2) {
    QTreeWidgetItem* item = tree_->currentItem();
    // The default group keeps its name.
    if (item && static_cast<NodeId>(item->data(0, kNodeRole).toInt()) == NodeId::kGroup && state_.currentGroup == 0)
      ui::Beep();
  }
  if (watched == list_ && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter acts like a double click, and the event stops here so the list doesn't handle it a
      // second time.
      ActivateListItem(true);
      return true;
    }
    if (state_.userListShown) {
      // The filter runs before the list handles the key, so the rows are there when the cursor
      // moves. End fetches all that remain, or it would stop at the last row loaded so far.
      if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) PageList(1);
      else if (key->key() == Qt::Key_PageDown) PageList(50);
      else if (key->key() == Qt::Key_End) PageList(-1);
    }
  }
  return FrameWindow::eventFilter(watched, e);
}

// Does the closing work in order: save the layout, write the status report, release the user
// cache, stop the timers, then queue the real close. A running manual synchronization refuses the
// close before any of that.
void AdminMainWindow::CloseRequested() {
  if (state_.manualSyncRunning) {
    ui::MessageBox(kSyncRunningText, "QOR Administrator", ui::Icon::kStop);
    return;
  }
  // geometry() leaves out the window frame, as setGeometry in the constructor does, so the window
  // doesn't shift from one run to the next.
  QRect g = geometry();
  SaveLayout(state_, g.left(), g.top(), g.width(), g.height(), splitter_->sizes().value(0));
  SetStatus("Updating STATUS.TXT...");
  WriteStatusReport(state_);
  SetStatus("");
  // Released after the report has been written, so the cache is still there while the report is
  // made.
  if (state_.gateway.UserCacheOn) state_.gateway.Users.ReleaseCache();
  StopTimers();
  // Closed from the event loop, not from inside the refused close.
  Post([this] { CloseConfirmed(); });
}

namespace {

// The load's progress on the main window's gauge.
class GaugeProgress : public core::LoadProgress {
 public:
  explicit GaugeProgress(QProgressBar* gauge) : gauge_(gauge) {}
  void Start(std::int64_t maximum) override {
    // At least 1, because a range of 0 to 0 would show a busy bar, and at most 1 << 30, so that a
    // large count still fits an int.
    gauge_->setRange(0, static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(maximum, 1 << 30))));
    gauge_->setValue(0);
    gauge_->setVisible(true);
  }
  void Step() override {
    // With a clamped range there can be more steps than the bar has; it then stays full.
    if (gauge_->value() < gauge_->maximum()) gauge_->setValue(gauge_->value() + 1);
  }
  void Finish() override { gauge_->setVisible(false); }

 private:
  QProgressBar* gauge_;
};

}  // namespace

// Refreshing reloads the user cache, so the menu item and the button are both off while no cache
// is in use.
void AdminMainWindow::UpdateRefreshCommands() {
  const bool on = state_.gateway.UserCacheOn;
  Command(kCmdRefreshUsers)->setEnabled(on);
  if (refreshButton_) refreshButton_->setEnabled(on);
}

void AdminMainWindow::UpdateUserCache1Click() {
  core::GatewayState& g = state_.gateway;
  if (!g.UserCacheOn) return;
  SetStatus("Reading Users...");
  {
    // The block ends the busy cursor and the progress object before the list is shown again.
    ui::BusyCursor busy;
    GaugeProgress progress(gauge_);
    try {
      core::RefreshUserCache(g, &progress);
    } catch (const core::IoError& e) {
      ShowIoError(e);
    }
  }
  // Hidden here as well, because an error during the load can leave before Finish() is reached.
  gauge_->setVisible(false);
  SetStatus("");
  // Builds the view again, so the list matches the users just read.
  ShowSelectedNode(false);
}

}  // namespace qor::admin
