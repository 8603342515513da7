// The setup forms the properties dispatcher and the menus open. The forms are
// built on this folder (admin/setup), so the program installs them into the
// table (stand-ins first, admin/setup/standin_form.h); a form nobody
// installed opens nothing and gives 2.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace qor::admin {

struct AdminState;

enum class SetupForm {
  kInternetChannel,  // TInternetChannel, the new-channel chooser
  kSmtp,             // TSMTPSetup
  kUucp,             // TUUCPSetup
  kMci,              // TMCISetup
  kCcMail,           // TccMailSetup
  kMhs,              // TMHS_Setup
  kNotes,            // TNotesSetup
  kGroupWise,        // TNGWSetup
  kExchange,         // TExchangeSetup
  kMsMail,           // TMSMailSetup
  kPreferences,      // TPreferences
  kMailback,         // TMailbackSetup (ShowService)
  kListServer,       // TListServer
  kPagehand,         // TPagehandPref
  kDirSyncPref,      // TDirSyncPref
  kSitedesk,         // TSitedeskSetup
  kPaging,           // TPagingSetup
  kConversion,       // TIntConversion
  kVirusScan,        // TVirusScanSetup
};
inline constexpr int kSetupFormCount = 19;

// The forms' public fields, set by the caller before the form opens; the
// chooser hands its choice back in chosenItem.
struct SetupFormArgs {
  std::int32_t channelIndex = -1;       // TSMTPSetup
  std::uint8_t savedModemFlag = 0;      // TUUCPSetup
  std::uint8_t savedIpFlag = 0;
  std::int32_t listIndex = 0;           // TListServer
  std::int32_t jobIndex = -1;           // TPagehandPref
  int service = 0;                      // TMailbackSetup::ShowService
  int chosenItem = -1;                  // TInternetChannel: RadioGroup1's item
};

// Shows the form modally over parent; 1 after OK (the form has written its
// settings), 2 after Cancel.
using SetupFormFn = std::function<int(QWidget* parent, AdminState& state, SetupFormArgs& args)>;

class SetupForms {
 public:
  void Install(SetupForm form, SetupFormFn open);
  bool Installed(SetupForm form) const;
  int Open(SetupForm form, QWidget* parent, AdminState& state, SetupFormArgs& args) const;

  // The caption of the stand-in (the form's class name).
  static std::string FormName(SetupForm form);

 private:
  std::array<SetupFormFn, kSetupFormCount> forms_{};
};

}  // namespace qor::admin
