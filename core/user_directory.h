// The user directory: four record files in the GATES folder of the gateway
// directory (GROUP.DB and PRIV.DB of UserRecords, PRIV.INT and PRIV.QOR of
// AddressRecords), the administrator's file layer over them with its memory
// mode, the loaders of the memory copy, creation of missing files, counting,
// the lookup of the administrator's own user, numbered backups and the reset
// before a fresh directory synchronisation.
//
// Memory mode (UserCacheOn with a loaded copy): reads come from the copy;
// every write goes to the file first and reaches the copy only when the
// file took it, so the two never differ. The copy grows as needed. Other
// programs' changes are seen after a reload, except that an append looks at
// the file first: records another program appended since the load come into
// the copy and the new record goes behind them (a user or group record that
// lands elsewhere than its caller meant gets that number as its Id).
// UserCacheOn without a complete copy (never loaded, or the load failed)
// serves the files directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/user_record.h"
#include "platform/fs/fs.h"

namespace qor::core {

class GatewayState;
class SettingRecords;

enum class DirectoryFileKind { kGroup, kUser, kInternetAddress, kGatewayAddress };

// The base name of a directory file ("PRIV.DB").
std::string_view DirectoryBaseName(DirectoryFileKind kind);
// The name of a directory file in a gateway directory
// (GatewayDir\GATES\PRIV.DB).
std::string DirectoryFileName(const GatewayState& state, DirectoryFileKind kind);

// A "negative seek" (a record number below 0).
inline constexpr int kNegativeSeek = 131;
// A read past the last record.
inline constexpr int kReadPastEnd = 100;
// A memory-mode read at or past the record count.
inline constexpr int kMemoryReadPastEnd = 5;

// The memory copy of one file: the records loaded, grown by appends.
class DirectoryTable {
 public:
  DirectoryTable(DirectoryFileKind kind, std::size_t recordSize, bool writeReturnsCode)
      : kind_(kind), recordSize_(recordSize), writeReturnsCode_(writeReturnsCode) {}

  DirectoryFileKind Kind() const { return kind_; }
  std::size_t RecordSize() const { return recordSize_; }
  // GROUP.DB reports a failed write-through by its code; the others throw.
  bool WriteReturnsCode() const { return writeReturnsCode_; }
  bool Loaded() const { return loaded_; }
  std::int32_t Count() const { return count_; }
  const std::uint8_t* Slot(std::int32_t n) const { return bytes_.data() + std::size_t(n) * recordSize_; }

  void Replace(std::vector<std::uint8_t> bytes);
  void Release();
  // Puts a record that the file already holds into slot n (n may be the
  // count or beyond: the copy grows, missing records zero, as in the file).
  void Store(std::int32_t n, const std::uint8_t* record);

 private:
  DirectoryFileKind kind_;
  std::size_t recordSize_;
  bool writeReturnsCode_;
  bool loaded_ = false;
  std::int32_t count_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// A file variable of the file layer. Many may be open on one file; each has
// its own position. Reads and writes return the DOS code (0 = success);
// Size, Seek and Close throw IoError.
class RecordFileBase {
 public:
  RecordFileBase(const GatewayState& state, DirectoryTable& table) : state_(&state), table_(&table) {}
  virtual ~RecordFileBase() = default;
  RecordFileBase(const RecordFileBase&) = delete;
  RecordFileBase& operator=(const RecordFileBase&) = delete;

  // Binds to the file in the GATES folder (file mode), or to name.
  void Assign();
  void Assign(std::string name);
  // Opens for reading and writing with the current file mode; a failure
  // is returned by the next Read or Write. Memory mode: position 0.
  void Reset();
  std::int32_t Size();
  void Seek(std::int32_t n);
  int ReadBytes(std::uint8_t* buffer);
  int WriteBytes(const std::uint8_t* buffer);
  void Close();

  const std::string& Name() const { return name_; }
  bool InMemory() const;

 private:
  int WriteThrough(const std::uint8_t* buffer);
  // Takes the records the file holds past the memory copy into it.
  int TakeNewRecords(platform::fs::File& file);

  const GatewayState* state_;
  DirectoryTable* table_;
  std::string name_;
  platform::fs::File file_;
  int openError_ = platform::fs::kInvalidHandle;
  std::int32_t cursor_ = 0;
};

template <typename Record>
class RecordFile : public RecordFileBase {
 public:
  using RecordFileBase::RecordFileBase;
  int Read(Record& record) { return ReadBytes(record.Data()); }
  int Write(const Record& record) { return WriteBytes(record.Data()); }
};

using UserRecordFile = RecordFile<UserRecord>;
using AddressRecordFile = RecordFile<AddressRecord>;

// Progress of a load: the gauge's maximum, one step per record, the end.
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual void Start(std::int64_t /*maximum*/) {}
  virtual void Step() {}
  virtual void Finish() {}
};

class UserDirectory {
 private:
  // Declared first: the file variables below refer to them.
  const GatewayState& state_;
  DirectoryTable group_;
  DirectoryTable user_;
  DirectoryTable internet_;
  DirectoryTable gateway_;

 public:
  explicit UserDirectory(const GatewayState& state);

  DirectoryTable& Table(DirectoryFileKind kind);
  const GatewayState& State() const { return state_; }

  // The administrator's file variables, bound at start.
  UserRecordFile GroupFile;
  UserRecordFile UserFile;
  AddressRecordFile InternetAddressFile;
  AddressRecordFile GatewayAddressFile;

  // Reads the four files (read-only, others may read and write) into a new
  // memory copy: GROUP.DB, PRIV.DB, PRIV.INT, PRIV.QOR, one progress step per
  // record, one pending interface message run between files. The new copy
  // replaces the old one only when all four were read; on failure the old
  // copy stays and IoError is thrown.
  void LoadCache(LoadProgress* progress = nullptr);
  void ReleaseCache();
  bool CacheLoaded() const;
};

// The record buffers UserRec, GroupRec, GatewayAddressRec and
// InternetAddressRec are members of the program's GatewayState.

// Loads the memory copy at start.
void LoadUserCacheAtStart(GatewayState& state, LoadProgress* progress = nullptr);
// The start-up's choice: when [Administrator] ReadUsers of the main settings
// file, as written, is not exactly "OFF", sets UserCacheOn and loads the
// copy (true: loaded); otherwise clears UserCacheOn. The full read of the
// settings file later has the last word on UserCacheOn (see
// LoadSettingRecords).
bool StartUserDirectoryMode(GatewayState& state, LoadProgress* progress = nullptr);
// "Refresh User Information": only while UserCacheOn is set; binds the four
// file variables anew and loads a new copy. Returns false when the mode is
// off (nothing done).
bool RefreshUserCache(GatewayState& state, LoadProgress* progress = nullptr);

// Creates what is missing: GROUP.DB with the default group, PRIV.DB with the
// system record, PRIV.INT and PRIV.QOR with one all-zero record each. An
// existing file is never replaced. Each file appears whole or not at all.
// Throws IoError.
void CreateMissingDatabases(GatewayState& state);

// users: live records of PRIV.DB from record 1 on; result: how many of them
// are active for the application (0 gateway, 1 translator, 2 encryption, 3
// web-page add-on), the group's value taken for a group marker.
std::int32_t CountUsers(GatewayState& state, std::int32_t application, std::int32_t& users);

// Looks the administrator address (QORAdmin) up among the gateway addresses:
// 1 "Active user", 2 "Inactive user", 0 "Could not be found" (both records
// zero). 0 with an empty status when a file cannot be opened.
std::int32_t FindAdministratorUser(GatewayState& state, const SettingRecords& records, std::string& status,
                                   UserRecord& user, UserRecord& group);

// Numbered backup of PRIV.DB, PRIV.QOR and PRIV.INT as PRIV_DB.nnn,
// PRIV_QOR.nnn, PRIV_INT.nnn (nnn the first free number by PRIV_DB.nnn).
// With empty the three files are gone afterwards; without, copies stand in
// their place. When a step fails, the steps done are undone and IoError is
// thrown: the three files are then as they were.
std::string BackupUserDatabase(GatewayState& state, bool empty);

// Empties the user directory for a fresh directory synchronisation. True
// when the reset went through.
bool ResetDirectorySync(GatewayState& state, const SettingRecords& records, bool interactive);

}  // namespace qor::core
