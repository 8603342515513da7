// Creation, counting, the administrator lookup, numbered backups and the
// directory-synchronisation reset of the user directory.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/session_log.h"
#include "core/settings_records.h"
#include "core/user_directory.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;

namespace {

// Writes a new file whole under a temporary name beside it and moves it into
// place without replacing anything: a file that appeared meanwhile wins.
void CreateWhole(const std::string& name, const std::uint8_t* data, std::size_t size, bool ownerOnly = false) {
  // After the temporary file is made, the steps share one result code: the first failure is kept,
  // later writes are skipped, and Close and Remove still run. The target name appears after the
  // data is written and synced, so a crash halfway leaves no half file under it.
  std::string temp;
  fs::File file;
  int rc = CreateTempFileBeside(name, &file, &temp);
  ThrowIfIoError(rc, "Create of " + name);
  // Rights are narrowed while the file is still empty, so no data is written before that; a
  // failure here also stops the write.
  if (ownerOnly) rc = fs::SetOwnerOnly(temp);
  if (rc == 0) rc = file.Write(data, size);
  if (rc == 0) rc = file.Sync();
  // Close can report a write error that surfaces late. Its code counts when nothing failed before,
  // and it must be known before the rename.
  int closeRc = file.Close();
  if (rc == 0) rc = closeRc;
  if (rc == 0) {
    rc = fs::RenameNoReplace(temp, name);
    if (rc == fs::kFileExists) rc = 0;   // someone else created it: keep theirs
  }
  // After a successful rename nothing is left under this name and the result is ignored; after an
  // error or a lost race this drops the leftover.
  fs::Remove(temp);
  ThrowIfIoError(rc, "Create of " + name);
}

// Any code but 0 counts as not there. A caller that must tell "not found" from "could not be
// checked" compares the code itself, as ResetDirectorySync does.
bool Exists(const GatewayState& state, const std::string& name) { return CheckFile(state, name, false, true) == 0; }

// The first of "001" to "999" for which no file prefix + number exists in
// the GATES folder; IoError when all are taken.
std::string FreeBackupNumber(const GatewayState& state, std::initializer_list<const char*> prefixes) {
  for (int i = 1; i <= 999; ++i) {
    char buf[4];
    // Three digits with leading zeros: 47 gives '0', '4', '7'; for 123, 123 / 100 is 1, 123 / 10 %
    // 10 is 2 and 123 % 10 is 3.
    buf[0] = char('0' + i / 100);
    buf[1] = char('0' + i / 10 % 10);
    buf[2] = char('0' + i % 10);
    buf[3] = 0;
    // One taken name under any prefix rules the number out for the whole set, so files backed up
    // together can share it.
    bool free = true;
    for (const char* prefix : prefixes)
      if (Exists(state, state.GatesPath(std::string(prefix) + buf))) free = false;
    if (free) return buf;
  }
  throw IoError(fs::kFileExists, "Backup of the user directory: numbers 001 to 999 all taken");
}

// The application's switch of a record: 1 on, a group marker, else off.
int ApplicationValue(const UserRecord& r, std::int32_t application) {
  // The gateway switch stores its marker as kGroupValue8 and is turned into -1 here; the others
  // are passed on as read. CountUsers tests for -1 alone.
  switch (application) {
    case 0: return r.GatewayActive() == kGroupValue8 ? -1 : r.GatewayActive();
    case 1: return r.TranslatorActive();
    case 2: return r.EncryptionActive();
    case 3: return r.PagehandActive();
    // An unknown application reads as off: CountUsers then returns 0 but still counts the live
    // users.
    default: return 0;
  }
}

// Reads record n of a file; false when it cannot be read.
bool ReadRecordAt(UserRecordFile& file, std::int32_t n, UserRecord& out) {
  // Seek throws where Read returns a code; both end as false here. A bad group number in one user
  // record thus cannot break off a whole scan.
  try {
    file.Seek(n);
  } catch (const IoError&) {
    return false;
  }
  return file.Read(out) == 0;
}

}  // namespace

void CreateMissingDatabases(GatewayState& state) {
  const std::string group = DirectoryFileName(state, DirectoryFileKind::kGroup);
  if (!Exists(state, group)) {
    // CreateWhole makes its temporary file in GATES, so the folder must stand before the first
    // file is created.
    ForceDirectory(state.GatesPath("FILES"), true);
    UserRecord r;
    InitDefaultGroupRecord(r);
    CreateWhole(group, r.Data(), r.Size());
  }
  const std::string user = DirectoryFileName(state, DirectoryFileKind::kUser);
  if (!Exists(state, user)) {
    ForceDirectory(state.GatesPath("FILES"), false);
    // Address files that outlived their user file name owners who are gone:
    // their records would send mail to whoever gets those numbers next. They
    // make way for new ones, kept as numbered backups, never deleted.
    const std::pair<DirectoryFileKind, const char*> addressFiles[] = {
        {DirectoryFileKind::kInternetAddress, "PRIV_INT."}, {DirectoryFileKind::kGatewayAddress, "PRIV_QOR."}};
    // Each entry starts as live name and backup prefix; the rename loop below completes the prefix
    // to the full backup path.
    std::vector<std::pair<std::string, std::string>> stale;
    for (const auto& [kind, prefix] : addressFiles) {
      const std::string name = DirectoryFileName(state, kind);
      if (Exists(state, name)) stale.emplace_back(name, prefix);
    }
    if (!stale.empty()) {
      // The number must be free under all three prefixes, even if one file is moved: with
      // PRIV_DB.001 present, a lone PRIV.QOR becomes PRIV_QOR.002.
      const std::string number = FreeBackupNumber(state, {"PRIV_DB.", "PRIV_INT.", "PRIV_QOR."});
      // The old address files move away before PRIV.DB is created. If a rename fails, PRIV.DB is
      // still missing and the next call tries again; in the other order that call would find
      // PRIV.DB and leave the old addresses in use.
      for (auto& [live, backup] : stale) {
        backup = state.GatesPath(backup + number);
        int rc = fs::RenameNoReplace(live, backup);
        if (rc != 0)
          throw IoError(rc, "Rename of " + live + " to " + backup + ": " + fs::DosCodeText(rc));
        WriteLogLine(state, fs::BaseName(live) + " had no PRIV.DB: kept as " + fs::BaseName(backup));
      }
    }
    UserRecord r;
    InitUserRecord(r, false);
    // PRIV.DB holds the web passwords.
    CreateWhole(user, r.Data(), r.Size(), true);
    for (DirectoryFileKind kind :
         {DirectoryFileKind::kInternetAddress, DirectoryFileKind::kGatewayAddress}) {
      const std::string name = DirectoryFileName(state, kind);
      if (Exists(state, name)) continue;
      // The zero record fills slot 0, which the address scan in FindAdministratorUser skips by
      // starting at 1. Real addresses are appended from slot 1 on.
      AddressRecord zero;
      CreateWhole(name, zero.Data(), zero.Size());
    }
  }
}

std::int32_t CountUsers(GatewayState& state, std::int32_t application, std::int32_t& users) {
  // Set before the checks, so that an early return leaves a defined count behind.
  users = 0;
  if (CheckFile(state, DirectoryFileName(state, DirectoryFileKind::kGroup), true, false) != 0 ||
      CheckFile(state, DirectoryFileName(state, DirectoryFileKind::kUser), true, false) != 0)
    return 0;
  UserDirectory& d = state.Users;
  // Own file variables keep the scan from moving the positions of the administrator's UserFile and
  // GroupFile, while both share the same table and so the same memory copy.
  UserRecordFile userFile(d.State(), d.Table(DirectoryFileKind::kUser));
  UserRecordFile groupFile(d.State(), d.Table(DirectoryFileKind::kGroup));
  userFile.Assign();
  groupFile.Assign();
  userFile.Reset();
  groupFile.Reset();
  std::int32_t active = 0;
  // Record 0 is the system record and no user.
  userFile.Seek(1);
  UserRecord r;
  while (userFile.Read(r) == 0) {
    // A deleted user keeps its slot with Id 0, so the scan goes on past it instead of stopping.
    if (r.Id() <= 0) continue;
    ++users;
    int v = ApplicationValue(r, application);
    // A user with the marker and GroupNo 1 counts when group 1 holds the value 1. An unreadable
    // group gives 0, and a group that itself holds a marker is not followed further, since only 1
    // counts below.
    if (v == -1) {
      UserRecord g;
      v = ReadRecordAt(groupFile, r.GroupNo(), g) ? ApplicationValue(g, application) : 0;
    }
    if (v == 1) ++active;
  }
  groupFile.Close();
  userFile.Close();
  return active;
}

std::int32_t FindAdministratorUser(GatewayState& state, const SettingRecords& records, std::string& status,
                                   UserRecord& user, UserRecord& group) {
  user.Zero();
  group.Zero();
  status.clear();
  // Worked on as a copy, because NormaliseName changes its argument and the settings must stay as
  // they are.
  std::string admin = records.AdminSettings.QORAdmin;
  NormaliseName(admin);
  for (DirectoryFileKind kind : {DirectoryFileKind::kGroup, DirectoryFileKind::kUser,
                                 DirectoryFileKind::kGatewayAddress})
    if (CheckFile(state, DirectoryFileName(state, kind), false, false) != 0) return 0;

  UserDirectory& d = state.Users;
  AddressRecordFile addresses(d.State(), d.Table(DirectoryFileKind::kGatewayAddress));
  UserRecordFile users(d.State(), d.Table(DirectoryFileKind::kUser));
  UserRecordFile groups(d.State(), d.Table(DirectoryFileKind::kGroup));
  addresses.Assign();
  users.Assign();
  groups.Assign();
  addresses.Reset();
  users.Reset();
  groups.Reset();

  std::int32_t result = 0;
  // An empty administrator address names nobody, not an empty address slot.
  if (!admin.empty()) {
    addresses.Seek(1);
    AddressRecord a;
    while (addresses.Read(a) == 0) {
      // A freed address slot has no owner but may still hold its old text, so it must not match.
      if (a.Owner() <= 0) continue;
      std::string text = a.Address();
      // The stored text goes through OemToAnsiText before it is normalised, the setting does not;
      // without this step letters outside ASCII would not compare equal.
      OemToAnsiText(text);
      NormaliseName(text);
      if (text != admin) continue;
      UserRecord u;
      // An address may outlive its owner. The scan goes on, because a later slot can hold the same
      // address for a live user.
      if (!ReadRecordAt(users, a.Owner(), u) || u.Id() == 0) continue;
      UserRecord g;
      // With a zeroed group a user who takes the group's value comes out inactive, but is still
      // found.
      if (!ReadRecordAt(groups, u.GroupNo(), g)) g.Zero();
      // The user's own value goes first: 1 is active whatever the group says, and 0 stays inactive
      // even in an active group.
      bool active = u.GatewayActive() == 1 ||
                    (u.GatewayActive() == kGroupValue8 && g.GatewayActive() == 1);
      user = u;
      group = g;
      result = active ? 1 : 2;
      break;
    }
  }
  groups.Close();
  users.Close();
  addresses.Close();
  if (result == 0) {
    user.Zero();
    group.Zero();
    status = "Could not be found";
  } else {
    status = result == 1 ? "Active user" : "Inactive user";
  }
  return result;
}

std::string BackupUserDatabase(GatewayState& state, bool empty) {
  // The number is chosen by the PRIV_DB backups alone.
  const std::string number = FreeBackupNumber(state, {"PRIV_DB."});

  // PRIV.DB must stay at index 0: the owner-only calls below address it by that position.
  const std::pair<std::string, std::string> moves[] = {
      {state.GatesPath("PRIV.DB"), state.GatesPath("PRIV_DB." + number)},
      {state.GatesPath("PRIV.QOR"), state.GatesPath("PRIV_QOR." + number)},
      {state.GatesPath("PRIV.INT"), state.GatesPath("PRIV_INT." + number)},
  };

  // Puts the first `renamed` files back under their own names.
  auto undoRenames = [&](std::size_t renamed, std::string& trouble) {
    // Counts down without going below zero in an unsigned index: for renamed = 2 it visits 1, then
    // 0, and for 0 it does nothing.
    for (std::size_t i = renamed; i-- > 0;) {
      const auto& [live, backup] = moves[i];
      // Renaming back is tried first; a copy is the second choice and leaves the backup in place
      // as well.
      if (fs::RenameNoReplace(backup, live) == 0) continue;
      bool copied = false;
      try {
        // An exception is swallowed here so that the remaining files still get their turn. What
        // could not be restored is added to the text of the error thrown afterwards.
        copied = CopyFileBlocks(backup, live);
      } catch (const IoError&) {
      }
      if (!copied) trouble += "; " + backup + " could not be put back as " + live;
    }
  };

  for (std::size_t i = 0; i < std::size(moves); ++i) {
    // The number was checked for PRIV_DB alone, so an old PRIV_QOR or PRIV_INT file with it makes
    // this fail instead of being replaced. At i = 1 just the rename of PRIV.DB is undone.
    int rc = fs::RenameNoReplace(moves[i].first, moves[i].second);
    if (rc != 0) {
      std::string trouble;
      undoRenames(i, trouble);
      throw IoError(rc, "Rename of " + moves[i].first + " to " + moves[i].second + ": " +
                            fs::DosCodeText(rc) + trouble);
    }
  }
  // The backup and the copy put back hold the web passwords as PRIV.DB does.
  fs::SetOwnerOnly(moves[0].second);
  if (empty) return number;

  for (std::size_t i = 0; i < std::size(moves); ++i) {
    int rc = 0;
    std::string why;
    try {
      // A plain false carries no code, so kDiskError stands in for it; an IoError brings its own
      // code and text.
      if (!CopyFileBlocks(moves[i].second, moves[i].first)) rc = fs::kDiskError;
    } catch (const IoError& e) {
      rc = e.Code();
      why = std::string(": ") + e.what();
    }
    if (rc != 0) {
      // Copies already back are dropped; the originals return under their names.
      for (std::size_t j = 0; j <= i; ++j) fs::Remove(moves[j].first);
      // All three renames were done by now, so all are undone, whatever i is. The live names had
      // to be cleared first, as RenameNoReplace refuses a name in use.
      std::string trouble;
      undoRenames(std::size(moves), trouble);
      throw IoError(rc, "Copy of " + moves[i].second + " to " + moves[i].first + why + trouble);
    }
  }
  fs::SetOwnerOnly(moves[0].first);
  return number;
}

bool ResetDirectorySync(GatewayState& state, const SettingRecords& records, bool interactive) {
  // The checks below must see the real files.
  struct CacheModeGuard {
    GatewayState& held;
    // Members are set in the order of declaration: held first, then saved from it, and only then
    // does the constructor body switch the mode off. The destructor puts the mode back on a return
    // and on an exception alike.
    bool saved = held.UserCacheOn;
    explicit CacheModeGuard(GatewayState& s) : held(s) { held.UserCacheOn = false; }
    ~CacheModeGuard() { held.UserCacheOn = saved; }
  } guard(state);
  using platform::ui::Buttons;
  using platform::ui::Icon;
  using platform::ui::kIdOk;

  if (interactive) {
    if (platform::ui::MessageBox("All QOR users will be deleted. Continue?", "Reset Dir-Sync",
                                 Icon::kQuestion, Buttons::kOkCancel) != kIdOk)
      return false;
    if (platform::ui::MessageBox("Are you really sure you want to delete the QOR users? Continue?",
                                 "THE LAST WARNING", Icon::kQuestion,
                                 Buttons::kOkCancel) != kIdOk)
      return false;
  }

  // An IoError leaves the function here, before the address file, the new databases or the
  // DIR_SYNC files are touched.
  const std::string number = BackupUserDatabase(state, true);
  const std::string files[] = {state.GatesPath("PRIV.DB"), state.GatesPath("PRIV.QOR"), state.GatesPath("PRIV.INT")};
  for (const std::string& f : files) {
    // Just kFileNotFound proves the file gone; a file that is there or cannot be checked ends the
    // reset.
    if (CheckFile(state, f, false, true) != fs::kFileNotFound) {
      if (interactive)
        platform::ui::MessageBox("The reset was not successful! #1", "QOR Administrator",
                                 Icon::kWarning, Buttons::kOk);
      return false;
    }
  }

  // Taken as written: the blanks around its "=" are no part of the path.
  const std::string msMailDir(platform::text::TrimBlanks(records.MsMailSettings.Dir));
  if (!msMailDir.empty()) {
    std::string address = fs::Join(msMailDir, "QOR.ADR");
    // Takes the number of the database backup, so that the files of one reset can be matched:
    // QORADR.001 belongs to PRIV_DB.001.
    if (Exists(state, address)) MoveFileByCopy(state, address, fs::Join(msMailDir, "QORADR." + number));
  }

  // Must follow the backup: PRIV.DB is gone, so the new one is made along with empty address
  // files. GROUP.DB was not moved and is kept if present.
  CreateMissingDatabases(state);
  for (const std::string& f : files) {
    if (!Exists(state, f)) {
      if (interactive)
        platform::ui::MessageBox("The reset was not successful! #2", "QOR Administrator",
                                 Icon::kWarning, Buttons::kOk);
      return false;
    }
  }

  const std::string* dirs[] = {&records.MhsSettings.Dir,      &records.CcMailSettings.Dir,
                               &records.NotesSettings.Dir,    &records.MsMailSettings.Dir,
                               &records.GroupWiseSettings.Dir, &records.ExchangeSettings.Dir};
  for (const std::string* d : dirs) {
    std::string dir = NormalisedKey(*d);
    if (dir.empty()) continue;   // no module there: never the root of a drive
    std::string newFile = fs::Join(dir, "DIR_SYNC.NEW");
    std::string txtFile = fs::Join(dir, "DIR_SYNC.TXT");
    if (Exists(state, newFile) || Exists(state, txtFile)) {
      DeleteMatchingFiles(state, newFile);
      DeleteMatchingFiles(state, txtFile);
    }
  }

  if (interactive)
    platform::ui::MessageBox("The directory synchronization has been reset.", "QOR Administrator",
                             Icon::kInformation, Buttons::kOk);
  return true;
}

}  // namespace qor::core
