// The main window's tree and the view of each node, as plain data: the fixed
// nodes with their pictures, one node per group, the rows and header each
// node shows, what a click or double-click on a row does, and the rules for
// renaming a group.
#pragma once

#include "admin/forms/record_reads.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "admin/console/admin_state.h"
#include "admin/console/setup_scan.h"

namespace qor::admin {

enum class NodeId {
  kNone, kRoot, kConnectionModules, kInternetIntranet, kFeatures, kMailback, kListServer,
  kTranslator, kTranslatorUsers, kEncryption, kEncryptionUsers, kPgpKeys, kPagehand, kJobs,
  kPagehandUsers, kErrorScanning, kGroups, kGroup,
};

// One line of GroupLines: the group name (ANSI, at most 35), its number and
// its GatewayActive as a signed value.
struct GroupLine {
  std::string name;
  std::int32_t number = 0;
  int active = 0;
  std::string Text() const;   // name TAB number TAB TAB active
};

// Every group of GROUP.DB that counts (record 0, or a number above 0), sorted
// as the list sorts its lines (case-blind). False when the file could not be
// opened (its box was shown).
bool ReadGroupLines(core::GatewayState& g, std::vector<GroupLine>& lines);
void SortGroupLines(std::vector<GroupLine>& lines);

struct TreeNode {
  NodeId id = NodeId::kNone;
  std::string caption;
  int picture = 0;
  int parent = -1;       // index of the parent in the node list, -1 for the root
  int groupIndex = -1;   // for a group node: its line in GroupLines
};

// The nodes in tree order (each parent before its children).
std::vector<TreeNode> BuildTreeNodes(const std::vector<GroupLine>& groups);

// A row of a node view: its text (columns separated by "==") and the name of
// its picture.
struct ViewRow {
  std::string text;
  std::string picture;
  int slot = 0;          // mailback rows: the service slot
};

struct HeaderSection {
  std::string caption;
  int width = 0;
};

struct NodeView {
  std::vector<ViewRow> rows;
  std::vector<HeaderSection> header;
  int propertiesKind = kNoItem;  // ItemKind
  int deleteKind = kNoItem;
  int rowHeight = 17;
  std::string status;
  int userMode = -1;     // a user list: 0 the group's users, 1..3 an add-on's
  bool groupNode = false;
};

// Where the view gets what it shows.
struct ViewInputs {
  const AdminState* state = nullptr;
  const std::vector<GroupLine>* groups = nullptr;
  const std::vector<ScanRow>* scanRows = nullptr;
};

NodeView ViewOf(NodeId node, const ViewInputs& in);
// The header of a user view: one section per column in use.
std::vector<HeaderSection> UserHeader(const ColumnTable& columns);

// What a click (or double-click) on a row of a node's view does.
struct Activation {
  int propertiesKind = kNoItem;  // ItemKind
  int deleteKind = kNoItem;
  NodeId navigate = NodeId::kNone;   // select and show this node
  int navigateGroupIndex = -1;       // with kGroup: which one
  int open = kNoItem;                // the ItemKind whose properties open
  bool userRow = false;
  std::optional<std::int32_t> currentGroup;
  bool moveUsersEnabled = false;
  bool sendMailEnabled = false;
};

struct RowContext {
  NodeId node = NodeId::kNone;
  int row = -1;
  std::string text;
  bool doubleClick = false;
  const std::vector<ScanRow>* scanRows = nullptr;
  const std::vector<GroupLine>* groups = nullptr;
  const std::vector<ViewRow>* viewRows = nullptr;
  bool searchResults = false;   // Find User's rows: user rows under any node
};
Activation Activate(const RowContext& c);

enum class RenameVerdict {
  kAccept,      // write the new name
  kEmpty,       // "The group has to have a name!!!!"
  kBlank,       // blanks only: nothing written, no box
  kDuplicate,   // "Group name has to be unique!"
};
// groups: every group that counts, with its number and name (ANSI).
RenameVerdict CheckGroupRename(const std::string& caption, std::int32_t number,
                               const std::vector<GroupLine>& groups, std::string* newName);
// Writes the new name into the group's record (cut to 35, in OEM). False on
// failure (shown).
bool WriteGroupName(core::GatewayState& g, std::int32_t number, const std::string& name);

}  // namespace qor::admin
