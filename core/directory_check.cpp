/*
 * Loads the four user directory files whole and cross-checks the numbers by which their records
 * refer to each other. Size damage is collected first, and a file that cannot be read ends the
 * check. Two passes then run over the loaded bytes: from users to their groups and primary
 * addresses, and from addresses back to their owners. A record's position is its number
 * throughout. The files are only read, and faults are returned as text.
 */
#include "core/directory_check.h"

#include "platform/fs/fs.h"

namespace qor::core {

namespace fs = platform::fs;

namespace {

// record is a position counted from 0 and field a byte offset inside it. Callers compare the
// number with the record count before they come here.
std::int32_t Int32At(const std::string& bytes, std::size_t record, std::size_t size, std::size_t field) {
  return record_bytes::GetInt32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + record * size, field);
}

}  // namespace

std::vector<std::string> CheckUserDirectory(const DirectoryPaths& paths) {
  // Damage does not stop the check. The counts below round down, so a partial record at the end of
  // a file is not visited.
  std::vector<std::string> faults = DirectoryDamage(paths);
  std::string files[4];
  for (DirectoryFileKind k : {DirectoryFileKind::kGroup, DirectoryFileKind::kUser,
                              DirectoryFileKind::kInternetAddress, DirectoryFileKind::kGatewayAddress}) {
    // The kind doubles as the index into files. DirectoryDamage passes over a file whose size it
    // cannot get, so a missing file is reported here.
    int rc = fs::ReadFile(paths[k], &files[static_cast<std::size_t>(k)]);
    if (rc != fs::kOk) {
      faults.push_back(fs::NativePath(paths[k]) + ": " + fs::DosCodeText(rc));
      return faults;
    }
  }
  const std::string& users = files[static_cast<std::size_t>(DirectoryFileKind::kUser)];
  const std::size_t userCount = users.size() / UserRecord::kSize;
  const std::size_t groupCount = files[static_cast<std::size_t>(DirectoryFileKind::kGroup)].size() / UserRecord::kSize;
  const auto userId = [&](std::size_t n) { return Int32At(users, n, UserRecord::kSize, user_field::kId); };

  struct AddressFile {
    DirectoryFileKind kind;
    std::size_t primaryField;
    const char* what;
  };
  // Ties each address file to the user field that points into it; both passes below loop over this
  // table.
  const AddressFile addressFiles[] = {
      {DirectoryFileKind::kGatewayAddress, user_field::kPrimaryGatewayAddress, "gateway"},
      {DirectoryFileKind::kInternetAddress, user_field::kPrimaryInternetAddress, "Internet"},
  };

  // Starts at 1 because record 0 of PRIV.DB holds the defaults and is no user.
  for (std::size_t n = 1; n < userCount; ++n) {
    const std::int32_t id = userId(n);
    if (id == 0) continue;
    const std::string at = "PRIV.DB record " + std::to_string(n);
    if (id != std::int32_t(n)) faults.push_back(at + ": Id is " + std::to_string(id));
    const std::int32_t group = Int32At(users, n, UserRecord::kSize, user_field::kGroupNo);
    // With three groups, 0 to 2 are accepted and 3 is a fault.
    if (group < 0 || std::size_t(group) >= groupCount)
      faults.push_back(at + ": group " + std::to_string(group) + " does not exist");
    for (const AddressFile& a : addressFiles) {
      const std::int32_t primary = Int32At(users, n, UserRecord::kSize, a.primaryField);
      if (primary == 0) continue;
      const std::string& bytes = files[static_cast<std::size_t>(a.kind)];
      const std::string name(DirectoryBaseName(a.kind));
      const std::string lead = at + ": primary " + a.what + " address " + std::to_string(primary);
      // The range test has to come before the owner is read, since the number is used as an index
      // into the loaded bytes.
      if (primary < 0 || std::size_t(primary) >= bytes.size() / AddressRecord::kSize) {
        faults.push_back(lead + " is not a record of " + name);
        continue;
      }
      const std::int32_t owner = Int32At(bytes, std::size_t(primary), AddressRecord::kSize, address_field::kOwner);
      // If user 5 names address 7 and that record's owner is 9, the line ends in "belongs to user
      // 9".
      if (owner != std::int32_t(n))
        faults.push_back(lead + (owner == 0 ? " is a free slot" : " belongs to user " + std::to_string(owner)));
    }
  }

  for (const AddressFile& a : addressFiles) {
    const std::string& bytes = files[static_cast<std::size_t>(a.kind)];
    const std::string name(DirectoryBaseName(a.kind));
    const std::size_t count = bytes.size() / AddressRecord::kSize;
    for (std::size_t i = 1; i < count; ++i) {
      const std::int32_t owner = Int32At(bytes, i, AddressRecord::kSize, address_field::kOwner);
      if (owner == 0) continue;
      const std::string at = name + " record " + std::to_string(i) + ": owner " + std::to_string(owner);
      // The owner must be known to lie inside PRIV.DB before userId may read its record.
      if (owner < 0 || std::size_t(owner) >= userCount) {
        faults.push_back(at + " does not exist");
        continue;
      }
      const std::int32_t id = userId(std::size_t(owner));
      // Id 0 passes as a deleted user. An owner of 12 whose record carries Id 15 is a fault.
      if (id != 0 && id != owner) faults.push_back(at + " is a record whose Id is " + std::to_string(id));
    }
  }
  return faults;
}

}  // namespace qor::core
