// The administrator's start-up, from the command line to the state the main
// window is built on: the settings file found or created, the user directory
// checked or created, the password asked, the setting records loaded, the
// user directory loaded into memory when that mode is on, and the few
// settings repaired that must exist. Prompts go through platform/ui and the
// host; nothing here needs a window.
#pragma once

#include "admin/forms/io_error.h"

#include <string>
#include <string_view>
#include <vector>

#include "admin/console/admin_state.h"
#include "core/user_directory.h"

namespace qor::admin {

class StartupHost {
 public:
  virtual ~StartupHost() = default;
  // The password prompt: true and the typed text on OK, false on Cancel.
  virtual bool AskPassword(std::string* typed) = 0;
  // The start-up window shown while the user directory loads into memory.
  virtual core::LoadProgress* BeginUserLoad() { return nullptr; }
  virtual void EndUserLoad() {}
};

enum class StartupOutcome { kRun, kExit };

// The start-up proper (the main window's creation up to the tree). The
// caller has made state.commandLine.
StartupOutcome RunStartup(StartupHost& host, AdminState& state);

// True when the typed password matches the stored [Administrator] PW: the
// packed form, or a crypt(3) SHA-512 hash ("$6$...").
bool AdministratorPasswordMatches(std::string_view stored, std::string_view typed);

// [Administrator] AdminXYWH: left, top, width, height and optionally the
// tree's width. False (with a warning) when the value is not such numbers.
bool ParseAdminXYWH(std::string_view value, WindowGeometry* geometry, std::string* warning);

// The 24 lines appended after "[MIME]" when the settings file has none.
const std::vector<std::string>& MimeLines();
// The settings file text with the [MIME] block appended.
std::string WithMimeBlock(std::string text);


}  // namespace qor::admin
