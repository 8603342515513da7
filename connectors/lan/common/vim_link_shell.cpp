/*
 * Drives a connector by timer ticks: one tick reads the settings, and later ones go to LaterTick.
 * A failed read holds the ticks back until a key reports the end with code 1. The commands for an
 * immediate run fill the counter and then make a tick themselves, so they meet the same checks.
 */
#include "connectors/lan/common/vim_link_shell.h"

#include <cstdlib>

namespace qor::connectors::lan {

// "D,/qor" gives the folder "/qor" and runNow; without a comma the whole argument is the folder. A
// position or size that is not a whole number from 0 to 99999 leaves its default.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  if (!args.empty()) {
    const std::string& first = args[0];
    std::size_t comma = first.find(',');
    c.baseDir = comma == std::string::npos ? first : first.substr(comma + 1);
    c.runNow = first.starts_with("D,");
  }
  int* place[] = {&c.left, &c.top, &c.width, &c.height};
  for (std::size_t i = 1; i < args.size() && i <= 4; ++i) {
    char* end = nullptr;
    long v = std::strtol(args[i].c_str(), &end, 10);
    if (end && *end == '\0' && !args[i].empty() && v >= 0 && v < 100000) *place[i - 1] = static_cast<int>(v);
  }
  return c;
}

// Drops the oldest text in steps of kTrim until the line fits; a line longer than the capacity is
// cut to it. True tells the caller that old text went.
bool LogText::Append(std::string_view line) {
  bool trimmed = false;
  while (!text_.empty() && text_.size() + line.size() > capacity_) {
    text_.erase(0, std::min(kTrim, text_.size()));
    trimmed = true;
  }
  text_.append(line.substr(0, capacity_));
  return trimmed;
}

VimLinkShell::VimLinkShell(ShellIdentity identity, core::GatewayState& state)
    : state_(state), identity_(std::move(identity)), log_(state) {}

VimLinkShell::~VimLinkShell() = default;

void VimLinkShell::OnTimer() {
  if (waitingForKey_ || done_) return;
  if (!settingsRead_) {
    WriteLogLine("Reading settings");
    if (ReadConnectorSettings()) {
      WriteLogLine("Settings OK");
      settingsRead_ = true;
    } else {
      WriteLogLine("Press any key to abort and reconfigure...");
      waitingForKey_ = true;
    }
    return;
  }
  LaterTick();
}

void VimLinkShell::CMImmediate() {
  counter_ = static_cast<std::int64_t>(interval_) * 60;
  OnTimer();
}

void VimLinkShell::WMRunNow() {
  // Filled with a whole interval in seconds: an interval_ of 5 gives 300.
  counter_ = static_cast<std::int64_t>(interval_) * 60;
  OnRunNow();
  OnTimer();
}

void VimLinkShell::CMAbout() {
  const std::string rule(40, '=');
  WriteLogLine(rule);
  WriteLogLine("QOR mail gateway connector for Linux");
  WriteLogLine(identity_.moduleLine);
  WriteLogLine("Build:  100");
  WriteLogLine(rule);
}

void VimLinkShell::KeyPressed() {
  if (!waitingForKey_) return;
  waitingForKey_ = false;
  if (onEnd_) onEnd_(1);
}

// done_ is set first, so a call from within Terminate returns at once. The session log closes
// last, after Terminate has had its chance to write.
void VimLinkShell::Done() {
  if (done_) return;
  done_ = true;
  Terminate();
  log_.CloseSessionLog();
}

}  // namespace qor::connectors::lan
