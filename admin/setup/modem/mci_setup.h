// TMCISetup's logic: the MCI Mail module's section [MCIMail] and one
// [MCI:<account>] section per account, on three pages loaded on their first
// showing and written at OK only when shown (General always is).
//
// The accounts are edited in a working list read from the settings file's
// account sections, each entry remembering the section it came from, so that
// OK changes the four keys in place: a section whose number changed is
// renamed, only removed accounts are deleted and new ones are appended. Keys
// the dialog does not show (RECEIVE) stay where they were.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/setup/common/page_flags.h"
#include "admin/setup/common/schedule_page.h"
#include "core/gateway_state.h"

namespace qor::admin {
}

namespace qor::admin::setup {

enum MciPage : int { kMciGeneral = 0, kMciAccounts, kMciScheduler, kMciPageCount };

inline constexpr int kMciHelpContext = 220;
inline constexpr int kMciMaxAccounts = 40;
// The number a new account shows until the administrator types the real one.
inline constexpr std::string_view kMciNewAccount = "XXXXXXX";

inline constexpr std::array<std::string_view, 3> kMciAccountTypes = {"REMS", "SINGLE", "INACTIVE"};
inline constexpr std::array<std::string_view, 3> kMciAccountTypeTexts = {"REMS Account", "Single Account",
                                                                         "Inactive Account"};
inline constexpr std::array<std::string_view, 2> kMciDataBits = {"7", "8"};
inline constexpr std::array<std::string_view, 2> kMciStopBits = {"1", "2"};
inline constexpr std::array<std::string_view, 3> kMciParities = {"Even", "Odd", "None"};

// An account number as its section names it: without dashes, at most seven
// characters.
std::string MciSectionAccount(std::string_view typed);

struct MciGeneralPage {
  std::string tel;
  std::vector<std::string> scripts;   // the *.SCR files of the gateway directory
  int script = -1;                    // index into scripts, -1: none
  int port = 0;                       // 0 .. 5: COM 1 .. COM 6
  int baud = 2;                       // index into the baud rates ("9600")
  int dataBits = 1;                   // index into kMciDataBits
  int stopBits = 0;                   // index into kMciStopBits
  int parity = 2;                     // index into kMciParities
  std::string gateName;
};

// One account of the working list.
struct MciAccountEntry {
  std::string accountType;   // "REMS", "SINGLE", "INACTIVE" (or what the file held)
  std::string account;       // as typed; the section name comes from it at OK
  std::string prefUser, userName, pw;
  std::string section;       // the section it was read from, after "MCI:"; empty: new
};

// The account fields of the page as the form shows and collects them.
struct MciAccountFields {
  int type = -1;   // index into kMciAccountTypeTexts, -1: no choice
  std::string account, prefUser, userName, pw;
};

class MciSetup {
 public:
  explicit MciSetup(core::GatewayState& state);

  int HourMode() const { return hourMode_; }

  // The dialog is shown: every page back to unshown, General loaded.
  void Show();
  // The page became the current one; loads it on its first showing. True
  // when it was loaded now (the form then fills its controls).
  bool PageShowing(int page);
  bool PageShown(int page) const { return flags_.Shown(page); }

  // OK: false (after a box) when an account is refused or a write failed;
  // the dialog then stays open. RefusedAccount() names the account to show.
  bool Ok();
  int RefusedAccount() const { return refused_; }

  // ---- accounts page (the form keeps fields in step with its controls) ----
  const std::vector<std::string>& AccountList() const { return listTexts_; }
  const std::vector<MciAccountEntry>& Accounts() const { return accounts_; }
  int ShownAccount() const { return shown_; }
  bool FieldsEnabled() const { return shown_ >= 0; }
  // ListBox1Click: the shown account is stored, then index shown.
  void SelectAccount(int index);
  // "&New...": false when 40 accounts are in use (after a beep).
  bool NewAccount();
  // "&Delete": asks first; false when nothing was deleted.
  bool DeleteAccount();
  // The account number field was typed in: the list text follows it.
  void AccountNumberTyped(std::string_view text);
  // "Select a User" answered with user: its gateway address into the
  // preferred user; false (after the box) when the user has none.
  bool TakePreferredUser(std::int32_t user);

  MciGeneralPage general;
  MciAccountFields fields;
  SchedulePage scheduler;

 private:
  void LoadGeneral();
  void LoadAccounts();
  void LoadScheduler();
  void StoreShownAccount();
  bool CheckAccounts();
  bool WriteKey(std::string_view key, std::string_view value);
  bool WriteAccounts();
  bool MoveAccountsBehindTheModule();

  core::GatewayState& state_;
  int hourMode_;
  PageFlags flags_{kMciPageCount};
  std::vector<MciAccountEntry> accounts_;
  std::vector<std::string> listTexts_;
  std::vector<std::string> loadedSections_;   // every account section at the first showing
  int shown_ = -1;
  int refused_ = -1;
};

}  // namespace qor::admin::setup
