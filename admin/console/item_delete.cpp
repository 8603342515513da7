/*
 * Carries out deletions in the settings file, in the setting records held in memory and in the
 * user directory. Directory changes are collected in a core::DirectorySave, written together by
 * Commit and then passed to the open directory by FollowSave. Deleting a mailback service or a
 * list spans both sides: the files go first, then the service user through RemoveServiceUser, and
 * the Display line last. If the user step is refused, the line and the entry in memory therefore
 * stay. Records are emptied in place and never removed, so the numbers other records refer to
 * remain valid.
 */
#include "admin/console/item_delete.h"

#include "admin/forms/io_error.h"
#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/file_utils.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace fs = platform::fs;
using core::DirectoryFileKind;

namespace {

// The prefix ends in its own colon, so the first ":" of a matching row is always this one and the
// channel name starts right behind it.
constexpr std::string_view kIntranetRow = "Intranet/VPN:";

std::string FileOf(const core::GatewayState& g, DirectoryFileKind kind) { return core::DirectoryFileName(g, kind); }

// A name from the settings file that becomes part of a path: one plain
// component, or it is not used at all.
bool PlainComponent(const std::string& name) {
  // "WEB7.JOB" passes; "..\QOR3.INI" fails on the backslash, and a drive prefix such as "C:" fails
  // on the colon.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

void DeleteUucpSetup(AdminState& state) {
  state.Records().UucpSettings = {};
  // The section goes before Active=OFF is written; the other way round the new line would be
  // deleted with it.
  core::IniDeleteSection(state.gateway, "UUCP", core::kDefaultIniFile);
  core::IniWriteValue(state.gateway, "UUCP", "Active", "OFF", core::kDefaultIniFile);
}

void DeleteSmtpSetup(AdminState& state) {
  // Slot 0 of the channel records belongs to SMTP. The NETWORK channels start at 1, which is why
  // the loops below skip it.
  state.Records().ChannelSettings[0] = {};
  core::IniDeleteSection(state.gateway, "SMTP", core::kDefaultIniFile);
  core::IniWriteValue(state.gateway, "SMTP", "Active", "OFF", core::kDefaultIniFile);
}

std::optional<std::string> NetworkChannelOfRow(const AdminState& state, const std::string& rowText) {
  if (!rowText.starts_with(kIntranetRow)) return std::nullopt;
  std::string name = rowText.substr(rowText.find(':') + 1);
  const core::SettingRecords& r = state.Records();
  // ChannelRecordCount is itself a valid index, hence "<=". The second test keeps a count larger
  // than the array from reading past its end.
  for (int i = 1; i <= r.ChannelRecordCount && i < static_cast<int>(r.ChannelSettings.size()); ++i)
    if (r.ChannelSettings[static_cast<std::size_t>(i)].ChannelName == name) return name;
  return std::nullopt;
}

bool DeleteNetworkChannel(AdminState& state, const std::string& name) {
  core::SettingRecords& r = state.Records();
  for (int i = 1; i <= r.ChannelRecordCount && i < static_cast<int>(r.ChannelSettings.size()); ++i) {
    core::ChannelSettingsRec& c = r.ChannelSettings[static_cast<std::size_t>(i)];
    if (c.ChannelName != name) continue;
    // The section is deleted while the name is still needed; the record is cleared afterwards,
    // since name may refer to the very string in it.
    core::IniDeleteSection(state.gateway, "NETWORK:" + name, core::kDefaultIniFile);
    // The slot is emptied without moving the later ones up or lowering ChannelRecordCount, so the
    // other channels keep their index.
    c = {};
    return true;
  }
  return false;
}

bool DeleteGroup(core::GatewayState& g, std::int32_t group) {
  if (group <= 0) return false;   // the default group stays
  const std::string groups = FileOf(g, DirectoryFileKind::kGroup), users = FileOf(g, DirectoryFileKind::kUser);
  if (core::CheckFile(g, groups, true, false) != 0 || core::CheckFile(g, users, true, false) != 0) return false;
  try {
    // One save: the directory's write lock, refused on a damaged directory.
    core::DirectorySave save(g);
    // Counting starts at 1 because record 0 is not an ordinary user. Members are moved to group 0
    // in the same save that empties the group, so no committed state has users pointing at an
    // emptied group.
    const std::int32_t count = save.Count(DirectoryFileKind::kUser);
    for (std::int32_t i = 1; i < count; ++i) {
      core::UserRecord r = save.User(i);
      if (r.GroupNo() != group) continue;
      r.SetGroupNo(0);
      save.PutUser(i, r);
    }
    // A group number beyond the file has no record to empty, but users carrying it are still moved
    // to the default group.
    if (group < save.Count(DirectoryFileKind::kGroup)) save.PutGroup(group, core::UserRecord());
    save.Commit();
    // Reached only after Commit has succeeded; an IoError before that skips it and ends in the
    // catch below.
    core::FollowSave(g.Users, save);
  } catch (const core::IoError& e) {
    ShowIoError(e);
    return false;
  }
  return true;
}

bool UserFilesExist(core::GatewayState& g) {
  for (DirectoryFileKind k : {DirectoryFileKind::kUser, DirectoryFileKind::kGatewayAddress,
                              DirectoryFileKind::kInternetAddress})
    if (core::CheckFile(g, FileOf(g, k), true, true) != 0) return false;
  return true;
}

void DeleteUsers(core::GatewayState& g, const std::vector<std::int32_t>& users, const std::function<void()>& step) {
  // One save: the records go first, then their addresses (nothing points
  // at a freed address at any moment); nothing is written unless all is.
  core::DirectorySave save(g);
  std::vector<std::int32_t> gone;
  for (std::int32_t n : users) {
    // A number that is out of range is passed over silently: it gets no step and is not added to
    // gone, so addresses carrying it as owner stay as well.
    if (n < 1 || n >= save.Count(DirectoryFileKind::kUser)) continue;   // record 0 is the system's own
    save.PutUser(n, core::UserRecord());
    gone.push_back(n);
    // Runs before Commit, so it reports records prepared in the save and not yet records on disk.
    if (step) step();
  }
  for (DirectoryFileKind kind : {DirectoryFileKind::kInternetAddress, DirectoryFileKind::kGatewayAddress}) {
    // The whole address file is fetched once and scanned as bytes, one record size at a time. The
    // division drops an incomplete record at the end: with 3.5 records' worth of bytes, i takes 1
    // and 2.
    const std::vector<std::uint8_t> bytes = save.Bytes(kind);
    core::AddressRecord a;
    for (std::size_t i = 1; i < bytes.size() / core::AddressRecord::kSize; ++i) {
      std::copy_n(bytes.data() + i * core::AddressRecord::kSize, core::AddressRecord::kSize, a.Data());
      // An owner of 0 or less marks a record that belongs to no user, such as one already emptied.
      if (a.Owner() <= 0) continue;
      for (std::int32_t u : gone)
        if (a.Owner() == u) {
          save.PutAddress(kind, std::int32_t(i), core::AddressRecord());
          break;
        }
    }
  }
  // Nothing is caught here: unlike in DeleteGroup, an IoError reaches the caller, who has to show
  // it.
  save.Commit();
  core::FollowSave(g.Users, save);
}

bool RemoveServiceUser(core::GatewayState& g, const std::string& address) {
  if (!UserFilesExist(g)) return false;
  // Both sides are compared in normalised form, so "UNIQUE.MB2@MAILBACK" finds a record stored as
  // "UNIQUE.MB2 @ MAILBACK".
  const std::string wanted = core::NormalisedKey(address);
  try {
    core::DirectorySave save(g);
    const std::int32_t count = save.Count(DirectoryFileKind::kGatewayAddress);
    std::int32_t found = -1, owner = 0;
    for (std::int32_t i = 1; i < count && found < 0; ++i) {
      const core::AddressRecord a = save.Address(DirectoryFileKind::kGatewayAddress, i);
      if (a.Owner() > 0 && core::NormalisedKey(a.Address()) == wanted) {
        found = i;
        owner = a.Owner();
      }
    }
    // No such address means there is nothing to remove: the save is dropped without a Commit and
    // the caller may go on.
    if (found < 0) return true;
    save.PutAddress(DirectoryFileKind::kGatewayAddress, found, core::AddressRecord());
    // With an owner number beyond the user file, only the gateway address is emptied.
    if (owner < save.Count(DirectoryFileKind::kUser)) {
      const core::UserRecord user = save.User(owner);
      const std::int32_t primary = user.PrimaryInternetAddress();
      // Only the service user's own address: a stale pointer must not
      // empty another user's.
      if (primary > 0 && primary < save.Count(DirectoryFileKind::kInternetAddress) &&
          save.Address(DirectoryFileKind::kInternetAddress, primary).Owner() == owner)
        save.PutAddress(DirectoryFileKind::kInternetAddress, primary, core::AddressRecord());
      if (owner >= 1) save.PutUser(owner, core::UserRecord());
    }
    save.Commit();
    core::FollowSave(g.Users, save);
  } catch (const core::IoError& e) {
    ShowIoError(e);
  }
  return true;
}

bool DeleteMailbackService(AdminState& state, int slot) {
  core::MailbackSettingsRec& m = state.Records().MailbackSettings;
  if (slot < 1 || slot > static_cast<int>(m.DisplayList.size())) return false;
  std::string& entry = m.DisplayList[static_cast<std::size_t>(slot - 1)];
  // "MB2:News" gives "MB2"; an entry without a colon is taken whole.
  const std::string service = entry.substr(0, entry.find(':'));
  // An empty or odd service name would name the whole queue or another
  // directory: its files are left alone then.
  if (PlainComponent(service)) {
    const std::string dir = fs::Join(fs::Join(m.Dir, "OUT"), service);
    core::DeleteMatchingFiles(state.gateway, fs::Join(fs::Join(dir, "LOG"), "*.*"));
    core::DeleteMatchingFiles(state.gateway, fs::Join(dir, "*.*"));
  }
  if (!RemoveServiceUser(state.gateway, "UNIQUE." + service + "@" + m.GateName)) return false;
  // The line is matched with the complete entry, so this has to happen before entry is cleared.
  core::IniDeleteLine(state.gateway, "ZUMA", "Display=" + entry, core::kDefaultIniFile);
  // The slot stays as a gap and the services behind it keep their slot numbers, unlike the lists,
  // which close up.
  entry.clear();
  return true;
}

bool DeleteListServerList(AdminState& state, int entry) {
  core::ListServSettingsRec& l = state.Records().ListServSettings;
  if (entry < 1 || entry > static_cast<int>(l.DisplayList.size())) return false;
  // A copy, not a reference: the entry's full text is needed later to name its settings line, and
  // the reload at the end refills the array.
  const std::string display = l.DisplayList[static_cast<std::size_t>(entry - 1)];
  const std::string file = core::NormalisedKey(display.substr(0, display.find(':')));
  if (PlainComponent(file)) core::DeleteMatchingFiles(state.gateway, fs::Join(l.Dir, file));
  // The service user is named after the member file without its extension: "SALES.SUB" gives
  // "SALES@" and the gate name.
  if (!RemoveServiceUser(state.gateway, file.substr(0, file.find('.')) + "@" + l.GateName)) return false;
  core::IniDeleteLine(state.gateway, "LISTSERV", "Display=" + display, core::kDefaultIniFile);
  // Entries behind the deleted one move up by one, so an entry number obtained earlier is no
  // longer valid.
  ReloadListDisplays(state);
  return true;
}

void ReloadListDisplays(AdminState& state) {
  auto& list = state.Records().ListServSettings.DisplayList;
  // Emptied before the file is tested, so an unreadable settings file leaves an empty list and not
  // the old one.
  list.fill({});
  std::string text;
  if (core::CheckFile(state.gateway, state.gateway.IniPath(), true, false) != 0) return;
  if (fs::ReadFile(state.gateway.IniPath(), &text) != 0) return;
  std::size_t next = 0;
  const std::vector<std::string> lines = core::SplitSettingsLines(text);
  for (const core::SectionSpan& listServ : core::FindSections(lines, "LISTSERV")) {
    // The lines of several [LISTSERV] sections run on into one list. Once the array is full,
    // further Display lines are ignored. Only the key is matched in normalised form; the value is
    // kept as written.
    for (std::size_t i = listServ.begin; i < listServ.end && next < list.size(); ++i)
      if (core::NormalisedKey(lines[i]).starts_with("DISPLAY=")) list[next++] = lines[i].substr(lines[i].find('=') + 1);
  }
}

int DeleteJobFile(AdminState& state, const std::string& jobFile) {
  // A refused name is reported like a missing file, and no path is built from it.
  if (!PlainComponent(jobFile)) return fs::kFileNotFound;
  return core::DeleteMatchingFiles(state.gateway, fs::Join(state.Records().PagehandSettings.Dir, jobFile));
}

}  // namespace qor::admin
