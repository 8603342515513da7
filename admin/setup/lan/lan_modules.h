// The table of the six LAN connection modules' setup dialogs: section,
// dispatcher kind, caption, help context, pages, the post-office list's
// texts and icon, and the login-name item of the address rule page.
#pragma once

#include <string>
#include <vector>

#include "admin/forms/item_kind.h"
#include "admin/setup/common/post_office_list.h"

namespace qor::admin::setup {

enum class LanModule { kCcMail, kMhs, kNotes, kGroupWise, kExchange, kMsMail };

// Page names as the tabs show them.
inline constexpr const char* kGeneralPage = "General";
inline constexpr const char* kAddressesPage = "Internet Addresses";

struct LanModuleInfo {
  LanModule module;
  std::string className;     // TccMailSetup
  std::string section;       // ccMail
  int kind;                  // the dispatcher's ItemKind
  std::string caption;       // "QOR cc:Mail Setup"
  int helpContext;
  std::vector<std::string> pages;
  int postOfficePage;        // index of the page holding the list
  std::string groupCaption;  // "cc:Mail Post Offices:"
  std::string listLabel;     // "Post Offices:"
  PostOfficeTexts texts;
  std::string icon;          // the main window's image of the module
  bool arrows;               // Up and Down buttons beside the list
  std::string loginItem;     // "Login Name"
  std::string exampleWord;   // "loginname"
  std::string shotName;      // artifact prefix: "ccmail"
};

const LanModuleInfo& ModuleInfo(LanModule module);
// The module of a dispatcher kind (kCcMailItem to kMsMailItem); false for any
// other kind.
bool ModuleOfKind(int kind, LanModule* module);
// The index of a page by name, -1 when the module has none.
int PageIndex(const LanModuleInfo& info, const std::string& page);

}  // namespace qor::admin::setup
