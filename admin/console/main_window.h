// The administrator's main window: the tree of modules, features and groups
// on the left, the view of the selected node on the right (a header and an
// owner-drawn list), menus, tool bar, status line and the 300 ms timer. The
// window only wires Qt's widgets to the plain logic of this folder.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QPixmap>

#include "admin/console/admin_state.h"
#include "admin/forms/setup_forms.h"
#include "admin/console/setup_scan.h"
#include "admin/console/tree_model.h"
#include "admin/console/user_list.h"
#include "platform/qt/frame_window.h"

class QAction;
class QHeaderView;
class QListView;
class QMenu;
class QProgressBar;
class QSplitter;
class QStandardItemModel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor::admin {

class FindUserWindow;
class RowModel;

class AdminMainWindow : public platform::qt::FrameWindow {
 public:
  enum CommandId {
    kCmdPreferences = 100, kCmdExit, kCmdFindUser, kCmdProperties, kCmdDelete, kCmdMoveUsers, kCmdSendMail,
    kCmdSortLastFirst, kCmdSortFirstLast, kCmdSortColumn, kCmdFindDuplicates, kCmdCcMail, kCmdNotes,
    kCmdMsMail, kCmdExchange, kCmdMhs, kCmdGroupWise, kCmdContents, kCmdAbout, kCmdLaunch, kCmdNewJob,
    kCmdColumns, kCmdNewUser, kCmdNewGroup, kCmdEmptyQueue, kCmdCompress, kCmdRefreshUsers,
    kCmdCreateGroups, kCmdCreateSignatures,
  };
  static constexpr int kTimer1 = 1;

  // The start-up has run on state.
  explicit AdminMainWindow(AdminState& state);
  ~AdminMainWindow() override;

  // The rest of the start-up once the window exists: tree, scan, header,
  // sort menu, timer.
  void FinishStartup();

  void BuildTree();
  void ShowSelectedNode(bool doubleClick);
  void ActivateListItem(bool doubleClick);
  // Selects a node (a group node by its index among the groups) and shows it.
  void SelectNode(NodeId id, int groupIndex = -1);
  NodeId SelectedNode() const;
  // Appends more rows of the user list: n < 0 all.
  void PageList(int n);
  void OnTimer();
  void LaunchClicked();
  void SortUsersClicked(int mode);
  // View > Columns...: on OK the header and the list follow the new table.
  void ColumnsClicked();

  // The properties dispatcher (properties_dispatcher.cpp): opens the form of
  // an ItemKind (kNoItem: PropertiesKind) and refreshes what its OK changed.
  void OpenProperties(int kind);
  // The delete command for DeleteKind, after its question.
  void Delete1Click();
  // Create New: a new user, group or job of the web-page add-on.
  void NewUser1Click();
  void NewGroup1Click();
  void NewJob1Click();
  // Edit and pop-up menus opening: Properties and Delete follow the kinds.
  void Edit1Click();
  // The setup forms the commands open; the program installs the real ones.
  SetupForms& Forms() { return forms_; }
  // Runs the duplicate search again after a profile's OK while the duplicate
  // list shows.
  std::function<void()> updateDuplicateList;

  // Moves the selected users to a group: asked for (menu), or
  // state.moveTargetGroup set by a drop (dragged).
  void MoveSelectedUsers(bool dragged);

  // Users dragged from the list and dropped on a group node: asks, then
  // moves them.
  void DropUsersOnGroup(QTreeWidgetItem* target);

  QTreeWidget* Tree() const { return tree_; }
  // The width the shown captions of the tree need, pictures and indentation included.
  int TreeContentWidth() const;
  QMenu* PopupMenu() const { return popup_; }
  QListView* List() const { return list_; }
  QHeaderView* Header() const { return header_; }
  QSplitter* Splitter() const { return splitter_; }
  int ShownRows() const;
  std::string RowText(int row) const;
  std::string StatusText() const;
  const std::vector<ScanRow>& ScanRows() const { return scanRows_; }
  const std::vector<GroupLine>& GroupLines() const { return groups_; }
  AdminState& State() { return state_; }
  QTreeWidgetItem* NodeItem(NodeId id, int groupIndex = -1) const;
  // The x position of column i of the current view, in pixels.
  int ColumnX(int i) const;
  // Column widths are kept in the units the settings file stores (pixels of
  // the classic 8-point dialog font); on screen they grow with the font.
  double ColumnScale() const { return scale_; }
  QPixmap Picture(const std::string& name) const;
  void SetStatus(const std::string& text);
  // Users of no node (the duplicate list) under a header of their own; a
  // click on a row acts on its user.
  void ShowUserRows(const std::vector<HeaderSection>& header, const UserListData& users);
  QProgressBar* Gauge() const { return gauge_; }
  // User numbers of the selected rows of a user list.
  std::vector<std::int32_t> SelectedUserNumbers() const;

  // Find User (find_user_dialog.cpp): the modeless form, made hidden at the
  // first tick and shown by the Find User command.
  void CreateFindForm();
  void ShowFindForm();
  FindUserWindow* FindForm() const { return findForm_; }
  // Search results into the list: the one header section "Search Results",
  // every row at once (no paging), the status line.
  void ShowSearchResults(UserListData results, const std::string& status);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void SetupHeader(const std::vector<HeaderSection>& sections);
  void ShowRows(const std::vector<ViewRow>& rows);
  void FitHeaderToRows();
  void FitTreeWidth();
  void LoadUsers(int mode);
  void AppendUserRows(int from, int to);
  void UpdateCommandStates();
  void HeaderSized(int section, int width);
  void GroupRenamed(QTreeWidgetItem* item);
  void CloseRequested();
  void RunFirstRunUpgrade();
  void PrintStatusClicked();
  void BuildPopupMenu();
  // After a setup form's OK: tree, scan, the node (or the scan's findings),
  // and with moduleInis every module settings file.
  void StandardRefresh(bool moduleInis);
  void ProfileRefresh(int kind);
  void PreferencesRefresh(bool cacheBefore);
 public:
  // "Refresh User Information": a new memory copy of the user directory,
  // only while the administrator keeps one.
  void UpdateUserCache1Click();
 private:
  // The refresh command and its button are usable while the memory copy is kept.
  void UpdateRefreshCommands();
  int SelectedRow() const;

  AdminState& state_;
  SetupForms forms_;
  QTreeWidget* tree_ = nullptr;
  QListView* list_ = nullptr;
  QHeaderView* header_ = nullptr;
  QStandardItemModel* headerModel_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  RowModel* rows_ = nullptr;
  QAction* launch_ = nullptr;
  QAction* propertiesButton_ = nullptr;
  QMenu* popup_ = nullptr;
  QAction* refreshButton_ = nullptr;
  // The widths of the search results' columns, from their entries.
  std::vector<int> searchColumns_;
  QAction* popupProperties_ = nullptr;
  QAction* popupDelete_ = nullptr;
  QAction* popupNewJob_ = nullptr;
  std::vector<ScanRow> scanRows_;
  std::vector<GroupLine> groups_;
  std::vector<ViewRow> viewRows_;
  UserListData users_;
  Pager pager_;
  NodeView view_;
  std::string clickedCaption_;
  double scale_ = 1.0;
  bool firstBuild_ = true;
  bool building_ = false;
  bool renaming_ = false;
  std::vector<int> launched_;
  QTreeWidgetItem* dragSourceNode_ = nullptr;
  FindUserWindow* findForm_ = nullptr;
  mutable std::map<std::string, QPixmap> pictures_;
};

}  // namespace qor::admin
