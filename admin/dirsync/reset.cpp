/*
 * Resets the directory synchronisation of chosen mail systems, so that their users are no longer
 * held in the gateway's databases. The user database is backed up first; then each chosen system
 * loses its last synchronised list and hands over its post offices. Last, the address records of
 * those post offices are found in PRIV.QOR and zeroed together with their owners in PRIV.DB and
 * the owners' addresses in PRIV.INT.
 */
#include "admin/dirsync/reset.h"

#include <algorithm>

#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "core/user_record.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::admin::dirsync {

namespace fs = platform::fs;
using core::AddressRecord;
using core::UserRecord;

// Only touches the files in the system's own folder and appends its post offices to the caller's
// list; the databases are left to ResetChosenSystems.
void ResetSystemDirSync(core::GatewayState& gateway, std::string_view section, const std::string& backupNumber,
                        std::vector<std::string>& postOffices) {
  if (core::NormalisedKey(section) == "MSMAIL") {
    const std::string dir(platform::text::TrimBlanks(gateway.Records.MsMailSettings.Dir));
    if (!dir.empty()) {
      const std::string address = gateway.Path(fs::Join(dir, "QOR.ADR"));
      fs::Remove(gateway.Path(fs::Join(dir, "QORADR.SAF")));
      // A new empty address file only once the old one is safe in its copy.
      const bool saved = !fs::Exists(address) ||
                         core::CopyFileBlocks(address, gateway.Path(fs::Join(dir, "QORADR." + backupNumber)));
      if (saved) core::ThrowIfIoError(fs::WriteFileAtomic(address, ""), "Create " + address);
    }
  }
  const std::string dir(platform::text::TrimBlanks(core::IniReadValue(gateway, section, "Dir", core::kDefaultIniFile)));
  if (!dir.empty()) fs::Remove(gateway.Path(fs::Join(dir, "DIR_SYNC.TXT")));

  // The values come as one string separated by carriage returns; the last one may lack its
  // separator.
  const std::string values = core::IniReadAllValues(gateway, section, "GateName", core::kDefaultIniFile);
  std::size_t start = 0;
  while (start < values.size()) {
    std::size_t end = values.find('\r', start);
    if (end == std::string::npos) end = values.size();
    std::string gate = values.substr(start, end - start);
    gate = std::string(platform::text::TrimTrailingBlanks(gate.substr(0, gate.find('{'))));
    // Normalised because the offices of the address records are compared in that form.
    if (!gate.empty()) postOffices.push_back(core::NormalisedKey(gate));
    start = end + 1;
  }
}

std::string ResetChosenSystems(core::GatewayState& gateway, const std::array<bool, 5>& checked) {
  // Must come before any change. The number also names the copy of QOR.ADR, so both backups belong
  // together.
  const std::string number = core::BackupUserDatabase(gateway, false);
  std::vector<std::string> offices;
  for (std::size_t i = 0; i < kResetSystems.size(); ++i)
    if (checked[i]) ResetSystemDirSync(gateway, kResetSystems[i].section, number, offices);
  if (offices.empty()) return number;

  auto open = [&](const char* name, fs::File& file) {
    const std::string path = gateway.GatesPath(name);
    core::ThrowIfIoError(fs::Open(path, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenExisting,
                                  &file),
                         std::string("Open ") + path);
  };
  // Opened with all sharing denied and held until the function returns, so no other program
  // changes a record between reading and writing.
  fs::File users, gateways, internets;
  open("PRIV.DB", users);
  open("PRIV.QOR", gateways);
  open("PRIV.INT", internets);
  std::string qor, inet;
  core::ThrowIfIoError(gateways.ReadAll(&qor), "Read PRIV.QOR");
  core::ThrowIfIoError(internets.ReadAll(&inet), "Read PRIV.INT");
  // Records are overwritten with zeros and never taken out, because an owner number is also the
  // position of the user's record: owner 3 starts at three times the record size.
  const std::string zeroUser(UserRecord::kSize, '\0');
  const std::string zeroAddress(AddressRecord::kSize, '\0');
  auto writeAt = [](fs::File& file, std::int64_t offset, const std::string& bytes, const char* name) {
    core::ThrowIfIoError(file.Seek(offset), std::string("Seek ") + name);
    core::ThrowIfIoError(file.Write(bytes), std::string("Write ") + name);
  };
  AddressRecord rec;
  // A partial record at the end of the file is ignored.
  for (std::size_t off = 0; off + AddressRecord::kSize <= qor.size(); off += AddressRecord::kSize) {
    std::copy_n(qor.data() + off, AddressRecord::kSize, rec.Data());
    if (rec.Owner() < 1) continue;
    const std::string address = rec.Address();
    const std::size_t at = address.find('@');
    if (at == std::string::npos) continue;
    std::string office = address.substr(at + 1);
    // Converted before the comparison, since the gate names are compared as they come from the
    // settings.
    core::OemToAnsiText(office);
    if (std::find(offices.begin(), offices.end(), core::NormalisedKey(office)) == offices.end()) continue;
    const std::int32_t owner = rec.Owner();
    UserRecord user;
    std::size_t done = 0;
    core::ThrowIfIoError(users.Seek(std::int64_t(owner) * UserRecord::kSize), "Seek PRIV.DB");
    // The Internet addresses are cleared only if the owner's record can be read whole and has a
    // valid Id.
    if (users.Read(user.Data(), UserRecord::kSize, &done) == 0 && done == UserRecord::kSize && user.Id() >= 1) {
      AddressRecord i;
      for (std::size_t io = 0; io + AddressRecord::kSize <= inet.size(); io += AddressRecord::kSize) {
        std::copy_n(inet.data() + io, AddressRecord::kSize, i.Data());
        if (i.Owner() == owner) writeAt(internets, std::int64_t(io), zeroAddress, "PRIV.INT");
      }
    }
    if (owner != 0) writeAt(users, std::int64_t(owner) * UserRecord::kSize, zeroUser, "PRIV.DB");
    // Zeroed last: if an earlier write throws, this record still names its owner and another reset
    // finds it again.
    writeAt(gateways, std::int64_t(off), zeroAddress, "PRIV.QOR");
  }
  return number;
}

}  // namespace qor::admin::dirsync
