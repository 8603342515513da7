/*
 * Reads and writes the scanner settings, which are spread over the VirusCmd key, VIRUS.BAT and
 * VIRUS.TXT. The platform itself is not stored: Open infers it from the key first and from the
 * batch file second. Save therefore removes the traces of the platforms not chosen, writes what
 * the chosen one needs and ends with the warning. The public fields carry the values, so a caller
 * runs Open, changes the fields and then calls Save.
 */
#include "admin/setup/services/virus_scan.h"

#include "admin/forms/io_error.h"
#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

constexpr char kSection[] = "XQTStartup";
constexpr char kKey[] = "VirusCmd";

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its line end too; an empty list gives an empty text.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Reports a file the step could not write; the OK stops there.
bool Written(int code, const std::string& name) {
  if (code == 0) return true;
  ShowIoError(code, name + " could not be written.");
  return false;
}

}  // namespace

const std::vector<std::string>& VirusPlatformNames() {
  static const std::vector<std::string> kNames = {"Deactivated", "DOS Based Virus Scanner",
                                                   "Windows Based Virus Scanner"};
  return kNames;
}

const std::vector<std::string>& DefaultVirusWarning() {
  static const std::vector<std::string> kLines = {
      "###########################################", "WARNING!!!",
      "The message contained one or more",           "attachments with possible virus.",
      "Please inform the sender!!!",                 "The file(s) were deleted from this message.",
      "###########################################"};
  return kLines;
}

VirusScanSetup::VirusScanSetup(const core::GatewayState& state) : state_(state) {}

void VirusScanSetup::Open() {
  // This value stands when neither a command nor a batch file is found below.
  platform = VirusPlatform::kDeactivated;
  commandLine.clear();
  warning.clear();

  core::ForceDirectory(state_.Path("VIRUSCAN"), true);
  core::DeleteMatchingFiles(state_, "VIRUSCAN\\*.*");
  core::DeleteMatchingFiles(state_, "GATES\\FILES\\*.FLG");
  core::DeleteMatchingFiles(state_, "VIRUS.RPT");

  std::string command = core::IniReadValue(state_, kSection, kKey, core::kDefaultIniFile);
  // A value of nothing but blanks counts as no command, while a real one is kept as read, with its
  // blanks and case.
  if (!core::NormalisedKey(command).empty()) {
    platform = VirusPlatform::kWindows;
    commandLine = command;
  } else if (core::CheckFile(state_, "VIRUS.BAT", false, true) != 0) {
    core::IniDeleteKey(state_, kSection, kKey, core::kDefaultIniFile);
  } else {
    platform = VirusPlatform::kDos;
    std::string text;
    fs::ReadFile(state_.Path("VIRUS.BAT"), &text);
    std::vector<std::string> lines = core::SplitSettingsLines(text);
    // "SCAN.EXE %1" followed by the DEL line gives just "SCAN.EXE %1"; Save adds the DEL line
    // again.
    if (!lines.empty()) commandLine = lines.front();
  }

  const std::string warningFile = state_.Path("VIRUS.TXT");
  if (!fs::Exists(warningFile)) {
    core::ReplaceFileChecked(warningFile, "");
    warning = DefaultVirusWarning();
  } else {
    std::string text;
    fs::ReadFile(warningFile, &text);
    warning = core::SplitSettingsLines(text);
  }
}

bool VirusScanSetup::Save() {
  const std::string batch = state_.Path("VIRUS.BAT");
  switch (platform) {
    case VirusPlatform::kDeactivated:
      // Checked before the deletions, so a refused OK leaves the batch file and the key as they
      // were.
      if (!core::NormalisedKey(commandLine).empty()) {
        ui::Beep();
        ui::MessageBox("The command line needs to be empty!", "Virus Scanning", ui::Icon::kWarning,
                       ui::Buttons::kOk);
        return false;
      }
      core::DeleteMatchingFiles(state_, "VIRUS.BAT");
      core::IniDeleteKey(state_, kSection, kKey, core::kDefaultIniFile);
      break;
    case VirusPlatform::kDos:
      // A VirusCmd left behind would make the next Open report the Windows scanner, whatever
      // VIRUS.BAT holds.
      core::IniDeleteKey(state_, kSection, kKey, core::kDefaultIniFile);
      if (!Written(core::ReplaceFileChecked(batch, Lines({commandLine, "DEL GATES\\FILES\\*.FLG"})), "VIRUS.BAT"))
        return false;
      break;
    case VirusPlatform::kWindows: {
      core::DeleteMatchingFiles(state_, "VIRUS.BAT");
      std::string command = commandLine;
      // A line pasted from the settings file keeps only its value.
      if (core::NormalisedKey(command).starts_with("VIRUSCMD=")) command.erase(0, command.find('=') + 1);
      if (core::IniWriteValue(state_, kSection, kKey, command, core::kDefaultIniFile) != 0) return false;
      break;
    }
  }
  return Written(core::ReplaceFileChecked(state_.Path("VIRUS.TXT"), Lines(warning)), "VIRUS.TXT");
}

}  // namespace qor::admin::setup
