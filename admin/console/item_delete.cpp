#include "admin/console/item_delete.h"

#include "core/check_file.h"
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

constexpr std::string_view kIntranetRow = "Intranet/VPN:";

std::string FileOf(const core::GatewayState& g, DirectoryFileKind kind) { return core::DirectoryFileName(g, kind); }

// A name from the settings file that becomes part of a path: one plain
// component, or it is not used at all.
bool PlainComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

// Empties record n of an address file (owner 0, no address).
void EmptyAddress(core::AddressRecordFile& f, std::int32_t n, const std::string& file) {
  f.Seek(n);
  core::ThrowIfIoError(f.Write(core::AddressRecord()), "Write to " + file);
}

// Rewrites in place every record from 1 whose owner is in users.
void EmptyOwnedAddresses(core::AddressRecordFile& f, const std::string& file, const std::vector<std::int32_t>& users) {
  f.Reset();
  const std::int32_t count = f.Size();
  core::AddressRecord a;
  for (std::int32_t i = 1; i < count; ++i) {
    f.Seek(i);
    if (f.Read(a) != 0) break;
    if (a.Owner() <= 0) continue;
    for (std::int32_t u : users)
      if (a.Owner() == u) {
        EmptyAddress(f, i, file);
        break;
      }
  }
  f.Close();
}

void ShowIoError(const core::IoError& e);

}  // namespace

void DeleteUucpSetup(AdminState& state) {
  state.Records().UucpSettings = {};
  core::IniDeleteSection(state.gateway, "UUCP", core::kDefaultIniFile);
  core::IniWriteValue(state.gateway, "UUCP", "Active", "OFF", core::kDefaultIniFile);
}

void DeleteSmtpSetup(AdminState& state) {
  state.Records().ChannelSettings[0] = {};
  core::IniDeleteSection(state.gateway, "SMTP", core::kDefaultIniFile);
  core::IniWriteValue(state.gateway, "SMTP", "Active", "OFF", core::kDefaultIniFile);
}

std::optional<std::string> NetworkChannelOfRow(const AdminState& state, const std::string& rowText) {
  if (!rowText.starts_with(kIntranetRow)) return std::nullopt;
  std::string name = rowText.substr(rowText.find(':') + 1);
  const core::SettingRecords& r = state.Records();
  for (int i = 1; i <= r.ChannelRecordCount && i < static_cast<int>(r.ChannelSettings.size()); ++i)
    if (r.ChannelSettings[static_cast<std::size_t>(i)].ChannelName == name) return name;
  return std::nullopt;
}

bool DeleteNetworkChannel(AdminState& state, const std::string& name) {
  core::SettingRecords& r = state.Records();
  for (int i = 1; i <= r.ChannelRecordCount && i < static_cast<int>(r.ChannelSettings.size()); ++i) {
    core::ChannelSettingsRec& c = r.ChannelSettings[static_cast<std::size_t>(i)];
    if (c.ChannelName != name) continue;
    core::IniDeleteSection(state.gateway, "NETWORK:" + name, core::kDefaultIniFile);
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
    core::UserRecordFile& u = g.Users.UserFile;
    u.Reset();
    const std::int32_t count = u.Size();
    core::UserRecord r;
    for (std::int32_t i = 1; i < count; ++i) {
      u.Seek(i);
      core::ThrowIfIoError(u.Read(r), "Read of " + users);
      if (r.GroupNo() != group) continue;
      r.SetGroupNo(0);
      u.Seek(i);
      core::ThrowIfIoError(u.Write(r), "Write to " + users);
    }
    u.Close();
    core::UserRecordFile& f = g.Users.GroupFile;
    f.Reset();
    f.Seek(group);
    core::ThrowIfIoError(f.Write(core::UserRecord()), "Write to " + groups);
    f.Close();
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
  std::vector<std::int32_t> gone;
  const std::string file = FileOf(g, DirectoryFileKind::kUser);
  core::UserRecordFile& u = g.Users.UserFile;
  u.Reset();
  try {
    for (std::int32_t n : users) {
      if (n < 1) continue;   // record 0 is the system's own
      u.Seek(n);
      core::ThrowIfIoError(u.Write(core::UserRecord()), "Write to " + file);
      gone.push_back(n);
      if (step) step();
    }
  } catch (...) {
    u.Close();
    // The addresses of the users already deleted go too.
    EmptyOwnedAddresses(g.Users.InternetAddressFile, FileOf(g, DirectoryFileKind::kInternetAddress), gone);
    EmptyOwnedAddresses(g.Users.GatewayAddressFile, FileOf(g, DirectoryFileKind::kGatewayAddress), gone);
    throw;
  }
  u.Close();
  EmptyOwnedAddresses(g.Users.InternetAddressFile, FileOf(g, DirectoryFileKind::kInternetAddress), gone);
  EmptyOwnedAddresses(g.Users.GatewayAddressFile, FileOf(g, DirectoryFileKind::kGatewayAddress), gone);
}

bool RemoveServiceUser(core::GatewayState& g, const std::string& address) {
  if (!UserFilesExist(g)) return false;
  const std::string wanted = core::NormalisedKey(address);
  const std::string qorFile = FileOf(g, DirectoryFileKind::kGatewayAddress);
  try {
    core::AddressRecordFile& q = g.Users.GatewayAddressFile;
    q.Reset();
    const std::int32_t count = q.Size();
    core::AddressRecord a;
    std::int32_t found = -1, owner = 0;
    for (std::int32_t i = 1; i < count && found < 0; ++i) {
      q.Seek(i);
      if (q.Read(a) != 0) break;
      if (a.Owner() > 0 && core::NormalisedKey(a.Address()) == wanted) {
        found = i;
        owner = a.Owner();
      }
    }
    if (found < 0) {
      q.Close();
      return true;
    }
    core::UserRecordFile& u = g.Users.UserFile;
    u.Reset();
    core::UserRecord user;
    u.Seek(owner);
    const bool userRead = u.Read(user) == 0;
    EmptyAddress(q, found, qorFile);
    q.Close();
    if (userRead) {
      const std::int32_t primary = user.PrimaryInternetAddress();
      core::AddressRecordFile& in = g.Users.InternetAddressFile;
      in.Reset();
      // Only the service user's own address: a stale pointer must not
      // empty another user's.
      core::AddressRecord p;
      if (primary > 0 && primary < in.Size()) {
        in.Seek(primary);
        if (in.Read(p) == 0 && p.Owner() == owner) EmptyAddress(in, primary, FileOf(g, DirectoryFileKind::kInternetAddress));
      }
      in.Close();
      u.Seek(owner);
      core::ThrowIfIoError(u.Write(core::UserRecord()), "Write to " + FileOf(g, DirectoryFileKind::kUser));
    }
    u.Close();
  } catch (const core::IoError& e) {
    ShowIoError(e);
  }
  return true;
}

bool DeleteMailbackService(AdminState& state, int slot) {
  core::MailbackSettingsRec& m = state.Records().MailbackSettings;
  if (slot < 1 || slot > static_cast<int>(m.DisplayList.size())) return false;
  std::string& entry = m.DisplayList[static_cast<std::size_t>(slot - 1)];
  const std::string service = entry.substr(0, entry.find(':'));
  // An empty or odd service name would name the whole queue or another
  // directory: its files are left alone then.
  if (PlainComponent(service)) {
    const std::string dir = fs::Join(fs::Join(m.Dir, "OUT"), service);
    core::DeleteMatchingFiles(state.gateway, fs::Join(fs::Join(dir, "LOG"), "*.*"));
    core::DeleteMatchingFiles(state.gateway, fs::Join(dir, "*.*"));
  }
  if (!RemoveServiceUser(state.gateway, "UNIQUE." + service + "@" + m.GateName)) return false;
  core::IniDeleteLine(state.gateway, "ZUMA", "Display=" + entry, core::kDefaultIniFile);
  entry.clear();
  return true;
}

bool DeleteListServerList(AdminState& state, int entry) {
  core::ListServSettingsRec& l = state.Records().ListServSettings;
  if (entry < 1 || entry > static_cast<int>(l.DisplayList.size())) return false;
  const std::string display = l.DisplayList[static_cast<std::size_t>(entry - 1)];
  const std::string file = core::NormalisedKey(display.substr(0, display.find(':')));
  if (PlainComponent(file)) core::DeleteMatchingFiles(state.gateway, fs::Join(l.Dir, file));
  if (!RemoveServiceUser(state.gateway, file.substr(0, file.find('.')) + "@" + l.GateName)) return false;
  core::IniDeleteLine(state.gateway, "LISTSERV", "Display=" + display, core::kDefaultIniFile);
  ReloadListDisplays(state);
  return true;
}

void ReloadListDisplays(AdminState& state) {
  auto& list = state.Records().ListServSettings.DisplayList;
  list.fill({});
  std::string text;
  if (core::CheckFile(state.gateway, state.gateway.IniPath(), true, false) != 0) return;
  if (fs::ReadFile(state.gateway.IniPath(), &text) != 0) return;
  bool inside = false;
  std::size_t next = 0;
  for (const std::string& line : core::SplitSettingsLines(text)) {
    if (!line.empty() && line[0] == '[') {
      inside = core::NormalisedKey(line) == "[LISTSERV]";
      continue;
    }
    if (!inside || next >= list.size()) continue;
    if (core::NormalisedKey(line).starts_with("DISPLAY=")) list[next++] = line.substr(line.find('=') + 1);
  }
}

int DeleteJobFile(AdminState& state, const std::string& jobFile) {
  if (!PlainComponent(jobFile)) return fs::kFileNotFound;
  return core::DeleteMatchingFiles(state.gateway, fs::Join(state.Records().PagehandSettings.Dir, jobFile));
}

namespace {

void ShowIoError(const core::IoError& e) {
  platform::ui::MessageBox(e.what(), "I/O error #" + std::to_string(e.Code()), platform::ui::Icon::kStop);
}

}  // namespace

}  // namespace qor::admin
