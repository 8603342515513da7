#include "admin/console/startup.h"

#include <cstdlib>

#include "admin/console/read_only.h"
#include "admin/console/system_info.h"
#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/file_mode.h"
#include "core/file_utils.h"
#include "core/gateway_settings.h"
#include "core/io_error.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "platform/crypt/crypt.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace fs = platform::fs;
namespace ui = platform::ui;
using core::kDefaultIniFile;

namespace {

std::string InGateway(const AdminState& s, std::string_view name) {
  return fs::Join(s.commandLine.gatewayDir, name);
}

bool Exists(const core::GatewayState& g, const std::string& name) { return core::CheckFile(g, name, false, true) == 0; }

// The core names every file of the gateway from these.
void BindCore(core::GatewayState& g, const CommandLine& cl) {
  g.GatewayDir = cl.gatewayDir;
  g.IniFileName = cl.iniFileName;
}

void BindDirectoryFiles(core::GatewayState& g) {
  g.Users.GroupFile.Assign();
  g.Users.UserFile.Assign();
  g.Users.InternetAddressFile.Assign();
  g.Users.GatewayAddressFile.Assign();
}

// Group record 0 is always called " Default Group".
void RenameDefaultGroup(core::GatewayState& g) {
  core::UserRecord r;
  {
    core::FileModeScope mode(core::kModeRead);
    g.Users.GroupFile.Reset();
  }
  int rc = g.Users.GroupFile.Read(r);
  g.Users.GroupFile.Close();
  core::ThrowIfIoError(rc, "Read of " + core::DirectoryFileName(g, core::DirectoryFileKind::kGroup));
  if (r.FirstName() == core::kDefaultGroupName) return;
  // Written under the directory's lock, over the record as it is then.
  core::DirectorySave save(g);
  r = save.Group(0);
  r.SetFirstName(core::kDefaultGroupName);
  save.PutGroup(0, r);
  save.Commit();
}

// The identity is stored as the pass phrase, "||" and the corporate ID.
void ReadEncryptionIdentity(AdminState& s) {
  core::UserRecord r;
  core::UserRecordFile& file = s.gateway.Users.UserFile;
  file.Assign();
  file.Reset();
  int rc = file.Read(r);
  file.Close();
  core::ThrowIfIoError(rc, "Read of " + core::DirectoryFileName(s.gateway, core::DirectoryFileKind::kUser));
  std::string identity = r.EncryptionIdentity();
  std::size_t bars = identity.find("||");
  if (bars == std::string::npos) {
    s.encryptIdentity = {};
    return;
  }
  s.encryptIdentity.passPhrase = identity.substr(0, bars);
  s.encryptIdentity.corporateId = identity.substr(bars + 2, 255);
}

void ApplyWindowKeys(AdminState& s) {
  core::SettingRecords& r = s.Records();
  const core::AdministratorWindowKeys& w = r.WindowKeys;
  if (w.FirstRun30Seen) s.firstRun30Seen = true;
  if (w.FirstRun31Off) s.firstRun31Pending = false;
  if (w.SortUsers) s.sortMode = *w.SortUsers;
  if (w.Header) {
    std::string warning;
    if (!s.columnTable.ParseHeader(*w.Header, &warning)) s.warnings.push_back(warning);
  }
  if (w.AdminXYWH && !w.AdminXYWH->empty()) {
    WindowGeometry g;
    std::string warning;
    if (ParseAdminXYWH(*w.AdminXYWH, &g, &warning))
      s.geometry = g;
    else
      s.warnings.push_back(warning);
  }
  if (w.CheckAdminOff) s.checkAdminOn = false;
  for (const std::string& w2 : r.Warnings) s.warnings.push_back(w2);
}

// Mailback needs a directory it can write and a gate name.
void RepairMailback(AdminState& s) {
  core::MailbackSettingsRec& m = s.Records().MailbackSettings;
  std::string message;
  if (m.Dir.empty() || core::CheckDirectoryAccess(s.gateway, m.Dir, message) != 0) {
    m.Dir = InGateway(s, "GATES\\MAILBACK");
    core::IniWriteValue(s.gateway, "ZUMA", "Dir", m.Dir, kDefaultIniFile);
  }
  if (m.GateName.empty()) {
    m.GateName = "MAILBACK";
    core::IniWriteValue(s.gateway, "ZUMA", "GateName", "MAILBACK", kDefaultIniFile);
  }
}

// The settings file, created empty with -ACREATE. False: the start-up ends
// (the box has been shown).
bool SettingsFileThere(const AdminState& s, const std::string& ini) {
  const CommandLine& cl = s.commandLine;
  // Boxes name files the way this system spells them.
  int rc = core::CheckFile(s.gateway, fs::NativePath(ini), cl.createIniSwitch, true);
  if (rc == 0) return true;
  if (!cl.createIniSwitch) {
    // Without the switch nothing is made: say how to make it.
    std::string text = core::CheckFileMessage(fs::NativePath(ini), rc);
    if (rc == fs::kFileNotFound) text += "\rStart with -ACREATE to create a new gateway in this directory.";
    ui::MessageBox(text, "I/O Error #" + std::to_string(rc), ui::Icon::kStop);
    return false;
  }
  core::ForceDirectory(InGateway(s, "GATES\\FILES"), true);
  // A new gateway's directory is made with its GATES folder above.
  if (rc == fs::kFileNotFound || rc == fs::kPathNotFound) {
    if (int w = fs::WriteFileAtomic(fs::NativePath(ini), ""); w != 0) {
      ShowIoError(w, ini + ": " + fs::DosCodeText(w));
      return false;
    }
    // Module passwords will stand in it in clear.
    fs::SetOwnerOnly(fs::NativePath(ini));
  }
  return true;
}

// A fresh gateway first shows what is missing, then gets its default files.
void OpenUserDirectory(AdminState& s) {
  if (core::CheckFile(s.gateway, fs::NativePath(core::DirectoryFileName(s.gateway, core::DirectoryFileKind::kGroup)), true, true) != 0 ||
      core::CheckFile(s.gateway, fs::NativePath(core::DirectoryFileName(s.gateway, core::DirectoryFileKind::kUser)), true, true) != 0)
    core::CreateMissingDatabases(s.gateway);
  BindDirectoryFiles(s.gateway);
}

void MakeWorkingFolders(const AdminState& s) {
  core::ForceDirectory(InGateway(s, "SIGN"), true);
  for (const char* dir : {"AUTO", "LOG", "MAIL", "GATES\\FILES"}) core::ForceDirectory(InGateway(s, dir), false);
}

// One try at the password; true without one.
bool PasswordAccepted(StartupHost& host, AdminState& s) {
  std::string stored = core::IniReadValue(s.gateway, "Administrator", "PW", kDefaultIniFile);
  if (stored.empty()) return true;
  std::string typed;
  if (!host.AskPassword(&typed)) return false;
  if (!AdministratorPasswordMatches(stored, typed)) {
    ui::MessageBox("Wrong Password!", "Error", ui::Icon::kWarning, ui::Buttons::kOk);
    return false;
  }
  return true;
}

// The user directory in memory unless ReadUsers is "OFF".
void LoadUserDirectory(StartupHost& host, AdminState& s, bool writable) {
  try {
    core::LoadProgress* progress = host.BeginUserLoad();
    s.userCacheLoaded = core::StartUserDirectoryMode(s.gateway, progress);
    host.EndUserLoad();
  } catch (const core::IoError& e) {
    host.EndUserLoad();
    s.userCacheLoaded = false;
    if (writable) ShowIoError(e.Code(), e.what());
  }
}

// Every setting record from one pass over the file, then the [MIME] block
// when the file has none. False: the start-up ends.
bool LoadSettings(AdminState& s, const std::string& ini) {
  if (core::CheckFile(s.gateway, ini, true, false) != 0) return false;
  int rc = core::LoadSettingRecords(s.gateway, kDefaultIniFile);
  if (rc != 0) {
    ShowIoError(rc, ini + ": " + fs::DosCodeText(rc));
    return false;
  }
  ApplyWindowKeys(s);

  if (!s.Records().MimeSeen) {
    std::string text;
    rc = fs::ReadFile(fs::NativePath(ini), &text);
    if (rc == 0) rc = core::ReplaceFileChecked(ini, WithMimeBlock(std::move(text)));
    if (rc != 0) ShowIoError(rc, ini + ": " + fs::DosCodeText(rc));
  }
  return true;
}

// The settings that must exist repaired, the ones no longer used removed.
void RepairSettings(AdminState& s) {
  RepairMailback(s);
  if (s.Records().WindowKeys.DisplayUsersSeen) core::IniDeleteKey(s.gateway, "Administrator", "DisplayUsers", kDefaultIniFile);
  core::IniDeleteSection(s.gateway, "Internet", kDefaultIniFile);
  s.gateway.Settings.AutoSort = true;

  core::DeleteMatchingFiles(s.gateway, InGateway(s, "PGP\\KEYS.TXT"));
  s.Records().ApplyUucpModeDefault();
}

// The encryption identity, and PGP.BAT beside a PGP.EXE that has none.
void PrepareEncryption(AdminState& s, bool writable) {
  try {
    ReadEncryptionIdentity(s);
  } catch (const core::IoError& e) {
    if (writable) ShowIoError(e.Code(), e.what());
  }
  if (Exists(s.gateway, InGateway(s, "PGP\\PGP.EXE")) && !Exists(s.gateway, InGateway(s, "PGP\\PGP.BAT"))) {
    std::string bat = fs::NativePath(InGateway(s, "PGP\\PGP.BAT"));
    if (int w = fs::WriteFileAtomic(bat, "PGP.EXE %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"); w != 0)
      ShowIoError(w, bat + ": " + fs::DosCodeText(w));
  }
}

// The settings that could not be used, and a damaged directory, said once.
void ReportAtEnd(const AdminState& s, bool writable) {
  if (!s.warnings.empty()) {
    std::string text = "These settings could not be used as written:";
    for (const std::string& w : s.warnings) text += "\r\n" + w;
    ui::MessageBox(text, "QOR Administrator", ui::Icon::kWarning, ui::Buttons::kOk);
  }
  if (!writable) ui::MessageBox(ReadOnlyBoxText(s), "QOR Administrator", ui::Icon::kStop, ui::Buttons::kOk);
}

StartupOutcome Steps(StartupHost& host, AdminState& s) {
  const CommandLine& cl = s.commandLine;
  BindCore(s.gateway, cl);
  const std::string ini = InGateway(s, cl.iniFileName);
  if (!SettingsFileThere(s, ini)) return StartupOutcome::kExit;

  OpenUserDirectory(s);
  // A damaged directory is read, never written: its damage is said once at
  // the end, and the reads below do not say it again as I/O errors.
  const bool writable = CheckDirectoryWritable(s);
  MakeWorkingFolders(s);

  if (!PasswordAccepted(host, s)) return StartupOutcome::kExit;

  SysInfo info = SysInfo::Gather(fs::NativePath(cl.gatewayDir));
  s.statusTxt = {OperatingSystemText(info), info.TotalMemory, info.CPU};

  if (!cl.keepGroupName && writable) {
    try {
      RenameDefaultGroup(s.gateway);
    } catch (const core::IoError& e) {
      ShowIoError(e.Code(), e.what());
    }
  }
  LoadUserDirectory(host, s, writable);

  s.moduleStopFlags = {};
  s.columnTable = ColumnTable();
  s.shownGroup = -1;
  s.sortMode = 0;
  if (!LoadSettings(s, ini)) return StartupOutcome::kExit;
  RepairSettings(s);
  PrepareEncryption(s, writable);
  ReportAtEnd(s, writable);
  return StartupOutcome::kRun;
}

}  // namespace

bool AdministratorPasswordMatches(std::string_view stored, std::string_view typed) {
  if (platform::crypt::IsPasswordHash(stored)) return platform::crypt::PasswordMatches(typed, stored);
  std::string unpacked;
  core::UnpackPassword(stored.substr(0, 255), unpacked, 255);
  return unpacked == typed.substr(0, 255);
}

bool ParseAdminXYWH(std::string_view value, WindowGeometry* g, std::string* warning) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : value) {
    if (c == ',') {
      parts.push_back(cur);
      cur.clear();
    } else if (c != ' ' && c != '\t') {
      cur += c;
    }
  }
  parts.push_back(cur);
  auto fail = [&] {
    if (warning)
      *warning = "[Administrator] AdminXYWH: \"" + std::string(value) +
                 "\" is not left, top, width and height; the window keeps its place";
    return false;
  };
  if (parts.size() < 4) return fail();
  if (parts.size() >= 5) {
    parts[3] = parts[3].substr(0, 9);
    parts[4] = parts[4].substr(0, 9);
  } else {
    parts[3] = parts[3].substr(0, 10);
  }
  for (std::size_t i = 0; i < parts.size() && i < 5; ++i)
    if (!core::IsInteger(parts[i])) return fail();
  auto num = [&](std::size_t i) { return static_cast<int>(std::strtol(parts[i].c_str(), nullptr, 10)); };
  g->left = num(0);
  g->top = num(1);
  g->width = num(2);
  g->height = num(3);
  if (parts.size() >= 5) g->treeWidth = num(4);
  return true;
}

const std::vector<std::string>& MimeLines() {
  static const std::vector<std::string> kLines = {
      "application/msword=DOC",     "application/postscript=EPS", "application/mac-binhex=HQX",
      "application/octet-stream=EXE", "application/pdf=PDF",       "application/rtf=RTF",
      "application/zip=ZIP",        "application/x-excel=XLS",    "application/x-wpwin=WPD",
      "image/bitmap=BMP",           "image/gif=GIF",              "image/tiff=TIF",
      "image/jpeg=JPG",             "text/enriche=RTX",           "text/richtext=RTX",
      "text/rtf=RTF",               "text/html=HTM",              "audio/basic=AU",
      "audio/wav=WAV",              "audio/midi=MID",             "audio/x-mpeg=MP3",
      "video/mpeg=MPG",             "video/quicktime=MOV",        "video/x-msvideo=AVI"};
  return kLines;
}

std::string WithMimeBlock(std::string text) {
  // A last line without its end would swallow the header.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  text += "[MIME]\r\n";
  for (const std::string& line : MimeLines()) text += line + "\r\n";
  return text;
}

StartupOutcome RunStartup(StartupHost& host, AdminState& state) { return Steps(host, state); }

}  // namespace qor::admin
