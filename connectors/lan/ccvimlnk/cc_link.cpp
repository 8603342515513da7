/*
 * Starts the cc:Mail connector and paces its work. ReadConnectorSettings fills state_ and
 * settings_, initializes the VIM and leaves counter_ at the full interval, so the first LaterTick
 * is already due. A due tick runs the mail session, with a trigger check where one is needed;
 * other ticks only look for directory triggers, and only with immediate sync on.
 * CheckDirSyncTriggers holds busy_ while a job runs and notes a failure in exportRetry_ or
 * importRetry_, which a later session picks up.
 */
#include "connectors/lan/ccvimlnk/cc_link.h"

#include "connectors/lan/common/queue_files.h"
#include "core/io_error.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

ShellIdentity CcIdentity() { return {"QORWCC", kCcTitle, std::string("Module: ") + kCcTitle}; }

CcVimLink::CcVimLink(core::GatewayState& state, std::string baseDir)
    : VimLinkShell(CcIdentity(), state), baseDir_(std::move(baseDir)) {}

std::string CcVimLink::Dir(std::string_view name) const { return fs::Join(settings_.dir, name); }
std::string CcVimLink::In(std::string_view text) const { return core::MapChars(state_.InputTable, text); }
std::string CcVimLink::Out(std::string_view text) const { return core::MapChars(state_.OutputTable, text); }

// The order matters: ReadGatewaySettings works from GatewayDir, and ParseCcSettings maps each line
// through the InputTable, so the core settings come first. The VIM is initialized last, so a
// settings failure leaves nothing to terminate.
bool CcVimLink::ReadConnectorSettings() {
  // The core settings: the tables and the pause window. Without them the
  // connector cannot work; it says so instead of stopping.
  for (const char* name : {"QOR3.INI", "UNIX.ICV", "UNIX.OCV"}) {
    if (!fs::Exists(fs::Join(baseDir_, name))) {
      WriteLogLine(std::string(name) + " could not be found in " + baseDir_);
      return false;
    }
  }
  try {
    state_.GatewayDir = baseDir_;
    core::ReadGatewaySettings(state_);
  } catch (const core::IoError& e) {
    WriteLogLine(std::string("Core settings could not be read: ") + e.what());
    return false;
  }
  std::string text;
  // QORCC.INI wins; QOR3.INI is read for the section only when QORCC.INI cannot be.
  if (fs::ReadFile(fs::Join(baseDir_, "QORCC.INI"), &text) != fs::kOk &&
      fs::ReadFile(fs::Join(baseDir_, "QOR3.INI"), &text) != fs::kOk) {
    WriteLogLine("QOR3.INI or QORCC.INI should be located in " + baseDir_);
    return false;
  }
  if (!ParseCcSettings(text, state_.InputTable, &settings_)) {
    WriteLogLine("Cannot find [CCMAIL] section in QOR3.INI");
    return false;
  }
  // Both keys are tested before returning, so one start reports both when both are missing.
  bool ok = true;
  if (settings_.dir.empty()) {
    WriteLogLine("Cannot find DIR= keyword");
    ok = false;
  }
  if (settings_.gateName.empty()) {
    WriteLogLine("Cannot find GATENAME= keyword");
    ok = false;
  }
  if (!ok) return false;
  // Without its folders the connector would move nothing and log nowhere:
  // it says so, in the window and in the log of its base directory.
  if (std::string missing = MissingFolders(settings_.dir); !missing.empty()) {
    // The usual log lies under DIR=, which may itself be what is missing, hence the base
    // directory.
    Log().Bind(fs::Join(baseDir_, "CCVIMLNK.LOG"));
    const bool open = Log().OpenSessionLog();
    WriteLogLine(missing + " (DIR= of [CCMAIL])");
    if (open) Log().CloseSessionLog();
    return false;
  }
  if (vim_.VIMINITIALIZE() != vim::kOk) {
    WriteLogLine("Cannot initialize VIM");
    return false;
  }
  vimUp_ = true;
  if (settings_.importExport) WriteLogLine("ImportExport chosen. This connector will only run DirSync.");
  interval_ = settings_.interval;
  // With INT=5 this is 300; the first tick makes it 301, over the limit, so a session runs at once
  // instead of after a full interval.
  counter_ = static_cast<std::int64_t>(interval_) * 60;
  Log().Bind(Dir("CCVIMLNK.LOG"));
  SweepAtStart();
  return true;
}

void CcVimLink::SweepAtStart() {
  Leftovers what;
  what.inDir = {"*.$$$", "VIM_IMP.TMP", "VIM_EXP.TMP"};
  what.attachments = {"*.ATT"};
  what.messages = "*.TMP";
  const std::string line = SweepLogLine(SweepLeftovers(settings_.dir, what, platform::clock::Now()));
  if (line.empty()) return;
  const bool open = Log().OpenSessionLog();
  WriteLogLine(line);
  if (open) Log().CloseSessionLog();
}

void CcVimLink::LaterTick() {
  ++counter_;
  if (!busy_ && counter_ > static_cast<std::int64_t>(interval_) * 60) {
    if (Log().OpenSessionLog()) {
      // With immediate sync on, the ticks between sessions take new triggers, so the session looks
      // only when a failed job waits.
      if (!settings_.immediateSync || exportRetry_ || importRetry_) CheckDirSyncTriggers(true);
      if (!settings_.importExport) RunMailSession();
      Log().CloseSessionLog();
    }
    // Reset even when the log could not be opened: the next attempt comes a full interval later.
    counter_ = 0;
    return;
  }
  if (settings_.immediateSync) CheckDirSyncTriggers(false);
}

void CcVimLink::Terminate() {
  if (vimUp_) vim_.VIMTERMINATE();
  vimUp_ = false;
}

void CcVimLink::RunMailSession() {
  // Emptied so that a message refused in the last session gets another try in this one.
  handled_.clear();
  ExportMessages();
  ImportMessages();
}

bool CcVimLink::OpenGatewaySession(vim::Handle* session, vim::Status* status) {
  *status = vim_.VIMOPENGATEWAYSESSION(settings_.ccDir, settings_.qor, settings_.pw, 100,
                                       static_cast<std::uint32_t>(settings_.charCode), session);
  return *status == vim::kOk;
}

void CcVimLink::CheckDirSyncTriggers(bool fromSession) {
  struct Job {
    const char* trigger;
    bool* retry;
    bool isExport;
  } jobs[] = {{"EXPORT.TXT", &exportRetry_, true}, {"IMPORT.TXT", &importRetry_, false}};
  for (const Job& job : jobs) {
    const std::string trigger = fs::Join(Dir("OUT"), job.trigger);
    // No trigger means nothing to repeat; clearing the flag lets the next trigger run without
    // waiting for a session.
    if (!fs::Exists(trigger)) {
      *job.retry = false;
      continue;
    }
    // A job that failed waits for the next mail session, not the next second.
    if (*job.retry && !fromSession) continue;
    if (!Log().OpenSessionLog()) continue;
    // Keeps LaterTick from starting a mail session while the job runs.
    busy_ = true;
    bool ok = job.isExport ? ExportDirectory() : ImportDirectory(Dir("IMPORT.DAT"));
    busy_ = false;
    // The trigger goes only once its job ran.
    if (ok) fs::Remove(trigger);
    *job.retry = !ok;
    Log().CloseSessionLog();
  }
}

}  // namespace qor::connectors::lan
