/*
 * Decides what the console's tree and list show, what a click on a row allows, and how groups are
 * read and renamed. ReadGroupLines fills the sorted group list that the tree, the Groups view and
 * Activate share; they address a group by its index there, while WriteGroupName needs the record
 * number kept in each line. ViewOf and Activate return descriptions for the caller to carry out.
 * Activate recognises rows by the captions and positions ViewOf gives them, so the two must change
 * together. CheckGroupRename belongs before WriteGroupName, which does not test the name.
 */
#include "admin/console/tree_model.h"

#include <algorithm>

#include "admin/forms/io_error.h"
#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/gateway_state.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {


bool StartsWith(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

const HeaderSection kDisplayName{"Display Name", 2500};

// Wraps caption rows in a view with the single Display Name column; without a second argument the
// node offers no properties.
NodeView Fixed(std::vector<ViewRow> rows, int propertiesKind = kNoItem) {
  NodeView v;
  v.rows = std::move(rows);
  v.header = {kDisplayName};
  v.propertiesKind = propertiesKind;
  return v;
}

}  // namespace

// The tab-separated text is also the sort key of SortGroupLines, so the number and the active
// value decide between equal names, compared as text and not as numbers.
std::string GroupLine::Text() const {
  return name + "\t" + std::to_string(number) + "\t\t" + std::to_string(active);
}

// The sort is stable, so lines that compare equal keep the order of the group file.
void SortGroupLines(std::vector<GroupLine>& lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const GroupLine& a, const GroupLine& b) { return platform::text::LessNoCaseCp1252(a.Text(), b.Text()); });
}

// Returns false when the file check fails or a read throws. The list is cleared first, but after a
// read error it holds the lines read so far, unsorted, so callers must go by the result.
bool ReadGroupLines(core::GatewayState& g, std::vector<GroupLine>& lines) {
  lines.clear();
  const std::string name = core::DirectoryFileName(g, core::DirectoryFileKind::kGroup);
  if (!g.UserCacheOn && core::CheckFile(g, name, true, false) != 0) return false;
  try {
    core::UserRecordFile& file = g.Users.GroupFile;
    file.Reset();
    core::UserRecord r;
    // The counter also moves on for skipped records, so it stays the record's position in the
    // file, which WriteGroupName later uses to find it.
    for (std::int32_t i = 0; file.Read(r) == 0; ++i) {
      // Record 0 is kept whatever its id; later ones need a positive id. Ids 0, 7, -1, 9 give
      // lines numbered 0, 1 and 3.
      if (r.Id() <= 0 && i != 0) continue;
      // The names are converted before the cut to 35 characters; WriteGroupName converts them back
      // when saving.
      core::RecordFromOem(r);
      GroupLine line;
      line.name = r.FirstName().substr(0, 35);
      line.number = i;
      // The special value becomes -1, which is not 1, so the tree and the list give such a group
      // the inactive picture.
      line.active = r.GatewayActive() == core::kGroupValue8 ? -1 : r.GatewayActive();
      lines.push_back(line);
    }
    file.Close();
  } catch (const core::IoError& e) {
    ShowIoError(e);
    return false;
  }
  SortGroupLines(lines);
  return true;
}

// A node's parent is an index into the returned vector, -1 for the root. Parents are added before
// their children, so a caller can create the items in one pass from front to back.
std::vector<TreeNode> BuildTreeNodes(const std::vector<GroupLine>& groups) {
  std::vector<TreeNode> n;
  auto add = [&](NodeId id, std::string caption, int picture, int parent) {
    n.push_back({id, std::move(caption), picture, parent, -1});
    return static_cast<int>(n.size()) - 1;
  };
  int root = add(NodeId::kRoot, "QOR", 0, -1);
  int modules = add(NodeId::kConnectionModules, "Connection Modules", 1, root);
  add(NodeId::kInternetIntranet, "Internet/Intranet", 2, modules);
  int features = add(NodeId::kFeatures, "QOR Features", 16, root);
  add(NodeId::kMailback, "QOR Mailback", 3, features);
  add(NodeId::kListServer, "QOR ListServer", 6, features);
  int translator = add(NodeId::kTranslator, "QOR Translator", 12, root);
  add(NodeId::kTranslatorUsers, "Licensed Users", 10, translator);
  int encryption = add(NodeId::kEncryption, "QOR Encryption", 13, root);
  add(NodeId::kEncryptionUsers, "Licensed Users", 10, encryption);
  add(NodeId::kPgpKeys, "PGP Keys", 17, encryption);
  int pagehand = add(NodeId::kPagehand, "QOR Pagehand", 14, root);
  add(NodeId::kJobs, "Jobs", 15, pagehand);
  add(NodeId::kPagehandUsers, "Licensed Users", 10, pagehand);
  add(NodeId::kErrorScanning, "Error Scanning", 4, root);
  int groupsNode = add(NodeId::kGroups, "Groups", 5, root);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    int at = add(NodeId::kGroup, groups[i].name, groups[i].active == 1 ? 5 : 8, groupsNode);
    // The index is the place in the sorted list, not the record number. The node is reached
    // through the vector again because adding a node may move the elements.
    n[static_cast<std::size_t>(at)].groupIndex = static_cast<int>(i);
  }
  return n;
}

std::vector<HeaderSection> UserHeader(const ColumnTable& columns) {
  std::vector<HeaderSection> h;
  for (const ColumnEntry& e : columns.Used()) h.push_back({std::string(ColumnCaption(e.type)), e.width});
  return h;
}

namespace {

// Internet/Intranet: the two fixed rows, then the active channels (UUCP in
// its mode, SMTP with or without POP3, each Intranet/VPN channel).
std::vector<ViewRow> ChannelRows(const AdminState& s) {
  const core::SettingRecords& r = s.Records();
  std::vector<ViewRow> rows = {{"New Internet/Intranet Channel", "NewIntChannel_Bmp"},
                               {"Domain Conversion", "MsgCnv_Bmp"}};
  // The modem mode wins when both modes are set, and an active UUCP channel with neither gets no
  // row.
  if (r.UucpSettings.Active) {
    if (r.UucpModemMode) rows.push_back({"Internet UUCP (Modem Connection)", "UUCPg_bmp"});
    else if (r.UucpIpMode) rows.push_back({"Internet UUCP (TCP/IP)", "UUCPt_bmp"});
  }
  const core::ChannelSettingsRec& smtp = r.ChannelSettings[0];
  if (smtp.Active) {
    // The POP3 caption depends on READER.PWD passing the check in the channel's directory; an
    // empty directory name is not looked up.
    bool pop3 = !smtp.Dir.empty() && core::CheckFile(s.gateway, fs::Join(smtp.Dir, "READER.PWD"), false, true) == 0;
    rows.push_back({pop3 ? "Internet SMTP with POP3" : "Internet SMTP", "SMTP_bmp"});
  }
  // Entry 0 is the SMTP channel handled above. The loop is held by both the record count and the
  // vector's size, so a count larger than the vector does no harm. Inactive channels leave no row,
  // so each row carries its channel's index: with 1 and 3 active, the rows carry 1 and 3.
  for (int i = 1; i <= r.ChannelRecordCount && i < static_cast<int>(r.ChannelSettings.size()); ++i) {
    const core::ChannelSettingsRec& c = r.ChannelSettings[static_cast<std::size_t>(i)];
    if (c.Active) rows.push_back({"Intranet/VPN:" + c.ChannelName, "QORN_bmp", i});
  }
  return rows;
}

// The "New" row, then each named entry of the display list (the text after
// its colon), numbered by its place in the list.
std::vector<ViewRow> MailbackRows(const core::MailbackSettingsRec& m) {
  std::vector<ViewRow> rows = {{"New QOR Mailback", "MailbackNew_bmp"}};
  for (std::size_t i = 0; i < m.DisplayList.size(); ++i) {
    const std::string& d = m.DisplayList[i];
    // Empty entries are skipped but still counted, so "a:X", "", "b:Y" gives rows numbered 1 and
    // 3.
    if (d.empty()) continue;
    std::size_t colon = d.find(':');
    // An entry without a colon still gets a row, with an empty caption.
    rows.push_back({colon == std::string::npos ? std::string() : d.substr(colon + 1), "Mailback_bmp",
                    static_cast<int>(i) + 1});
  }
  return rows;
}

// The "New" row, then the display list up to its first empty entry.
std::vector<ViewRow> ListServerRows(const core::ListServSettingsRec& l) {
  std::vector<ViewRow> rows = {{"New QOR ListServer", "ListServNew_bmp"}};
  for (const std::string& d : l.DisplayList) {
    // Unlike the Mailback list, this one ends at the first empty entry, so row n always stands for
    // entry n - 1 and needs no number of its own.
    if (d.empty()) break;
    std::size_t colon = d.find(':');
    rows.push_back({colon == std::string::npos ? std::string() : d.substr(colon + 1), "ListServ_bmp"});
  }
  return rows;
}

}  // namespace

// The state pointer must be set; the scan rows and the groups may be null, which gives an empty
// list. The PGP key, job and user nodes come back with their columns but no rows.
NodeView ViewOf(NodeId node, const ViewInputs& in) {
  const AdminState& s = *in.state;
  const core::SettingRecords& r = s.Records();
  switch (node) {
    case NodeId::kNone: return Fixed({});
    case NodeId::kRoot:
      return Fixed({{"Connection Modules", "Connectors_bmp"}, {"QOR Features", "Features_Bmp"},
                    {"QOR Translator", "Trans_bmp"}, {"QOR Encryption", "Encrypt_Bmp"},
                    {"QOR Pagehand", "Pagehand_Bmp"}, {"Error Scanning", "StopWarn_bmp"},
                    {"Groups", "Group_bmp"}},
                   kPreferencesItem);
    case NodeId::kConnectionModules:
      return Fixed({{"Internet/Intranet", "Internet_bmp"}, {"MCI Mail", "MCI_bmp"}, {"cc:Mail", "ccMail_bmp"},
                    {"MHS", "MHS_bmp"}, {"MS Mail", "MSMail_bmp"}, {"Novell GroupWise", "NGW_bmp"},
                    {"MS Exchange", "Exchange_bmp"}, {"Lotus Notes", "notes_bmp"}, {"Paging", "Paging_bmp"}});
    case NodeId::kInternetIntranet: return Fixed(ChannelRows(s));
    case NodeId::kFeatures:
      return Fixed({{"QOR Mailback", "Mailback_bmp"}, {"QOR ListServer", "ListServ_bmp"},
                    {"QOR VirusScanning", "Virus_Bmp"}, {"QOR Sitedesk", "Sitedesk_Bmp"}});
    case NodeId::kTranslator:
      return Fixed({{"Licensed Users", "User_bmp"}, {"English", "English_Bmp"}, {"German", "German_Bmp"},
                    {"French", "French_Bmp"}, {"Spanish", "Spanish_Bmp"}, {"Portuguese", "Portuguese_Bmp"},
                    {"Italian", "Italian_Bmp"}});
    case NodeId::kEncryption:
      return Fixed({{"Licensed Users", "User_bmp"}, {"PGP Keys", "Encryption_Bmp"}, {"Corporate Key", "Corp_Bmp"}});
    case NodeId::kPagehand:
      return Fixed({{"Preferences", "PagehndPref_Bmp"}, {"Jobs", "PagehndJob_Bmp"}, {"Licensed Users", "User_bmp"}});
    case NodeId::kPgpKeys: {
      NodeView v;
      v.header = {{"Key ID", 80}, {"User ID", 200}, {"Bits", 35}, {"Date", 2500}};
      return v;
    }
    case NodeId::kJobs: {
      NodeView v;
      v.header = {{"Job ID", 80}, {"Owner", 150}, {"Web Site", 2500}};
      v.status = "0 Jobs";
      return v;
    }
    case NodeId::kMailback: return Fixed(MailbackRows(r.MailbackSettings));
    case NodeId::kListServer: return Fixed(ListServerRows(r.ListServSettings));
    case NodeId::kErrorScanning: {
      NodeView v;
      v.header = {{"Errors/Warnings", 2500}};
      if (in.scanRows)
        for (const ScanRow& row : *in.scanRows)
          v.rows.push_back({row.text, row.severity == kSeverityError ? "Stop_bmp" : "Warning_bmp"});
      return v;
    }
    case NodeId::kGroups: {
      NodeView v;
      v.header = {{"Group Names", 2500}};
      v.rowHeight = 15;
      // The rows keep the order of the group list, because Activate uses the row number as an
      // index into it.
      if (in.groups)
        for (const GroupLine& g : *in.groups) v.rows.push_back({g.name, g.active == 1 ? "Group_bmp" : "InactiveGroup_bmp"});
      // The count comes from the rows, so it reads "Groups: 0" when no list was given.
      v.status = "Groups: " + std::to_string(v.rows.size());
      return v;
    }
    case NodeId::kTranslatorUsers:
    case NodeId::kEncryptionUsers:
    case NodeId::kPagehandUsers: {
      NodeView v;
      v.header = UserHeader(s.columnTable);
      // The three licence lists are told apart by modes 1 to 3; a group's own user list below uses
      // 0.
      v.userMode = node == NodeId::kTranslatorUsers ? 1 : node == NodeId::kEncryptionUsers ? 2 : 3;
      return v;
    }
    case NodeId::kGroup: {
      NodeView v;
      v.header = UserHeader(s.columnTable);
      v.propertiesKind = kGroupItem;
      v.deleteKind = kGroupItem;
      v.rowHeight = 15;
      v.userMode = 0;
      v.groupNode = true;
      return v;
    }
  }
  return Fixed({});
}

// A single click already sets the kinds that properties and delete would act on; open and navigate
// are set only for a double click.
Activation Activate(const RowContext& c) {
  Activation a;
  const std::string& t = c.text;
  const bool dbl = c.doubleClick;
  // Offers the kind for properties and, on a double click, opens it too; kNoItem is never opened.
  auto openIf = [&](int kind) {
    a.propertiesKind = kind;
    if (dbl && kind != kNoItem) a.open = kind;
  };
  // Search results are user rows whichever node is selected in the tree, so they are handled like
  // a group's list.
  switch (c.searchResults ? NodeId::kGroup : c.node) {
    case NodeId::kRoot: {
      static const std::pair<std::string_view, NodeId> kTargets[] = {
          {"Connection Modules", NodeId::kConnectionModules}, {"QOR Features", NodeId::kFeatures},
          {"QOR Translator", NodeId::kTranslator},           {"QOR Encryption", NodeId::kEncryption},
          {"QOR Pagehand", NodeId::kPagehand},               {"Error Scanning", NodeId::kErrorScanning},
          {"Groups", NodeId::kGroups}};
      if (dbl)
        for (const auto& [caption, node] : kTargets)
          if (StartsWith(t, caption)) a.navigate = node;
      break;
    }
    case NodeId::kConnectionModules: {
      static const std::pair<std::string_view, int> kKinds[] = {
          {"Internet/Intranet", kNewChannelItem}, {"cc:Mail", kCcMailItem},         {"MHS", kMhsItem},
          {"Lotus Notes", kNotesItem},           {"Novell GroupWise", kGroupWiseItem}, {"MS Exchange", kExchangeItem},
          {"MS Mail", kMsMailItem},              {"MCI Mail", kMciMailItem},       {"Paging", kPagingItem}};
      for (const auto& [caption, kind] : kKinds)
        if (StartsWith(t, caption)) a.propertiesKind = kind;
      if (dbl) {
        // The Internet/Intranet row offers the new channel as its properties, but a double click
        // moves to its node instead of opening that.
        if (StartsWith(t, "Internet/Intranet")) a.navigate = NodeId::kInternetIntranet;
        else if (a.propertiesKind != kNoItem) a.open = a.propertiesKind;
      }
      break;
    }
    case NodeId::kInternetIntranet: {
      // The first two rows are the fixed ones of ChannelRows and are told by position, the others
      // by caption. "Internet SMTP" also matches the caption with POP3, and what matches nothing
      // is an Intranet/VPN channel.
      int kind = kIntranetItem;
      if (c.row == 0) kind = kNewChannelItem;
      else if (c.row == 1) kind = kDomainConversionItem;
      else if (StartsWith(t, "Internet UUCP (Modem Connection)") || StartsWith(t, "Internet UUCP (TCP/IP)")) kind = kUucpItem;
      else if (StartsWith(t, "Internet SMTP")) kind = kSmtpItem;
      openIf(kind);
      // The two fixed rows are no channels, so they cannot be deleted.
      a.deleteKind = c.row <= 1 ? kNoItem : kind;
      break;
    }
    case NodeId::kFeatures:
      if (StartsWith(t, "QOR VirusScanning")) openIf(kVirusScanItem);
      else if (StartsWith(t, "QOR Sitedesk")) openIf(kSitedeskItem);
      else if (dbl && StartsWith(t, "QOR Mailback")) a.navigate = NodeId::kMailback;
      else if (dbl && StartsWith(t, "QOR ListServer")) a.navigate = NodeId::kListServer;
      break;
    case NodeId::kTranslator:
      if (dbl && StartsWith(t, "Licensed Users")) a.navigate = NodeId::kTranslatorUsers;
      break;
    case NodeId::kEncryption:
      if (StartsWith(t, "Corporate Key")) openIf(kCorporateKeyItem);
      else if (dbl && StartsWith(t, "PGP Keys")) a.navigate = NodeId::kPgpKeys;
      else if (dbl && StartsWith(t, "Licensed Users")) a.navigate = NodeId::kEncryptionUsers;
      break;
    case NodeId::kPgpKeys: break;
    case NodeId::kPagehand:
      // These rows are told by position, so the order Preferences, Jobs, Licensed Users in ViewOf
      // must stay as it is.
      if (c.row == 0) openIf(kPagehandItem);
      else if (dbl && c.row == 1) a.navigate = NodeId::kJobs;
      else if (dbl && c.row == 2) a.navigate = NodeId::kPagehandUsers;
      break;
    case NodeId::kJobs:
      a.propertiesKind = kPagehandItem;
      a.deleteKind = kPagehandJobItem;
      if (dbl) a.open = kPagehandItem;
      break;
    case NodeId::kMailback:
      openIf(kMailbackItem);
      // Row 0 is the "New" row, which can be opened but not deleted.
      a.deleteKind = c.row == 0 ? kNoItem : kMailbackItem;
      break;
    case NodeId::kListServer:
      openIf(kListServerItem);
      a.deleteKind = c.row == 0 ? kNoItem : kListServerItem;
      break;
    case NodeId::kErrorScanning:
      // A row outside the scan list, or a missing list, leaves the activation empty.
      if (c.scanRows && c.row >= 0 && c.row < static_cast<int>(c.scanRows->size()))
        openIf((*c.scanRows)[static_cast<std::size_t>(c.row)].kind);
      break;
    case NodeId::kGroups:
      a.propertiesKind = kGroupItem;
      a.deleteKind = kGroupItem;
      if (c.groups && c.row >= 0 && c.row < static_cast<int>(c.groups->size())) {
        // The current group is the record number, which differs from the row once the list is
        // sorted.
        a.currentGroup = (*c.groups)[static_cast<std::size_t>(c.row)].number;
        // Record 0 cannot be deleted; its properties stay available.
        if (*a.currentGroup == 0) a.deleteKind = kNoItem;
      }
      if (dbl) {
        a.navigate = NodeId::kGroup;
        // The row serves as the tree's group index because both follow the same sorted list.
        a.navigateGroupIndex = c.row;
      }
      break;
    case NodeId::kTranslatorUsers:
    case NodeId::kEncryptionUsers:
    case NodeId::kPagehandUsers:
    case NodeId::kGroup:
      a.userRow = true;
      a.sendMailEnabled = true;
      a.propertiesKind = kUserItem;
      a.deleteKind = kUserItem;
      // Users can be moved from a group's list or from search results, not from the three licence
      // lists.
      a.moveUsersEnabled = c.node == NodeId::kGroup || c.searchResults;
      if (dbl) a.open = kUserItem;
      break;
    case NodeId::kNone: break;
  }
  return a;
}

RenameVerdict CheckGroupRename(const std::string& caption, std::int32_t number,
                               const std::vector<GroupLine>& groups, std::string* newName) {
  // An empty caption and one of blanks only get different verdicts. The new name is written only
  // on acceptance, and its pointer may be null.
  if (caption.empty()) return RenameVerdict::kEmpty;
  std::size_t first = caption.find_first_not_of(' ');
  // Only leading blanks are dropped from the name that is kept: "  Sales" becomes "Sales".
  std::string name = first == std::string::npos ? std::string() : caption.substr(first);
  std::string compare = name;
  // Normalising works on a copy, so the comparison does not alter the spelling that will be saved.
  core::NormaliseName(compare);
  if (compare.empty()) return RenameVerdict::kBlank;
  for (const GroupLine& g : groups) {
    // The group's own line is passed over, so a change of its spelling alone is no duplicate.
    if (g.number == number) continue;
    std::string other = g.name;
    core::NormaliseName(other);
    if (other == compare) return RenameVerdict::kDuplicate;
  }
  if (newName) *newName = name.substr(0, 35);
  return RenameVerdict::kAccept;
}

// Returns false when the file check fails or when the save throws, the latter after showing the
// error.
bool WriteGroupName(core::GatewayState& g, std::int32_t number, const std::string& name) {
  const std::string file = core::DirectoryFileName(g, core::DirectoryFileKind::kGroup);
  if (!g.UserCacheOn && core::CheckFile(g, file, true, true) != 0) return false;
  try {
    // One save: the directory's write lock, the record read afresh from the
    // file (another program may have changed it since the memory copy).
    core::DirectorySave save(g);
    core::UserRecord r = save.Group(number);
    std::string oem = name.substr(0, 35);
    // The stored records hold OEM text; ReadGroupLines converts the other way.
    core::AnsiToOemText(oem);
    r.SetFirstName(oem);
    save.PutGroup(number, r);
    save.Commit();
    // The copy in memory follows only after the commit, so an error on the way leaves it as it
    // was.
    core::FollowSave(g.Users, save);
  } catch (const core::IoError& e) {
    ShowIoError(e);
    return false;
  }
  return true;
}

}  // namespace qor::admin
