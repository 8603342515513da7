// The setup forms the properties dispatcher and the menus open. The console
// and the setup forms stand side by side on this floor, so the program
// installs the forms into the table (tests install stand-ins); a form nobody
// installed opens nothing and gives 2.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace qor::core {
class GatewayState;
}

namespace qor::admin {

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
  bool adminSwitchOn = false;           // the command line's -A switch
};

// Shows the form modally over parent; 1 after OK (the form has written its
// settings), 2 after Cancel.
using SetupFormFn = std::function<int(QWidget* parent, core::GatewayState& gateway, SetupFormArgs& args)>;

class SetupForms {
 public:
  void Install(SetupForm form, SetupFormFn open);
  bool Installed(SetupForm form) const;
  int Open(SetupForm form, QWidget* parent, core::GatewayState& gateway, SetupFormArgs& args) const;

  // The caption of the stand-in (the form's class name).
  static std::string FormName(SetupForm form);

 private:
  std::array<SetupFormFn, kSetupFormCount> forms_{};
};

}  // namespace qor::admin
