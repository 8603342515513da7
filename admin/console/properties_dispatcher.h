// The decisions of the Properties command, without a window: which form an
// item kind opens, with which public fields, and what follows its OK; and
// the preparation a new Internet/Intranet channel needs before its form
// opens (UUCP mode flags, the SMTP directory and its POP3 account file).
#pragma once

#include <string>

#include "admin/console/admin_state.h"
#include "admin/forms/setup_forms.h"
#include "admin/console/setup_scan.h"
#include "admin/console/tree_model.h"

namespace qor::admin {

enum class PropertiesTarget {
  kNone,          // nothing opens
  kSetupForm,     // a form of the setup table
  kNewChannel,    // the chooser, then the form of the chosen protocol
  kUserProfile,   // CurrentUser (below 1: a new user)
  kGroupProfile,  // CurrentGroup (-1: a new group)
  kEncryption,    // the gateway encryption identity
};

enum class AfterProperties {
  kNothing,          // the form's result is not looked at
  kStandard,         // after OK: tree, scan, node when the scan found nothing, module settings files
  kTreeScanNode,     // after OK: as kStandard without the module settings files
  kShowNode,         // after OK: the node is shown again
  kShowNodeAlways,   // the node is shown again whatever the result
  kProfile,          // after OK: duplicate list or the list again with the same row
  kPreferences,      // after OK: the user cache follows the switch, then tree, scan, node, module files
};

struct PropertiesPlan {
  PropertiesTarget target = PropertiesTarget::kNone;
  SetupForm form = SetupForm::kInternetChannel;
  SetupFormArgs args;
  AfterProperties after = AfterProperties::kNothing;
  // The "New QOR Mailback" row with all nine slots in use: nothing opens.
  bool noFreeMailbackSlot = false;
};

// Where the main window's selection stands when Properties runs.
struct PropertiesContext {
  int kind = kNoItem;               // an ItemKind, already resolved (never kNoItem)
  NodeId node = NodeId::kNone;      // the tree's selected node
  int row = -1;                     // the list's selected row, -1 none
  std::string rowText;              // its text
  int rowSlot = 0;                  // its ViewRow slot (mailback rows)
  const ScanRow* scanRow = nullptr; // the Error Scanning row, when that view shows
};

PropertiesPlan PlanProperties(const AdminState& state, const PropertiesContext& c);

// The slot of the NETWORK channel an "Intranet/VPN:" row shows: the first
// record 1..ChannelRecordCount whose ChannelName equals the text after the
// first ":"; 0 when none does.
int ChannelSlotOfRow(const core::SettingRecords& records, const std::string& rowText);

// kNewChannelItem after the chooser's OK with item (0..4): makes the gateway ready
// for the chosen protocol and names the form that opens, with its fields.
// False for an item outside 0..4 (nothing changed).
bool PrepareNewChannel(AdminState& state, int item, SetupForm* form, SetupFormArgs* args);

// The UUCP mode flags as they were before PrepareNewChannel set them.
void RestoreUucpModes(AdminState& state, const SetupFormArgs& args);

}  // namespace qor::admin
