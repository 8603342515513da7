/*
 * Carries out one synchronisation run from start to merge. StartDirectorySync prepares the gateway
 * state and the session log, then RunDirectorySync reads the module's section, asks for a new list
 * if none is there, waits until it can be opened exclusively and hands it to MergeDirectoryList.
 * The steps share the run state in the object's fields, and module must be filled before a module
 * path is built. A stop request is a flag that the waits look at between passes, so it takes
 * effect there and not in the middle of a step.
 */
#include "admin/dirsync/dirsync.h"

#include <string>

#include "admin/dirsync/merge.h"
#include "admin/dirsync/requests.h"
#include "core/gateway_settings.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/session_log.h"
#include "core/settings_text.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::dirsync {

namespace fs = platform::fs;

namespace {

std::string After(std::string_view text, std::size_t from) {
  // Gives "" when from lies past the end, where substr alone would throw.
  return from < text.size() ? std::string(text.substr(from)) : std::string();
}

// The number formed by a value's leading digits, an optional sign first.
int LeadingNumber(std::string_view text) {
  // "+25 users" gives 25 and "-3" gives -3; a text with no leading digit gives 0.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 1000000000) n = n * 10 + (text[i++] - '0');
  return static_cast<int>(negative ? -n : n);
}

// Closes the session log however the run ends.
struct LogCloser {
  // Held by reference, so the gateway state must outlive the closer.
  core::GatewayState& state;
  ~LogCloser() { core::CloseSessionLog(state); }
};

}  // namespace

std::string_view SectionNameOf(int kind) {
  switch (kind) {
    case kCcMail: return "CCMAIL";
    case kNotes: return "NOTES";
    case kMsMail: return "MSMAIL";
    case kGroupWise: return "GROUPWISE";
    case kExchange: return "EXCHANGE";
    case kMhs: return "MHS";
    default: return "";
  }
}

std::vector<std::string> SplitListLines(std::string_view text) { return core::SplitSettingsLines(text); }

std::string JoinListLines(const std::vector<std::string>& lines) { return core::JoinSettingsLines(lines); }

// Keeps a reference only: the gateway state must outlive this object.
DirectorySync::DirectorySync(core::GatewayState& gateway) : gateway_(gateway) {}

std::int64_t DirectorySync::NowMs() { return platform::clock::Current().NowMillis(); }
void DirectorySync::Pump() { platform::ui::PumpOne(); }
void DirectorySync::Sleep(std::int64_t ms) {
  if (ms > 0) platform::clock::Sleep(ms);
}

std::string DirectorySync::ModuleFile(std::string_view name) const {
  // Depends on module.dir, so it is right only after ReadModuleSection has read the section.
  return gateway_.Path(fs::Join(module.dir, name));
}

std::string DirectorySync::GatewayFile(std::string_view name) const { return gateway_.Path(name); }

void DirectorySync::Log(std::string_view text) { core::WriteLogLine(gateway_, text); }

bool DirectorySync::OpensExclusively(const std::string& path, int* code) {
  fs::File file;
  // kOpenExisting keeps the look from creating the file. The handle is local and closes on return,
  // so a later open by the merge is not blocked by it.
  int rc = fs::Open(path, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &file);
  if (code != nullptr) *code = rc;
  return rc == 0;
}

int DirectorySync::ReadSettingsLines(std::vector<std::string>& lines) {
  // Cleared first, so a failed open or read leaves no lines of an earlier call behind.
  lines.clear();
  fs::File file;
  const std::string dir = gateway_.GatewayDir.empty() ? std::string(".") : gateway_.GatewayDir;
  int code = core::OpenSettingsFile(file, dir);
  if (code != 0) return code;
  std::string text;
  code = file.ReadAll(&text);
  file.Close();
  if (code != 0) return code;
  for (const std::string& raw : core::CoreTextLines(text)) lines.push_back(core::MapChars(gateway_.InputTable, raw));
  return 0;
}

void DirectorySync::ReadSyncSchedule() {
  // The default recipient is the gateway's QORADMIN, which only the gateway
  // settings hold: read them first, or the first run after a start mails its
  // report to nobody.
  core::ReadGatewaySettings(gateway_, core::MissingTables::kKeep);
  // The defaults are set anew on each call and stay in force when the settings file cannot be
  // read. If a key occurs twice in the section, its last line wins.
  syncAdmin = gateway_.Settings.GatewayAdminAddress;
  maxChange = 50;
  groupCreate = false;
  std::vector<std::string> lines;
  if (ReadSettingsLines(lines) != 0) return;
  for (const std::string& line : core::SectionLines(lines, "Control", core::SectionEnd::kEmptyLine)) {
    const std::string norm = core::NormalisedKey(line);
    // The key is matched in the normalised line, but the address is cut from the line as read, so
    // it keeps its own spelling. The 10 is the length of "SYNCADMIN=".
    if (norm.starts_with("SYNCADMIN=")) syncAdmin = After(line, 10);
    else if (norm.starts_with("MAXCHANGE=")) maxChange = LeadingNumber(After(norm, 10));
    else if (norm.starts_with("GROUPCREATE=")) groupCreate = After(norm, 12).substr(0, 2) == "ON";
  }
}

void DirectorySync::StartDirectorySync(int runKind, bool exportList, bool importList, std::string_view gatewayDir,
                                       std::string_view logFile) {
  core::ReadGatewaySettings(gateway_, core::MissingTables::kKeep);
  // Every message of the run is routed as soon as it is submitted.
  gateway_.Settings.AutoSort = true;
  // ReadSettingsLines opens the settings file in this directory, so it has to be set before the
  // run begins.
  if (!gatewayDir.empty()) gateway_.GatewayDir = std::string(gatewayDir);
  // A stop left over from an earlier run would otherwise end this one at its first check.
  stopRequested_ = false;
  gateway_.SessionLog.Close();
  gateway_.SessionLog.Bind(gateway_.Path(logFile));
  {
    fs::File fresh;
    // Empties the log of the previous run. A failure here is passed over; RunDirectorySync ends
    // the run if the log then does not open.
    if (fs::Open(gateway_.SessionLog.Path(), fs::Access::kWrite, fs::Share::kDenyWrite,
                 fs::Disposition::kCreateAlways, &fresh) == 0)
      fresh.Close();
  }
  // Stands before the run so that its destructor closes the log on a plain return and also when an
  // IoError passes through.
  LogCloser closer{gateway_};
  kind = runKind;
  importUsers = importList;
  exportUsers = exportList;
  RunDirectorySync();
}

bool DirectorySync::ReadModuleSection() {
  std::vector<std::string> lines;
  // Tries until the settings file can be read, with no time limit; only a stop request ends it
  // early. Pump comes before the check, so a Stop command delivered by that message is seen
  // without another pause.
  for (;;) {
    int code = ReadSettingsLines(lines);
    if (code == 0) break;
    Pump();
    if (stopRequested_) {
      Log("Process user aborted!");
      return false;
    }
    Sleep(kPollPauseMs);
  }
  noExport.fill(false);
  Log("Directory sync of module " + sectionName);
  const core::SectionSpan section = core::FindSection(lines, sectionName);
  if (!section.found) return false;

  // Starts from fresh defaults, so no key of the module run before carries over. MHS gets no
  // request for a new list unless DIRSYNCNEW=ON is in its section.
  module = ModuleSyncSettings{};
  module.dirSyncNew = kind != kMhs;
  if (kind == kExchange) module.primaryRule = "EXCHANGE";
  bool haveDir = false, haveApiDir = false, haveApiVer = false;
  for (std::size_t i = section.begin; i < section.end; ++i) {
    const std::string n = core::NormalisedKey(lines[i]);
    auto on2 = [&](std::size_t keyLength) { return After(n, keyLength).substr(0, 2) == "ON"; };
    if (n.starts_with("DIR=")) {
      // The first DIR= line counts even if its value is empty, as do the first APIDIR= and
      // APIVER=. For the other keys a later line replaces an earlier one, except NOEXPORT=, whose
      // lines add up.
      if (!haveDir) module.dir = After(n, 4).substr(0, 255);
      haveDir = true;
    } else if (n.starts_with("FIRSTNAME=")) module.firstNameRule = After(n, 10);
    else if (n.starts_with("LASTNAME=")) module.lastNameRule = After(n, 9);
    else if (n.starts_with("APIDIR=")) {
      if (!haveApiDir) module.apiDir = After(n, 7);
      haveApiDir = true;
    } else if (n.starts_with("APIVER=")) {
      if (!haveApiVer) module.apiVersion = After(n, 7);
      haveApiVer = true;
    } else if (n.starts_with("EXTRAQORADDRESS=")) module.extraQorAddress = After(n, 16) == "ON";
    else if (n.starts_with("MIDDLEINITIAL=")) module.middleInitial = After(n, 14) == "ON";
    else if (n.starts_with("DOMAININADDRESS=")) module.domainInAddress = After(n, 16) == "ON";
    else if (n.starts_with("DIRSYNCNEW=")) module.dirSyncNew = on2(11);
    else if (n.starts_with("DIRSYNC=")) module.dirSync = on2(8);
    else if (n.starts_with("DIRALL=")) module.dirAll = After(n, 7).substr(0, 3) != "OFF";
    else if (n.starts_with("FULLNAME=")) module.fullName = After(n, 9).substr(0, 3) == "ON";
    else if (n.starts_with("NOEXPORT=")) {
      const std::string system = After(n, 9);
      for (std::size_t s = 0; s < kExportSystems.size(); ++s)
        if (system == kExportSystems[s]) noExport[s] = true;
    } else if (n.starts_with("PRIMARYINTERNETNAME=")) module.primaryRule = After(n, 20);
    else if (n.starts_with("SECONDARYINTERNETNAME=")) module.secondaryRule = After(n, 22);
    else if (n.starts_with("PRIMARYPRICEW=")) module.primaryPricew = on2(14);
    else if (n.starts_with("SECONDARYPRICEW=")) module.secondaryPricew = on2(16);
    else if (n.starts_with("AE=")) module.ae = on2(3);
  }
  return true;
}

void DirectorySync::RunDirectorySync() {
  if (stopRequested_) return;
  if (!core::OpenSessionLog(gateway_)) return;
  sectionName = std::string(SectionNameOf(kind));
  if (!ReadModuleSection()) return;
  if (!module.dirSync) {
    Log("Directory sync for this module is disabled");
    Log("in the QOR Administrator");
    return;
  }

  const std::string newList = ModuleFile("DIR_SYNC.NEW");
  const std::string oldList = ModuleFile("DIR_SYNC.TXT");
  // Without an import the previous list becomes the new one and an empty file takes its place, so
  // the merge has nothing earlier to compare with. A failed rename, as when there is no previous
  // list, is passed over.
  if (!importUsers && fs::RenameNoReplace(oldList, newList) == 0)
    core::ThrowIfIoError(fs::WriteFileAtomic(oldList, ""), "Create " + oldList);

  if (module.dirSyncNew) {
    // The probe lives in this block so that its handle is closed before the exclusive opens below,
    // which it would make fail.
    fs::File probe;
    int code = fs::Open(newList, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &probe);
    if (code == fs::kFileNotFound) {
      if (!ObtainNewList()) return;
    } else if (code != 0) {
      // The list exists but cannot be read now, perhaps because its writer still holds it. No
      // request is made; the wait below goes on trying.
      Log("Error opening DIR_SYNC.NEW: " + std::to_string(code));
    }
  }

  // With requests switched off nobody was asked for a list, so the run ends here without waiting.
  // With them on, a failed open leads into the wait.
  if (!OpensExclusively(newList) && !module.dirSyncNew) {
    if (kind == kMhs) {
      Log("No new DIR_SYNC.NEW was found. No directory update will take place.");
    } else {
      Log("Creation of DIR_SYNC.NEW is disabled in QOR3.INI but no");
      Log("DIR_SYNC.NEW was found. Directory update aborted.");
    }
    return;
  }

  // The list is complete only once it opens exclusively: its writer holds
  // it until the last line is out. Midnight does not end the wait; only a
  // list that opened is merged.
  const bool oneAttempt = kind == kExchange || kind == kGroupWise;
  bool opened = false;
  WaitEnd end = WaitUntil([&] {
    opened = OpensExclusively(newList);
    // For Exchange and GroupWise the wait ends after one look with kDone even if the list did not
    // open, so opened and not end decides below.
    return opened || oneAttempt;
  });
  if (!opened) {
    Log(end == WaitEnd::kStopped || stopRequested_ ? "DirectorySync was aborted"
                                                   : "DIR_SYNC.NEW was not created within 30 minutes");
    return;
  }
  Log("Updating Users/Groups with information in DIR_SYNC.NEW");
  Pump();
  MergeDirectoryList(*this, sectionName, module.dir);
}

bool DirectorySync::ObtainNewList() {
  // A wait that timed out or was stopped inside a request is not reported here; the caller notices
  // it when the list does not open.
  switch (kind) {
    case kCcMail: RequestCcMail(); break;
    case kNotes: RequestNotes(); break;
    case kMsMail: RequestMsMailDirectory(*this); break;
    case kGroupWise: RequestGroupWiseDirectory(*this); break;
    case kExchange: RequestExchangeDirectory(*this); break;
    case kMhs: WaitForMhs(); break;
    default: break;
  }
  return true;
}

void CreateExportTrigger(DirectorySync& run) {
  const std::string trigger = run.ModuleFile("OUT\\EXPORT.TXT");
  // The trigger is an empty file: its presence is the request. A failure throws and ends the run.
  core::ThrowIfIoError(fs::WriteFileAtomic(trigger, ""), "Create " + trigger);
}

void DirectorySync::RequestCcMail() {
  Log("Requesting creation of DIR_SYNC.NEW");
  // Returns without waiting; RunDirectorySync does the waiting for the list.
  CreateExportTrigger(*this);
  Log("Waiting for DIR_SYNC.NEW to be created...");
}

void DirectorySync::RequestNotes() {
  Log("Requesting creation of " + module.dir + "\\DIR_SYNC.NEW");
  CreateExportTrigger(*this);
  Log("Waiting for DIR_SYNC.NEW to be created...");
  const std::string trigger = ModuleFile("OUT\\EXPORT.TXT");
  // The trigger's disappearance is taken as the module's answer, and only then is the export
  // converted. After a timeout the run still goes on to wait for the list, and each WaitUntil
  // counts its own 30 minutes.
  if (WaitUntil([&] { return !fs::Exists(trigger); }) == WaitEnd::kDone) ConvertNotesExport();
}

void DirectorySync::WaitForMhs() {
  Log("Waiting for DIR_SYNC.NEW to be created...");
  const std::string trigger = ModuleFile("OUT\\EXPORT.TXT");
  // Creates no trigger itself, so with none in place it returns at the first look. The result is
  // not used, since the wait for the list follows.
  WaitUntil([&] { return !fs::Exists(trigger); });
}

}  // namespace qor::admin::dirsync
