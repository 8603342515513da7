#include "admin/console/statistics.h"

#include "admin/console/user_export.h"
#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/dos_time.h"
#include "core/io_error.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"

namespace qor::admin {

namespace fs = platform::fs;
using core::DirectoryFileKind;

void AddToStatRec(const core::UserRecord& r, StatRec& rec) {
  rec.count += r.MessagesSent();
  rec.totals[kStatInternet] += r.InternetUsage() / 1024;
  rec.totals[kStatLocal] += r.LocalUsage() / 1024;
  rec.totals[kStatMciMail] += r.MciMailUsage() / 1024;
  rec.totals[kStatMciFax] += r.MciFaxUsage() / 1024;
  rec.totals[kStatMciTelex] += r.MciTelexUsage() / 1024;
  rec.totals[kStatMciPostal] += r.MciPostalUsage() / 1024;
  rec.totals[kStatMciCourier] += r.MciCourierUsage() / 1024;
}

namespace {

// One record of a file of the record layer, opened and closed around the read.
bool ReadOne(core::UserRecordFile& f, std::int32_t n, core::UserRecord& r) {
  f.Reset();
  f.Seek(n);
  int rc = f.Read(r);
  f.Close();
  return rc == 0;
}

bool Check(core::GatewayState& g, DirectoryFileKind kind) {
  return g.UserCacheOn || core::CheckFile(g, core::DirectoryFileName(g, kind), true, false) == 0;
}

}  // namespace

bool FillStatistics(core::GatewayState& g, int kind, std::int32_t currentGroup,
                    const std::vector<std::int32_t>& selectedUsers, StatRec& rec) {
  rec = StatRec{};
  core::UserDirectory& d = g.Users;
  core::UserRecord r;
  if (kind == kGroupItem) {
    if (!Check(g, DirectoryFileKind::kGroup)) return false;
    if (ReadOne(d.GroupFile, currentGroup, r)) {
      rec.name = r.FirstName();
      rec.resetDate = r.StatisticsStart();
      AddToStatRec(r, rec);
    }
  } else if (kind == kUserItem) {
    if (selectedUsers.empty()) return false;
    if (!Check(g, DirectoryFileKind::kUser)) return false;
    d.UserFile.Reset();
    for (std::int32_t n : selectedUsers) {
      d.UserFile.Seek(n);
      if (d.UserFile.Read(r) != 0) continue;
      AddToStatRec(r, rec);
      if (selectedUsers.size() == 1) {
        rec.name = r.FirstName() + " " + r.LastName();
        rec.resetDate = r.StatisticsStart();
      }
    }
    d.UserFile.Close();
  } else {
    if (!Check(g, DirectoryFileKind::kUser)) return false;
    if (ReadOne(d.UserFile, 0, r)) {
      rec.resetDate = r.StatisticsStart();
      AddToStatRec(r, rec);
    }
  }
  rec.name = platform::codepage::OemToAnsi(rec.name);
  return true;
}

std::string StatisticsCaption(int kind, const std::string& name) {
  if (kind == kGroupItem) return "QOR Statistics for " + name;
  if (kind == kUserItem) return "QOR Statistics for " + (name.empty() ? std::string("Selected Users") : name);
  return "QOR Gateway Statistics";
}

std::string LastResetText(std::int32_t date, int hourMode) {
  if (date == 0) return "-";
  return core::FormatDosDateTime(static_cast<core::DosDateTime>(date), hourMode, false, true);
}

std::string KbText(std::int32_t kb) { return std::to_string(kb) + " kb"; }

namespace {

std::string Ansi(const std::string& oem) { return platform::codepage::OemToAnsi(oem); }

// Fields 7 to 14: the seven byte counters and the message count.
std::string CounterFields(const core::UserRecord& r) {
  std::string out;
  for (std::int32_t v : {r.InternetUsage(), r.MciMailUsage(), r.MciFaxUsage(), r.MciTelexUsage(), r.MciPostalUsage(),
                         r.MciCourierUsage(), r.LocalUsage(), r.MessagesSent()})
    out += "," + std::to_string(v);
  return out;
}

void ClearCounters(core::UserRecord& r, std::int32_t now) {
  r.SetInternetUsage(0);
  r.SetMciMailUsage(0);
  r.SetMciFaxUsage(0);
  r.SetMciTelexUsage(0);
  r.SetMciPostalUsage(0);
  r.SetMciCourierUsage(0);
  r.SetLocalUsage(0);
  r.SetMessagesSent(0);
  r.SetStatisticsStart(now);
}

// Record 0 of each file always (the default group, the gateway's own
// record); the others while they are live.
bool Taken(std::int32_t n, const core::UserRecord& r) { return n == 0 || r.Id() > 0; }

}  // namespace

std::string StatGroupLine(const core::UserRecord& group) {
  return std::to_string(group.Id()) + "," + CsvQuote("Group") + "," + CsvQuote(Ansi(group.FirstName())) +
         ",\"\",\"\",\"\"" + CounterFields(group);
}

std::string StatUserLine(const core::UserRecord& user, const std::string& gatewayAddress,
                         const std::string& internetAddress) {
  return std::to_string(user.Id()) + "," + CsvQuote(Ansi(user.FirstName())) + "," + CsvQuote(Ansi(user.LastName())) +
         "," + CsvQuote(Ansi(user.Organization())) + "," + CsvQuote(Ansi(gatewayAddress)) + "," +
         CsvQuote(Ansi(internetAddress)) + CounterFields(user);
}

bool ResetStatistics(core::GatewayState& g, std::string* error) {
  const std::string target = g.Path("STAT.TXT");
  const std::string staging = g.Path("STAT.$$$");
  auto failed = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  try {
    // One save: the directory's write lock for the whole reset, the records
    // read from the files (not a memory copy another program has changed
    // since), a damaged directory refused before anything is written.
    core::DirectorySave save(g);
    const std::int32_t now = core::DosNow();
    auto address = [&](DirectoryFileKind kind, std::int32_t n) {
      return n > 0 && n < save.Count(kind) ? save.Address(kind, n).Address() : std::string();
    };
    std::string lines;
    for (std::int32_t n = 0; n < save.Count(DirectoryFileKind::kGroup); ++n) {
      core::UserRecord r = save.Group(n);
      if (!Taken(n, r)) continue;
      lines += StatGroupLine(r) + "\r\n";
      ClearCounters(r, now);
      save.PutGroup(n, r);
    }
    for (std::int32_t n = 0; n < save.Count(DirectoryFileKind::kUser); ++n) {
      core::UserRecord r = save.User(n);
      if (!Taken(n, r)) continue;
      lines += StatUserLine(r, address(DirectoryFileKind::kGatewayAddress, r.PrimaryGatewayAddress()),
                            address(DirectoryFileKind::kInternetAddress, r.PrimaryInternetAddress())) +
               "\r\n";
      ClearCounters(r, now);
      // Record 0 counts for the whole gateway; only its counters change.
      if (n == 0) save.PutUserDefaults(r);
      else save.PutUser(n, r);
    }
    // The old values are on disk before any record is cleared.
    fs::File out;
    int rc = fs::Open(staging, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kCreateAlways, &out);
    if (rc != 0) return failed(staging + ": " + fs::DosCodeText(rc));
    rc = out.Write(lines);
    if (rc == 0) rc = out.SyncData();
    if (rc == 0) rc = out.Close();
    else out.Close();
    if (rc != 0) return failed(staging + ": " + fs::DosCodeText(rc));
    std::string failure;
    try {
      save.Commit();
    } catch (const core::IoError& e) {
      failure = e.what();
    }
    // The memory copy follows what reached the files, of a save that stopped too.
    core::FollowSave(g.Users, save);
    // Whatever was reset has its line in the file, so the file is put in
    // place even after a failed write; a failed rename keeps STAT.$$$, which
    // then holds the only copy of the old values.
    rc = fs::RenameReplace(staging, target);
    if (!failure.empty()) return failed(failure);
    if (rc != 0) return failed(target + ": " + fs::DosCodeText(rc));
  } catch (const core::IoError& e) {
    return failed(e.what());
  }
  return true;
}

std::string ResetDoneText(const core::GatewayState& g) {
  return "QOR Statistics has been reset.\r" + g.GatewayDir + "\\STAT.TXT has been created.";
}

}  // namespace qor::admin
