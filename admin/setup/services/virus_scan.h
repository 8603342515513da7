// How attachments are scanned: not at all, by a DOS scanner run through
// VIRUS.BAT, or by a Windows scanner run directly ([XQTStartup] VirusCmd),
// and the warning put into a message whose attachments were removed
// (VIRUS.TXT). The core runs the scan; this writes what it reads.
#pragma once

#include <string>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

enum class VirusPlatform { kDeactivated = 0, kDos = 1, kWindows = 2 };

// The drop-down's entries, in the order of VirusPlatform.
const std::vector<std::string>& VirusPlatformNames();
// The warning used while VIRUS.TXT does not exist.
const std::vector<std::string>& DefaultVirusWarning();

class VirusScanSetup {
 public:
  explicit VirusScanSetup(const core::GatewayState& state);

  // Opening is itself a clean-up: VIRUSCAN is emptied (made when missing),
  // GATES\FILES\*.FLG and VIRUS.RPT are deleted. Then the platform, the
  // command line and the warning are read; an empty VIRUS.TXT is made when
  // there is none.
  void Open();

  VirusPlatform platform = VirusPlatform::kDeactivated;
  std::string commandLine;
  std::vector<std::string> warning;

  // OK. False when the dialog must stay open: "Deactivated" with a command
  // line (box), or a file that could not be written (box); nothing is
  // written after the step that failed.
  bool Save();

 private:
  const core::GatewayState& state_;
};

}  // namespace qor::admin::setup
