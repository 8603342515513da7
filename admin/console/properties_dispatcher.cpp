/*
 * Decides what a selected item's Properties command opens and readies a new channel for its form.
 * PlanProperties only reads the records and answers with a plan; for a new channel the plan names
 * the chooser, and PrepareNewChannel then takes the chosen item, changes records and files and
 * fills the form's arguments. Those arguments also carry the old UUCP flags, which
 * RestoreUucpModes needs to undo the change, so the same object must go through both calls.
 */
#include "admin/console/properties_dispatcher.h"

#include "core/check_file.h"
#include "core/file_utils.h"
#include "platform/fs/fs.h"

namespace qor::admin {

namespace fs = platform::fs;

namespace {

constexpr std::string_view kIntranetRow = "Intranet/VPN:";

PropertiesPlan Form(SetupForm form, AfterProperties after) {
  PropertiesPlan p;
  p.target = PropertiesTarget::kSetupForm;
  p.form = form;
  p.after = after;
  return p;
}

bool HasFreeMailbackSlot(const core::SettingRecords& r) {
  for (const std::string& d : r.MailbackSettings.DisplayList)
    if (d.empty()) return true;
  return false;
}

}  // namespace

int ChannelSlotOfRow(const core::SettingRecords& records, const std::string& rowText) {
  if (!rowText.starts_with(kIntranetRow)) return 0;
  // The name must match exactly, blanks included: in "Intranet/VPN:Lab" the colon is at 12, so the
  // text from 13 on, "Lab", is compared.
  const std::string name = rowText.substr(rowText.find(':') + 1);
  // Starts at 1 because 0 is the answer for no match; the size test keeps a count larger than the
  // array from reading past its end.
  for (int i = 1; i <= records.ChannelRecordCount && i < static_cast<int>(records.ChannelSettings.size()); ++i)
    if (records.ChannelSettings[static_cast<std::size_t>(i)].ChannelName == name) return i;
  return 0;
}

PropertiesPlan PlanProperties(const AdminState& state, const PropertiesContext& c) {
  using A = AfterProperties;
  const core::SettingRecords& r = state.Records();
  switch (c.kind) {
    case kNewChannelItem: {
      PropertiesPlan p = Form(SetupForm::kInternetChannel, A::kStandard);
      p.target = PropertiesTarget::kNewChannel;
      return p;
    }
    case kDomainConversionItem: return Form(SetupForm::kConversion, A::kNothing);
    case kUucpItem: return Form(SetupForm::kUucp, A::kStandard);
    case kSmtpItem: {
      PropertiesPlan p = Form(SetupForm::kSmtp, A::kStandard);
      // Scan rows such as "SMTP: no mail server" lack the prefix and get -1. PrepareNewChannel
      // uses the same two numbers for SMTP with and without POP3.
      p.args.channelIndex = c.rowText.starts_with("Internet SMTP with POP") ? -2 : -1;
      return p;
    }
    case kIntranetItem: {
      // A scan row's text goes on with a message after the name, so the name lookup would miss.
      // Its slot comes from check instead, and is 0 when there is no scan row.
      int slot = c.node == NodeId::kErrorScanning ? (c.scanRow ? c.scanRow->check : 0) : ChannelSlotOfRow(r, c.rowText);
      // Slot 0 would make the form create a channel: a row that names none
      // opens nothing.
      if (slot < 1) return {};
      PropertiesPlan p = Form(SetupForm::kSmtp, A::kStandard);
      p.args.channelIndex = slot;
      return p;
    }
    case kMciMailItem: return Form(SetupForm::kMci, A::kStandard);
    case kCcMailItem: return Form(SetupForm::kCcMail, A::kStandard);
    case kMhsItem: return Form(SetupForm::kMhs, A::kStandard);
    case kNotesItem: return Form(SetupForm::kNotes, A::kStandard);
    case kGroupWiseItem: return Form(SetupForm::kGroupWise, A::kStandard);
    case kExchangeItem: return Form(SetupForm::kExchange, A::kStandard);
    case kMsMailItem: return Form(SetupForm::kMsMail, A::kStandard);
    case kGroupItem: {
      PropertiesPlan p;
      p.target = PropertiesTarget::kGroupProfile;
      p.after = A::kProfile;
      return p;
    }
    case kUserItem: {
      PropertiesPlan p;
      p.target = PropertiesTarget::kUserProfile;
      p.after = A::kProfile;
      return p;
    }
    case kPreferencesItem: return Form(SetupForm::kPreferences, A::kPreferences);
    case kMailbackItem: {
      PropertiesPlan p = Form(SetupForm::kMailback, A::kStandard);
      p.args.service = c.node == NodeId::kMailback && c.row > 0 ? c.rowSlot : 0;
      // Only a new service needs an empty slot; with service 3 the form opens even when the list
      // is full.
      if (p.args.service == 0 && !HasFreeMailbackSlot(r)) {
        PropertiesPlan none;
        none.noFreeMailbackSlot = true;
        return none;
      }
      return p;
    }
    case kPagingItem: return Form(SetupForm::kPaging, A::kStandard);
    case kListServerItem: {
      PropertiesPlan p = Form(SetupForm::kListServer, A::kTreeScanNode);
      p.args.listIndex = c.row;
      return p;
    }
    case kSitedeskItem: return Form(SetupForm::kSitedesk, A::kNothing);
    case kPagehandItem:
    case kPagehandJobItem:
    case kNewPagehandJobItem: {
      PropertiesPlan p = Form(SetupForm::kPagehand, A::kShowNodeAlways);
      p.args.jobIndex = -1;
      // Later assignments win: a job kind on row 3 of the jobs node gives 3, but the new-job kind
      // gives -2 there whatever row is selected.
      if (c.node == NodeId::kJobs) p.args.jobIndex = c.row;
      if (c.kind == kNewPagehandJobItem) p.args.jobIndex = -2;
      return p;
    }
    case kVirusScanItem: return Form(SetupForm::kVirusScan, A::kNothing);
    case kCorporateKeyItem: {
      PropertiesPlan p;
      p.target = PropertiesTarget::kEncryption;
      p.after = A::kShowNode;
      return p;
    }
    default: return {};
  }
}

bool PrepareNewChannel(AdminState& state, int item, SetupForm* form, SetupFormArgs* args) {
  core::SettingRecords& r = state.Records();
  switch (item) {
    case 0:
    case 1:
      // The form puts these back on Cancel.
      args->savedModemFlag = r.UucpModemMode ? 1 : 0;
      args->savedIpFlag = r.UucpIpMode ? 1 : 0;
      // Both old values are saved by now. Preparing again with the same args before a restore
      // would save the chosen mode over the original one.
      r.UucpModemMode = item == 0;
      r.UucpIpMode = item == 1;
      *form = SetupForm::kUucp;
      return true;
    case 2:
    case 3: {
      core::ChannelSettingsRec& smtp = r.ChannelSettings[0];
      // Filled in before the queue directories and account file paths are built from it; a
      // directory already set is kept.
      if (smtp.Dir.empty()) smtp.Dir = state.gateway.GatewayDir + "\\GATES\\SMTP";
      core::MakeQueueDirectories(state.gateway, smtp.Dir);
      const std::string pwd = fs::Join(smtp.Dir, "READER.PWD"), bak = fs::Join(smtp.Dir, "READER.BAK");
      // POP3 is on exactly while READER.PWD exists.
      // The account file holds the POP3 passwords: its owner's alone,
      // however an older version left it.
      if (item == 2) {
        if (core::CheckFile(state.gateway, pwd, false, true) == 0 && core::MoveFileByCopy(state.gateway, pwd, bak))
          fs::SetOwnerOnly(state.gateway.Path(bak));
      } else {
        if (core::CheckFile(state.gateway, bak, false, true) == 0 && core::MoveFileByCopy(state.gateway, bak, pwd))
          fs::SetOwnerOnly(state.gateway.Path(pwd));
        // Checked after the move back, so an empty file is made only when there is still no
        // READER.PWD.
        if (core::CheckFile(state.gateway, pwd, false, true) != 0)
          fs::WriteFileAtomicOwnerOnly(state.gateway.Path(pwd), "");
      }
      args->channelIndex = item == 2 ? -1 : -2;
      *form = SetupForm::kSmtp;
      return true;
    }
    case 4:
      args->channelIndex = 0;
      *form = SetupForm::kSmtp;
      return true;
    default: return false;
  }
}

void RestoreUucpModes(AdminState& state, const SetupFormArgs& args) {
  // Meant for args that item 0 or 1 filled; PrepareNewChannel stores no flags for the other items.
  state.Records().UucpModemMode = args.savedModemFlag != 0;
  state.Records().UucpIpMode = args.savedIpFlag != 0;
}

}  // namespace qor::admin
