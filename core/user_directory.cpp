/*
 * Gives access by record number to four files of fixed-size records: groups, users and their two
 * kinds of address. Each RecordFileBase works on its file directly, or on a DirectoryTable in
 * memory when the cache is on and that table is loaded. Reads are then served from memory, while
 * writes go to the file first and to the table after it. Callers use Reset, then Seek, then read
 * or write; Reset keeps an open error for the later calls to report. LoadCache fills the four
 * tables together, and the functions at the end decide when that happens.
 */
#include "core/user_directory.h"

#include <algorithm>
#include <cstring>

#include "core/check_file.h"
#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/settings_text.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;

std::string_view DirectoryBaseName(DirectoryFileKind kind) {
  switch (kind) {
    case DirectoryFileKind::kGroup: return "GROUP.DB";
    case DirectoryFileKind::kUser: return "PRIV.DB";
    case DirectoryFileKind::kInternetAddress: return "PRIV.INT";
    case DirectoryFileKind::kGatewayAddress: return "PRIV.QOR";
  }
  return {};
}

std::string DirectoryFileName(const GatewayState& state, DirectoryFileKind kind) {
  return state.GatesPath(DirectoryBaseName(kind));
}

// ---- memory copy -------------------------------------------------------------

void DirectoryTable::Replace(std::vector<std::uint8_t> bytes) {
  // The division drops a partial record at the end, and the resize cuts its bytes off, so the
  // table holds whole records only.
  count_ = static_cast<std::int32_t>(bytes.size() / recordSize_);
  bytes.resize(std::size_t(count_) * recordSize_);
  bytes_ = std::move(bytes);
  loaded_ = true;
}

void DirectoryTable::Release() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  count_ = 0;
  loaded_ = false;
}

void DirectoryTable::Store(std::int32_t n, const std::uint8_t* record) {
  // With 3 records and n = 5 the table grows to 6, and records 3 and 4 are zero.
  if (n >= count_) {
    // A write past the end leaves zero records between, in the file as here.
    bytes_.resize(std::size_t(n + 1) * recordSize_, 0);
    count_ = n + 1;
  }
  std::memcpy(bytes_.data() + std::size_t(n) * recordSize_, record, recordSize_);
}

// ---- file layer --------------------------------------------------------------

bool RecordFileBase::InMemory() const { return state_->UserCacheOn && table_->Loaded(); }

void RecordFileBase::Assign() { Assign(DirectoryFileName(*state_, table_->Kind())); }

// Until the next Reset opens the new name, calls that need the file fail with the invalid handle
// code.
void RecordFileBase::Assign(std::string name) {
  file_.Close();
  openError_ = fs::kInvalidHandle;
  name_ = std::move(name);
}

// Does not throw when the open fails: Size and Seek throw the kept code later, and ReadBytes and
// WriteBytes return it. In memory only the cursor goes back to record 0, and no file is opened.
void RecordFileBase::Reset() {
  cursor_ = 0;
  if (InMemory()) return;
  if (name_.empty()) Assign();
  file_.Close();
  openError_ = OpenWithFileMode(name_, fs::Disposition::kOpenExisting, &file_);
}

std::int32_t RecordFileBase::Size() {
  if (InMemory()) return table_->Count();
  if (!file_.IsOpen()) ThrowIfIoError(openError_, "Size of " + name_);
  std::int64_t bytes = 0;
  ThrowIfIoError(file_.Size(&bytes), "Size of " + name_);
  // A partial record at the end is not counted.
  return static_cast<std::int32_t>(bytes / std::int64_t(table_->RecordSize()));
}

void RecordFileBase::Seek(std::int32_t n) {
  if (n < 0) throw IoError(kNegativeSeek, "Seek in " + name_ + ": negative record number");
  if (InMemory()) {
    // A number past the end is accepted here; a read there returns kMemoryReadPastEnd, and a write
    // extends the table.
    cursor_ = n;
    return;
  }
  if (!file_.IsOpen()) ThrowIfIoError(openError_, "Seek in " + name_);
  ThrowIfIoError(file_.Seek(std::int64_t(n) * std::int64_t(table_->RecordSize())),
                 "Seek in " + name_);
}

// Returns a code instead of throwing. The position moves on by one record after a full read, so
// calls in a row walk through the records.
int RecordFileBase::ReadBytes(std::uint8_t* buffer) {
  const std::size_t size = table_->RecordSize();
  if (InMemory()) {
    if (cursor_ < 0 || cursor_ >= table_->Count()) return kMemoryReadPastEnd;
    std::memcpy(buffer, table_->Slot(cursor_), size);
    ++cursor_;
    return 0;
  }
  if (!file_.IsOpen()) return openError_;
  std::int64_t pos = 0;
  file_.Tell(&pos);
  std::size_t done = 0;
  int rc = file_.Read(buffer, size, &done);
  if (rc == 0 && done < size) {
    // Part of a record is no record: leave the position where it was.
    file_.Seek(pos);
    rc = kReadPastEnd;
  }
  return rc;
}

namespace {

// A file cut inside a record (or emptied) is damaged: nothing is written to
// it, neither over the partial record nor behind it, until it is repaired.
int RefuseDamaged(fs::File& file, std::size_t recordSize) {
  std::int64_t bytes = 0;
  int rc = file.Size(&bytes);
  if (rc != 0) return rc;
  return bytes == 0 || bytes % std::int64_t(recordSize) != 0 ? fs::kDiskError : 0;
}

}  // namespace

int RecordFileBase::WriteBytes(const std::uint8_t* buffer) {
  if (InMemory()) return WriteThrough(buffer);
  if (!file_.IsOpen()) return openError_;
  if (int rc = RefuseDamaged(file_, table_->RecordSize())) return rc;
  // The user file is restricted to its owner before the record is written, not after.
  if (table_->Kind() == DirectoryFileKind::kUser) fs::SetOwnerOnly(name_);
  return file_.Write(buffer, table_->RecordSize());
}

// Brings the table up to the length of the file by reading from the first record it lacks. Each
// record is stored as soon as it is read, so after an error the table keeps those already taken
// and a later call continues behind them. WriteThrough calls RefuseDamaged first, so the size is a
// whole number of records by then.
int RecordFileBase::TakeNewRecords(fs::File& file) {
  std::int64_t bytes = 0;
  int rc = file.Size(&bytes);
  if (rc != 0) return rc;
  const std::size_t size = table_->RecordSize();
  const std::int32_t count = static_cast<std::int32_t>(bytes / std::int64_t(size));
  std::vector<std::uint8_t> record(size);
  for (std::int32_t n = table_->Count(); n < count; ++n) {
    std::size_t done = 0;
    rc = file.Seek(std::int64_t(n) * std::int64_t(size));
    if (rc == 0) rc = file.Read(record.data(), size, &done);
    if (rc == 0 && done < size) rc = kReadPastEnd;
    if (rc != 0) return rc;
    table_->Store(n, record.data());
  }
  return 0;
}

// Writes one record at the cursor through a file opened just for this call. Each stage runs only
// while rc is 0, and step names the latest stage for the exception text. The record is copied
// first because an append may change its number; the caller's buffer keeps the old one.
int RecordFileBase::WriteThrough(const std::uint8_t* buffer) {
  std::int32_t n = cursor_;
  const std::size_t size = table_->RecordSize();
  std::string name = name_.empty() ? DirectoryFileName(*state_, table_->Kind()) : name_;
  std::vector<std::uint8_t> record(buffer, buffer + size);
  std::string step;
  int rc = 0;
  {
    fs::File out;
    rc = OpenWithMode(name, kModeReadWrite, fs::Disposition::kOpenExisting, &out);
    step = "Open of " + name;
    if (rc == 0) {
      step = "Write to damaged " + name;
      rc = RefuseDamaged(out, size);
    }
    if (rc == 0 && table_->Kind() == DirectoryFileKind::kUser) fs::SetOwnerOnly(name);
    if (rc == 0 && n >= table_->Count()) {
      // An append: records another program added since the load come into
      // the copy, and the new one goes behind them, never over one of them.
      step = "Read of " + name;
      const std::int32_t cached = table_->Count();
      rc = TakeNewRecords(out);
      // Example: the copy holds records 0 to 4 and n is 5, but another program has already added a
      // record 5. The count becomes 6, so the new record goes to 6, and an Id of 5 in it becomes
      // 6. If n still lies at or past the new count, its slot is free and it stays.
      if (rc == 0 && table_->Count() > cached && n < table_->Count()) {
        // A user or group record carries its own number.
        const bool numbered = table_->Kind() == DirectoryFileKind::kUser || table_->Kind() == DirectoryFileKind::kGroup;
        // An Id that differs from n was not derived from the position, so it is left alone.
        if (numbered && record_bytes::GetInt32(record.data(), user_field::kId) == n)
          record_bytes::SetInt32(record.data(), user_field::kId, table_->Count());
        n = table_->Count();
      }
    }
    if (rc == 0) {
      step = "Seek in " + name;
      rc = out.Seek(std::int64_t(n) * std::int64_t(size));
    }
    if (rc == 0) {
      step = "Write to " + name;
      rc = out.Write(record.data(), size);
    }
    if (rc == 0) {
      step = "Close of " + name;
      // Closed explicitly so that an error on closing still counts as a failed write and the
      // record does not reach the table.
      rc = out.Close();
    }
  }
  // The memory copy follows the file, never the other way round.
  if (rc != 0) {
    // The table's setting chooses between a returned code and an exception. Either way the cursor
    // stays where it was.
    if (table_->WriteReturnsCode()) return rc;
    ThrowIfIoError(rc, step);
  }
  table_->Store(n, record.data());
  cursor_ = n + 1;
  return 0;
}

void RecordFileBase::Close() {
  cursor_ = 0;
  if (!file_.IsOpen()) return;
  int rc = file_.Close();
  // Set before the possible throw, so the object already counts as closed when the exception
  // leaves.
  openError_ = fs::kInvalidHandle;
  ThrowIfIoError(rc, "Close of " + name_);
}

// ---- the directory -------------------------------------------------------------

UserDirectory::UserDirectory(const GatewayState& state)
    : state_(state),
      group_(DirectoryFileKind::kGroup, UserRecord::kSize, true),
      user_(DirectoryFileKind::kUser, UserRecord::kSize, false),
      internet_(DirectoryFileKind::kInternetAddress, AddressRecord::kSize, false),
      gateway_(DirectoryFileKind::kGatewayAddress, AddressRecord::kSize, false),
      GroupFile(state, group_),
      UserFile(state, user_),
      InternetAddressFile(state, internet_),
      GatewayAddressFile(state, gateway_) {}

DirectoryTable& UserDirectory::Table(DirectoryFileKind kind) {
  switch (kind) {
    case DirectoryFileKind::kGroup: return group_;
    case DirectoryFileKind::kUser: return user_;
    case DirectoryFileKind::kInternetAddress: return internet_;
    case DirectoryFileKind::kGatewayAddress: return gateway_;
  }
  return user_;
}

// True only when all four tables are loaded, whereas InMemory looks at the single table behind its
// file.
bool UserDirectory::CacheLoaded() const {
  return group_.Loaded() && user_.Loaded() && internet_.Loaded() && gateway_.Loaded();
}

void UserDirectory::ReleaseCache() {
  group_.Release();
  user_.Release();
  internet_.Release();
  gateway_.Release();
}

// Opens all four files before reading any, and reads into local buffers. An exception on the way
// therefore leaves the tables as they were, and the local File objects go out of scope.
void UserDirectory::LoadCache(LoadProgress* progress) {
  // Opened in this order, read in the order below.
  static constexpr DirectoryFileKind kOpenOrder[] = {
      DirectoryFileKind::kGroup, DirectoryFileKind::kUser, DirectoryFileKind::kGatewayAddress,
      DirectoryFileKind::kInternetAddress};
  static constexpr DirectoryFileKind kReadOrder[] = {
      DirectoryFileKind::kGroup, DirectoryFileKind::kUser, DirectoryFileKind::kInternetAddress,
      DirectoryFileKind::kGatewayAddress};
  struct Source {
    fs::File file;
    std::int64_t count = 0;
    std::vector<std::uint8_t> bytes;
  };
  Source sources[4];
  // The kind is used as an index into sources, so the four enum values must stay within 0 to 3.
  auto index = [](DirectoryFileKind k) { return static_cast<std::size_t>(k); };

  std::int64_t total = 0;
  for (DirectoryFileKind kind : kOpenOrder) {
    Source& s = sources[index(kind)];
    std::string name = DirectoryFileName(state_, kind);
    ThrowIfIoError(OpenWithMode(name, kModeRead, fs::Disposition::kOpenExisting, &s.file),
                   "Open of " + name);
    std::int64_t bytes = 0;
    ThrowIfIoError(s.file.Size(&bytes), "Size of " + name);
    // The count is fixed here. Records added to the file later are not part of this load;
    // TakeNewRecords fetches them at the next append.
    s.count = bytes / std::int64_t(Table(kind).RecordSize());
    total += s.count;
  }
  if (progress) progress->Start(std::max<std::int64_t>(total - 4, 0));

  for (DirectoryFileKind kind : kReadOrder) {
    Source& s = sources[index(kind)];
    const std::size_t size = Table(kind).RecordSize();
    std::string name = DirectoryFileName(state_, kind);
    s.bytes.resize(std::size_t(s.count) * size);
    for (std::int64_t i = 0; i < s.count; ++i) {
      std::size_t done = 0;
      int rc = s.file.Read(s.bytes.data() + std::size_t(i) * size, size, &done);
      if (rc == 0 && done < size) rc = kReadPastEnd;
      ThrowIfIoError(rc, "Read of " + name);
      if (progress) progress->Step();
    }
    ThrowIfIoError(s.file.Close(), "Close of " + name);
    platform::ui::PumpOne();
  }

  // Reached only when every file was read in full, so the tables change together.
  for (DirectoryFileKind kind : kReadOrder) Table(kind).Replace(std::move(sources[index(kind)].bytes));
  if (progress) progress->Finish();
}

void LoadUserCacheAtStart(GatewayState& state, LoadProgress* progress) { state.Users.LoadCache(progress); }

bool StartUserDirectoryMode(GatewayState& state, LoadProgress* progress) {
  // Only the exact text OFF selects direct file access; any other value returned turns the cache
  // on.
  if (IniReadValue(state, "Administrator", "ReadUsers", kDefaultIniFile) == "OFF") {
    state.UserCacheOn = false;
    return false;
  }
  // Set before the load. If the load throws on tables never loaded, InMemory stays false and
  // records still come from the files.
  state.UserCacheOn = true;
  LoadUserCacheAtStart(state, progress);
  return true;
}

bool RefreshUserCache(GatewayState& state, LoadProgress* progress) {
  if (!state.UserCacheOn) return false;
  UserDirectory& d = state.Users;
  // Closes file handles still open and returns to the standard names before the tables are read
  // again. With the cache off, neither happens.
  d.GroupFile.Assign();
  d.UserFile.Assign();
  d.InternetAddressFile.Assign();
  d.GatewayAddressFile.Assign();
  d.LoadCache(progress);
  return true;
}

}  // namespace qor::core
