// The one way to change the user directory. Every writer (the administrator,
// the web server, directory synchronisation, qorusers) goes through a
// DirectorySave:
//   - it holds the directory's write lock for the whole save: the four files
//     open for reading and writing while others may only read, so a second
//     writer waits for the first one's end and readers at most one save;
//   - it refuses a damaged directory (a file whose length is not a whole
//     number of records, or an empty one) and writes nothing to it;
//   - it writes in an order that a crash at any write cannot turn into one
//     user's mail going to another: a new user's record is claimed (appended
//     with Id 0, a slot nobody owns) before any address names him, his
//     addresses are written before his record links them, freed addresses are
//     freed only after the records that pointed at them no longer do;
//   - it syncs before it reports success;
//   - it never writes record 0 of PRIV.DB (the defaults of new users) except
//     through PutUserDefaults, which only the administrator's defaults form
//     calls.
// PRIV.DB holds web passwords: a save leaves it readable by its owner only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/io_error.h"
#include "core/user_directory.h"
#include "core/user_record.h"
#include "platform/fs/fs.h"

namespace qor::core {

class GatewayState;

// The four files of one user directory, by kind.
struct DirectoryPaths {
  std::array<std::string, 4> files;

  static DirectoryPaths Of(const GatewayState& state);
  // gatewayDir\GATES\PRIV.DB and so on.
  static DirectoryPaths InGatewayDir(std::string_view gatewayDir);
  const std::string& operator[](DirectoryFileKind kind) const { return files[static_cast<std::size_t>(kind)]; }
};

std::size_t RecordSizeOf(DirectoryFileKind kind);

// "PRIV.DB is damaged: 123,454 bytes is not a whole number of 1,281-byte
// records"; for an empty file "PRIV.DB is damaged: it is empty, where
// 1,281-byte records are expected". "" when bytes is a sound length.
std::string DamageMessage(DirectoryFileKind kind, std::int64_t bytes);

// The damaged files of a directory, one message each, in the order GROUP.DB,
// PRIV.DB, PRIV.INT, PRIV.QOR. A missing file is not damage.
std::vector<std::string> DirectoryDamage(const DirectoryPaths& paths);

// Whether the directory may be written: "" when it may, else why not (the
// damage messages, one a line). Reading a damaged directory goes on.
std::string DirectoryWriteRefusal(const DirectoryPaths& paths);

// Record n of PRIV.DB as it is on disk now (no memory copy), for a form that
// compares at OK what it opened with what is there. DOS code: 0, or
// kReadPastEnd when the file holds no whole record n.
int ReadUserRecordOnDisk(const DirectoryPaths& paths, std::int32_t n, UserRecord* out);

// Why a save did not happen; the directory is as a crash at that moment
// would have left it (the write order keeps that sound).
class DirectorySaveError : public IoError {
 public:
  DirectorySaveError(int code, const std::string& what, bool damaged) : IoError(code, what), damaged_(damaged) {}
  // The directory is damaged: what() is DirectoryWriteRefusal's text.
  bool Damaged() const { return damaged_; }

 private:
  bool damaged_;
};

// How long a save waits for another writer's save to end.
inline constexpr long long kSaveLockWaitMs = 15000;

class DirectorySave {
 public:
  // Takes the write lock and checks the files; throws DirectorySaveError.
  explicit DirectorySave(DirectoryPaths paths, long long lockWaitMs = kSaveLockWaitMs);
  // The same for a program's own directory: its file variables (which hold
  // their files open for reading and writing between uses, and every use
  // opens them again) are closed first, so that they do not keep the save out.
  explicit DirectorySave(GatewayState& state, long long lockWaitMs = kSaveLockWaitMs);
  // Without Commit nothing of the save is written.
  ~DirectorySave();
  DirectorySave(const DirectorySave&) = delete;
  DirectorySave& operator=(const DirectorySave&) = delete;

  // Records of a file, this save's appends included.
  std::int32_t Count(DirectoryFileKind kind) const;
  // Record n as this save will leave it; DirectorySaveError beyond the end.
  UserRecord User(std::int32_t n) const;
  UserRecord Group(std::int32_t n) const;
  AddressRecord Address(DirectoryFileKind kind, std::int32_t n) const;
  // A whole file as this save will leave it (for scans and indexes).
  std::vector<std::uint8_t> Bytes(DirectoryFileKind kind) const;

  // The number of a new user. His record must be given by PutUser; until
  // then (and after a crash before it) the slot reads as a deleted user.
  std::int32_t ClaimUser();
  // Record n >= 1 of PRIV.DB; its Id becomes n, or stays 0 for a deletion
  // (a claimed slot always gets its number).
  void PutUser(std::int32_t n, const UserRecord& record);
  // Record 0 of PRIV.DB: the defaults of new users. Only for the
  // administrator's defaults form.
  void PutUserDefaults(const UserRecord& record);
  // An address owned by an existing or claimed user (owner > 0); its number.
  std::int32_t AppendAddress(DirectoryFileKind kind, const AddressRecord& record);
  // Record 1 <= n < Count of an address file; an owner of 0 frees it.
  void PutAddress(DirectoryFileKind kind, std::int32_t n, const AddressRecord& record);
  // Group records: n >= 0, n == Count appends.
  void PutGroup(std::int32_t n, const UserRecord& record);

  // Writes everything in its safe order, syncs and releases the lock.
  // Throws DirectorySaveError; the save is over either way.
  void Commit();

  // What Commit wrote, record by record (for a memory copy to follow).
  struct Written {
    DirectoryFileKind kind;
    std::int32_t n;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Written>& WrittenRecords() const { return written_; }

 private:
  struct Table {
    platform::fs::File file;
    std::int32_t diskCount = 0;
    std::map<std::int32_t, std::vector<std::uint8_t>> pending;
    bool wrote = false;
  };
  Table& T(DirectoryFileKind kind) { return tables_[static_cast<std::size_t>(kind)]; }
  const Table& T(DirectoryFileKind kind) const { return tables_[static_cast<std::size_t>(kind)]; }
  std::vector<std::uint8_t> Record(DirectoryFileKind kind, std::int32_t n) const;
  void Put(DirectoryFileKind kind, std::int32_t n, const std::uint8_t* bytes);
  void WriteRecord(DirectoryFileKind kind, std::int32_t n, const std::vector<std::uint8_t>& bytes);
  void SyncFile(DirectoryFileKind kind);
  [[noreturn]] void Fail(int code, const std::string& what);

  DirectoryPaths paths_;
  std::array<Table, 4> tables_;
  std::set<std::int32_t> claimed_;
  std::vector<Written> written_;
  bool open_ = false;
};

// Puts what a save wrote into the administrator's memory copy (when loaded).
void FollowSave(UserDirectory& directory, const DirectorySave& save);

}  // namespace qor::core
