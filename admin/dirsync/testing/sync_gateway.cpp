#include "admin/dirsync/testing/sync_gateway.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/gateway_settings.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"

namespace qor::admin::dirsync::testing {

namespace fs = platform::fs;

// SettingsText writes these names into the GATENAME lines and AddressOf puts them into addresses,
// so a change here moves both together.
std::string GateOf(int kind) {
  switch (kind) {
    case kCcMail: return "HQ";
    case kNotes: return "NOTESPO";
    case kMsMail: return "MSPO";
    case kGroupWise: return "GWPO";
    case kExchange: return "EXPO";
    default: return "MHSPO";
  }
}

std::string DirOf(int kind) { return std::string(SectionNameOf(kind)); }

std::string NameOf(int kind) {
  switch (kind) {
    case kCcMail: return "ccMail";
    case kNotes: return "Notes";
    case kMsMail: return "MSMail";
    case kGroupWise: return "GroupWise";
    case kExchange: return "Exchange";
    default: return "MHS";
  }
}

// The control text lands inside [CONTROL], extra is repeated in each LAN section, and extraSection
// follows last and must bring its own header. Lines passed in need their own line ends; the empty
// line that closes a section is added here.
std::string SettingsText(std::string_view control, std::string_view extra, std::string_view extraSection) {
  std::string s = "[XQTStartup]\r\nQORADMIN=Admin@HQ\r\n\r\n[CONTROL]\r\n" + std::string(control) +
                  "\r\n[SMTP]\r\nGATENAME=INTERNET\r\nDOMAIN=acme.com\r\nDIR=SMTP\r\nACTIVE=ON\r\n\r\n";
  for (int kind : kAllKinds) {
    s += "[" + std::string(SectionNameOf(kind)) + "]\r\nDIR=" + DirOf(kind) + "\r\n";
    s += "GATENAME=" + GateOf(kind) + " {acme.com}\r\n";
    if (kind != kExchange) s += "PRIMARYINTERNETNAME=F.LASTNAME\r\n";
    if (kind == kGroupWise) s += "APIDIR=GWAPI\r\n";
    if (kind == kMhs) s += "DIRSYNCNEW=ON\r\n";
    s += std::string(extra);
    s += "\r\n";
  }
  s += std::string(extraSection);
  return s;
}

SyncGateway::SyncGateway() {
  clock_.Set(2026, 3, 2, 10, 0, 0);
  // A failure in the pump driver is recorded with ADD_FAILURE, which marks the test as failed but
  // lets it run on.
  driver_->SetFailureHook([](const std::string& m) { ADD_FAILURE() << m; });
  for (int kind : kAllKinds) fs::MakeDirectories(core_.File(DirOf(kind) + "/OUT"));
  fs::MakeDirectories(core_.File("SMTP/OUT"));
  fs::MakeDirectories(core_.File("GWAPI/API_IN"));
  fs::MakeDirectories(core_.File("GWAPI/API_OUT"));
  Settings(SettingsText());
  core::CreateMissingDatabases(State());
  sync_ = std::make_unique<DirectorySync>(State());
}

void SyncGateway::Settings(const std::string& text) { core_.Settings(text); }

// Appends the records straight to the files, without going through the user directory code. The
// number is the index of the new record in PRIV.DB. Users() skips record 0 and takes an Id of 0 as
// no user, so the file must already hold one record before the first call, which then gives number
// 1.
std::int32_t SyncGateway::AddUser(std::string_view first, std::string_view last, std::string_view gateway,
                                  std::string_view internet, std::int32_t group) {
  std::string db = Read("GATES/PRIV.DB");
  const std::int32_t number = static_cast<std::int32_t>(db.size() / core::UserRecord::kSize);
  // Appends one address record owned by the new user and returns its index in that file: if the
  // file held two records, it now holds three and the result is 2.
  auto append = [&](const char* file, std::string_view text) {
    std::string bytes = Read(std::string("GATES/") + file);
    core::AddressRecord r;
    r.SetOwner(number);
    r.SetAddress(text);
    bytes.append(reinterpret_cast<const char*>(r.Data()), r.kSize);
    Write(std::string("GATES/") + file, bytes);
    return static_cast<std::int32_t>(bytes.size() / r.kSize) - 1;
  };
  core::UserRecord u;
  core::InitUserRecord(u, false);
  u.SetId(number);
  u.SetFirstName(first);
  u.SetLastName(last);
  u.SetGroupNo(group);
  // The address has to be appended first, since the user record stores the index that append
  // returns.
  u.SetPrimaryGatewayAddress(append("PRIV.QOR", gateway));
  if (!internet.empty()) u.SetPrimaryInternetAddress(append("PRIV.INT", internet));
  db.append(reinterpret_cast<const char*>(u.Data()), u.kSize);
  Write("GATES/PRIV.DB", db);
  return number;
}

std::vector<std::string> SyncGateway::Users() const {
  const std::string db = Read("GATES/PRIV.DB");
  const std::string qor = Read("GATES/PRIV.QOR");
  const std::string inet = Read("GATES/PRIV.INT");
  // Collects the addresses of one owner, with the primary one moved to the front and the others in
  // file order.
  auto addresses = [](const std::string& bytes, std::int32_t owner, std::int32_t primary) {
    std::vector<std::string> out;
    core::AddressRecord r;
    // The offset and the record number n advance together from record 1, since primary is a record
    // number. An incomplete record at the end is left out.
    for (std::size_t off = r.kSize, n = 1; off + r.kSize <= bytes.size(); off += r.kSize, ++n) {
      std::copy_n(bytes.data() + off, r.kSize, r.Data());
      if (r.Owner() != owner) continue;
      std::string a = r.Address();
      if (std::int32_t(n) == primary) out.insert(out.begin(), a);
      else out.push_back(a);
    }
    return out;
  };
  std::vector<std::string> users;
  core::UserRecord u;
  for (std::size_t off = u.kSize; off + u.kSize <= db.size(); off += u.kSize) {
    std::copy_n(db.data() + off, u.kSize, u.Data());
    if (u.Id() == 0) continue;
    std::string line = u.FirstName() + " " + u.LastName();
    for (const std::string& a : addresses(qor, u.Id(), u.PrimaryGatewayAddress())) line += " <" + a + ">";
    for (const std::string& a : addresses(inet, u.Id(), u.PrimaryInternetAddress())) line += " " + a;
    users.push_back(line);
  }
  std::sort(users.begin(), users.end());
  return users;
}

// The bars between the files keep "ab" + "c" and "a" + "bc" from comparing as equal.
std::string SyncGateway::DirectoryBytes() const {
  return Read("GATES/GROUP.DB") + "|" + Read("GATES/PRIV.DB") + "|" + Read("GATES/PRIV.QOR") + "|" +
         Read("GATES/PRIV.INT");
}

tests::dirsync::ConnectorStandIn& SyncGateway::StandIn(int kind) {
  for (std::size_t i = 0; i < standIns_.size(); ++i)
    if (standInKinds_[i] == kind) return *standIns_[i];
  standIns_.push_back(std::make_unique<tests::dirsync::ConnectorStandIn>(core_.File(DirOf(kind)), kind,
                                                                          core_.File("GWAPI")));
  standInKinds_.push_back(kind);
  // The driver gets a plain pointer. It stays good when standIns_ grows, because the vector moves
  // only the unique_ptr and not the object behind it.
  driver_->Add(standIns_.back().get());
  return *standIns_.back();
}

void SyncGateway::Run(int kind, bool exportUsers, bool importUsers, int stopAt) {
  // stopAt counts from the pumps already made: after 10 pumps, a value of 3 asks for the stop at
  // pump 13. Zero and the default of -1 set no stop.
  if (stopAt > 0) driver_->StopAt(driver_->Pumps() + stopAt, [this] { sync_->RequestStop(); });
  sync_->ReadSyncSchedule();
  sync_->StartDirectorySync(kind, exportUsers, importUsers, Path(), "GATES\\MANDRSYN.LOG");
}

std::vector<std::vector<std::string>> SyncGateway::Messages() const {
  std::vector<std::vector<std::string>> out;
  for (const fs::DirEntry& e : fs::FindFiles(core_.File("GATES/FILES"), "*.MSG"))
    out.push_back(SplitListLines(core_.Read("GATES/FILES/" + e.name)));
  return out;
}

}  // namespace qor::admin::dirsync::testing
