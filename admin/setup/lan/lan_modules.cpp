/*
 * Holds the fixed rows describing the LAN modules and answers lookups on them. A module is found
 * by using its enum value as the row index, while a dispatcher kind or a page name is found by a
 * linear search that stops at the first match. The rows are built once, on the first lookup, and
 * callers share them through const references.
 */
#include "admin/setup/lan/lan_modules.h"

#include <array>

namespace qor::admin::setup {

namespace {

const std::array<LanModuleInfo, 6>& Table() {
  // The rows must stand in the order of the LanModule enumerators, because ModuleInfo indexes by
  // enum value: kNotes is 2, so its row has to be the third. A new module needs its enumerator and
  // its row at the same position, and the array size raised.
  static const std::array<LanModuleInfo, 6> kTable{{
      {LanModule::kCcMail, "TccMailSetup", "ccMail", kCcMailItem, "QOR cc:Mail Setup", 230,
       {kGeneralPage, kAddressesPage}, 0, "cc:Mail Post Offices:", "Post Offices:",
       {"Add cc:Mail Post office", "Edit cc:Mail Post office", "Delete cc:Mail Post office?", 1}, "ccMail_bmp",
       true, "Login Name", "loginname", "ccmail"},
      {LanModule::kMhs, "TMHS_Setup", "MHS", kMhsItem, "QOR MHS Setup", 240, {kGeneralPage, kAddressesPage}, 0,
       "MHS Hosts:", "Hosts:", {"Add MHS Host", "Edit MHS Host", "Delete MHS Host?", 6}, "MHS_bmp", false,
       "Login Name", "loginname", "mhs"},
      {LanModule::kNotes, "TNotesSetup", "Notes", kNotesItem, "QOR Lotus Notes Setup", 280,
       {kGeneralPage, "Domain/Organization", kAddressesPage}, 1, "Lotus Notes Domains && Address Books:",
       "Domain/Organization:",
       {"Add Lotus Notes domain", "Edit Lotus Notes domain", "Delete Lotus Notes domain?", 2}, "notes_bmp", true,
       "Login Name", "loginname", "notes"},
      {LanModule::kGroupWise, "TNGWSetup", "GroupWise", kGroupWiseItem, "Novell GroupWise Setup", 260,
       {kGeneralPage, kAddressesPage}, 0, "GroupWise Domains.Post Offices:", "Domains.Post Offices:",
       {"Add GroupWise Post Office", "Edit GroupWise Post Office", "Delete GroupWise Post Office?", 3}, "NGW_bmp",
       true, "User ID", "userid", "groupwise"},
      {LanModule::kExchange, "TExchangeSetup", "Exchange", kExchangeItem, "QOR MS Exchange Setup", 270,
       {kGeneralPage, kAddressesPage, "Advanced"}, 0, "MS Exchange Sites:", "Sites:",
       {"Add MS Exchange Site", "Edit MS Exchange Site", "Delete MS Exchange Site?", 4}, "Exchange_bmp", true,
       "User ID", "userid", "exchange"},
      {LanModule::kMsMail, "TMSMailSetup", "MSMail", kMsMailItem, "QOR MS Mail Setup", 250,
       {kGeneralPage, "Access Channels", kAddressesPage}, 0, "MS Mail Post Offices:", "Post Offices:",
       {"Add MS Mail Post office", "Edit MS Mail Post office", "Delete MS Mail Post office?", 5}, "MSMail_bmp",
       true, "Mail Box ID", "mailboxid", "msmail"},
  }};
  return kTable;
}

}  // namespace

// There is no range check, so the value must be a real enumerator, 0 to 5.
const LanModuleInfo& ModuleInfo(LanModule module) { return Table()[static_cast<std::size_t>(module)]; }

// On false, *module keeps whatever the caller had in it.
bool ModuleOfKind(int kind, LanModule* module) {
  for (const LanModuleInfo& info : Table())
    if (info.kind == kind) {
      *module = info.module;
      return true;
    }
  return false;
}

// The comparison is exact. "Internet Addresses" gives 1 for ccMail but 2 for Notes, which has a
// page in between.
int PageIndex(const LanModuleInfo& info, const std::string& page) {
  for (std::size_t i = 0; i < info.pages.size(); ++i)
    if (info.pages[i] == page) return static_cast<int>(i);
  return -1;
}

}  // namespace qor::admin::setup
