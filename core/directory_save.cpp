/*
 * Changes the four linked files of the user directory in one save. A DirectorySave locks the files
 * and checks their sizes, then gathers changed records in memory, where reads see them laid over
 * the disk contents. Commit writes them in an order that respects the links between files, flushes
 * and closes; after that the object accepts no more changes. Destroying it without Commit drops
 * what was gathered. FollowSave afterwards carries the written records into the loaded tables in
 * memory. Failures arrive as DirectorySaveError.
 */
#include "core/directory_save.h"

#include <algorithm>
#include <cstring>

#include "core/gateway_state.h"
#include "platform/clock/clock.h"

namespace qor::core {

namespace fs = platform::fs;

namespace {

// The order in which paths are filled and damage is reported; locks are taken in kLockOrder
// instead.
constexpr DirectoryFileKind kKinds[] = {DirectoryFileKind::kGroup, DirectoryFileKind::kUser,
                                        DirectoryFileKind::kInternetAddress, DirectoryFileKind::kGatewayAddress};
// PRIV.DB first: whoever holds it is the one writer, so two saves never wait
// for each other's second file.
constexpr DirectoryFileKind kLockOrder[] = {DirectoryFileKind::kUser, DirectoryFileKind::kGatewayAddress,
                                            DirectoryFileKind::kInternetAddress, DirectoryFileKind::kGroup};
constexpr long long kLockPollMs = 20;

// 123454 -> "123,454".
std::string Grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: in 1234567 before
    // the 2 (six left) and before the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string Base(DirectoryFileKind kind) { return std::string(DirectoryBaseName(kind)); }

bool IsAddressFile(DirectoryFileKind kind) {
  return kind == DirectoryFileKind::kInternetAddress || kind == DirectoryFileKind::kGatewayAddress;
}

// Reads the owner from raw bytes, the form in which pending records are kept; they must hold a
// whole address record.
std::int32_t OwnerOf(const std::vector<std::uint8_t>& bytes) {
  return record_bytes::GetInt32(bytes.data(), address_field::kOwner);
}

}  // namespace

DirectoryPaths DirectoryPaths::Of(const GatewayState& state) {
  DirectoryPaths p;
  for (DirectoryFileKind k : kKinds) p.files[static_cast<std::size_t>(k)] = DirectoryFileName(state, k);
  return p;
}

DirectoryPaths DirectoryPaths::InGatewayDir(std::string_view gatewayDir) {
  std::string base(gatewayDir);
  // A separator is added only where one is lacking. An empty directory stays empty and gives
  // relative paths such as "GATES\PRIV.DB".
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  DirectoryPaths p;
  for (DirectoryFileKind k : kKinds) p.files[static_cast<std::size_t>(k)] = base + "GATES\\" + Base(k);
  return p;
}

std::size_t RecordSizeOf(DirectoryFileKind kind) {
  return IsAddressFile(kind) ? AddressRecord::kSize : UserRecord::kSize;
}

std::string DamageMessage(DirectoryFileKind kind, std::int64_t bytes) {
  const std::int64_t size = std::int64_t(RecordSizeOf(kind));
  const std::string record = Grouped(size) + "-byte records";
  // The empty file needs its own test, because 0 is a multiple of any record size and would pass
  // the next one.
  if (bytes == 0) return Base(kind) + " is damaged: it is empty, where " + record + " are expected";
  if (bytes % size != 0)
    return Base(kind) + " is damaged: " + Grouped(bytes) + " bytes is not a whole number of " + record;
  return {};
}

std::vector<std::string> DirectoryDamage(const DirectoryPaths& paths) {
  std::vector<std::string> out;
  for (DirectoryFileKind k : kKinds) {
    std::int64_t bytes = 0;
    // A file whose size cannot be had is not called damaged; whoever opens it next gets the error
    // code.
    if (fs::GetFileSize(paths[k], &bytes) != fs::kOk) continue;
    std::string message = DamageMessage(k, bytes);
    if (!message.empty()) out.push_back(std::move(message));
  }
  return out;
}

std::string DirectoryWriteRefusal(const DirectoryPaths& paths) {
  std::string out;
  // One line per damaged file; an empty result means that no damage was found.
  for (const std::string& m : DirectoryDamage(paths)) out += (out.empty() ? "" : "\n") + m;
  return out;
}

// Opens with nothing denied, so a DirectorySave at work, which denies only writing, does not keep
// it out. It sees the disk and not that save's pending records. After a short read, out may
// already be partly filled, so use it only when the result is kOk.
int ReadUserRecordOnDisk(const DirectoryPaths& paths, std::int32_t n, UserRecord* out) {
  if (n < 0) return kReadPastEnd;
  fs::File f;
  int rc = fs::Open(paths[DirectoryFileKind::kUser], fs::Access::kRead, fs::Share::kDenyNone,
                    fs::Disposition::kOpenExisting, &f);
  if (rc != fs::kOk) return rc;
  rc = f.Seek(std::int64_t(n) * std::int64_t(UserRecord::kSize));
  std::size_t done = 0;
  if (rc == fs::kOk) rc = f.Read(out->Data(), UserRecord::kSize, &done);
  if (rc == fs::kOk && done < UserRecord::kSize) rc = kReadPastEnd;
  return rc;
}

// ---- the save ----------------------------------------------------------------------

DirectorySave::DirectorySave(DirectoryPaths paths, long long lockWaitMs) : paths_(std::move(paths)) {
  auto& clock = platform::clock::Current();
  // One deadline covers all four files, so the whole wait stays near lockWaitMs however many of
  // them are busy.
  const std::int64_t deadline = clock.MonotonicMillis() + lockWaitMs;
  for (DirectoryFileKind k : kLockOrder) {
    Table& t = T(k);
    for (;;) {
      // Others may go on reading; no other writer comes in until the end.
      int rc = fs::Open(paths_[k], fs::Access::kReadWrite, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting,
                        &t.file);
      if (rc == fs::kOk) break;
      const std::int64_t now = clock.MonotonicMillis();
      // Only a refused access is waited out; a missing file, for example, fails at once. Fail
      // throws, so the sleep below is reached only while time is left.
      if (rc != fs::kAccessDenied || now >= deadline)
        Fail(rc, "The user directory cannot be written: " + fs::NativePath(paths_[k]) + ": " + fs::DosCodeText(rc));
      clock.Sleep(std::min<std::int64_t>(kLockPollMs, deadline - now));
    }
  }
  open_ = true;
  std::string refusal;
  for (DirectoryFileKind k : kKinds) {
    std::int64_t bytes = 0;
    int rc = T(k).file.Size(&bytes);
    if (rc != fs::kOk) Fail(rc, "Size of " + fs::NativePath(paths_[k]) + ": " + fs::DosCodeText(rc));
    std::string message = DamageMessage(k, bytes);
    if (!message.empty()) refusal += (refusal.empty() ? "" : "\n") + message;
    // The division rounds down, but a file with a remainder has added to refusal, and the
    // constructor then throws before the count is used.
    T(k).diskCount = std::int32_t(bytes / std::int64_t(RecordSizeOf(k)));
  }
  if (!refusal.empty()) {
    // Damage in all four files is gathered before giving up, so the message names each damaged
    // one. The final true marks a refusal because of the directory's contents, where Fail passes
    // false for failed file operations.
    for (Table& t : tables_) t.file.Close();
    open_ = false;
    throw DirectorySaveError(fs::kAccessDenied, refusal, true);
  }
}

namespace {

// Closes the record files the state itself may have open, since their handles could clash with the
// locks of the save, and then returns the paths. An error in closing one file does not keep the
// others from being closed.
DirectoryPaths ClosedFileVariables(GatewayState& state) {
  for (RecordFileBase* f : {static_cast<RecordFileBase*>(&state.Users.GroupFile),
                            static_cast<RecordFileBase*>(&state.Users.UserFile),
                            static_cast<RecordFileBase*>(&state.Users.InternetAddressFile),
                            static_cast<RecordFileBase*>(&state.Users.GatewayAddressFile)}) {
    try {
      f->Close();
    } catch (const IoError&) {
      // closed all the same
    }
  }
  return DirectoryPaths::Of(state);
}

}  // namespace

// The argument is evaluated before the other constructor runs, so the state's files are closed by
// the time the locks are sought.
DirectorySave::DirectorySave(GatewayState& state, long long lockWaitMs)
    : DirectorySave(ClosedFileVariables(state), lockWaitMs) {}

// Pending records are not written here: leaving without Commit abandons them and just releases the
// locks.
DirectorySave::~DirectorySave() {
  for (Table& t : tables_) t.file.Close();
}

// Ends the save and always throws, and callers rely on its not returning. A code of 0 is replaced
// by kDiskError, so that the error does not carry the value for success.
void DirectorySave::Fail(int code, const std::string& what) {
  for (Table& t : tables_) t.file.Close();
  open_ = false;
  throw DirectorySaveError(code == 0 ? fs::kDiskError : code, what, false);
}

std::int32_t DirectorySave::Count(DirectoryFileKind kind) const {
  const Table& t = T(kind);
  std::int32_t n = t.diskCount;
  // Pending records past the end of the file count as well: with 10 on disk and claims for 10 and
  // 11 the count is 12, before anything is written.
  if (!t.pending.empty()) n = std::max(n, t.pending.rbegin()->first + 1);
  return n;
}

std::vector<std::uint8_t> DirectorySave::Record(DirectoryFileKind kind, std::int32_t n) const {
  const Table& t = T(kind);
  if (n < 0 || n >= Count(kind))
    throw DirectorySaveError(kReadPastEnd, Base(kind) + " has no record " + std::to_string(n), false);
  // A pending record wins over the disk, so the save reads back its own changes.
  auto it = t.pending.find(n);
  if (it != t.pending.end()) return it->second;
  const std::size_t size = RecordSizeOf(kind);
  std::vector<std::uint8_t> bytes(size);
  // Reading moves the file position, which needs a non-const file even though the record data
  // stays as it is.
  fs::File& f = const_cast<fs::File&>(t.file);
  std::size_t done = 0;
  int rc = f.Seek(std::int64_t(n) * std::int64_t(size));
  if (rc == fs::kOk) rc = f.Read(bytes.data(), size, &done);
  if (rc == fs::kOk && done < size) rc = kReadPastEnd;
  if (rc != fs::kOk)
    throw DirectorySaveError(rc, "Read of " + fs::NativePath(paths_[kind]) + ": " + fs::DosCodeText(rc), false);
  return bytes;
}

std::vector<std::uint8_t> DirectorySave::Bytes(DirectoryFileKind kind) const {
  const Table& t = T(kind);
  const std::size_t size = RecordSizeOf(kind);
  std::vector<std::uint8_t> bytes(std::size_t(t.diskCount) * size);
  fs::File& f = const_cast<fs::File&>(t.file);
  std::size_t done = 0;
  int rc = f.Seek(0);
  if (rc == fs::kOk) rc = f.Read(bytes.data(), bytes.size(), &done);
  if (rc == fs::kOk && done < bytes.size()) rc = kReadPastEnd;
  if (rc != fs::kOk)
    throw DirectorySaveError(rc, "Read of " + fs::NativePath(paths_[kind]) + ": " + fs::DosCodeText(rc), false);
  // The order matters: the disk part is read first, the buffer grows with zeros to the full count,
  // and pending records are laid over both. With 10 on disk and 12 in all, the last two start as
  // zeros and are then filled.
  bytes.resize(std::size_t(Count(kind)) * size, 0);
  for (const auto& [n, record] : t.pending) std::memcpy(bytes.data() + std::size_t(n) * size, record.data(), size);
  return bytes;
}

// Gives a copy; changes to it take effect only when it is handed to PutUser.
UserRecord DirectorySave::User(std::int32_t n) const {
  UserRecord r;
  std::vector<std::uint8_t> b = Record(DirectoryFileKind::kUser, n);
  std::memcpy(r.Data(), b.data(), r.Size());
  return r;
}

UserRecord DirectorySave::Group(std::int32_t n) const {
  UserRecord r;
  std::vector<std::uint8_t> b = Record(DirectoryFileKind::kGroup, n);
  std::memcpy(r.Data(), b.data(), r.Size());
  return r;
}

AddressRecord DirectorySave::Address(DirectoryFileKind kind, std::int32_t n) const {
  AddressRecord r;
  std::vector<std::uint8_t> b = Record(kind, n);
  std::memcpy(r.Data(), b.data(), r.Size());
  return r;
}

// Other methods that change a record end here, so this check stops them all once the save is over.
// bytes must supply a full record of the kind. A second Put for the same number replaces the
// first.
void DirectorySave::Put(DirectoryFileKind kind, std::int32_t n, const std::uint8_t* bytes) {
  if (!open_) throw DirectorySaveError(fs::kInvalidHandle, "The save of the user directory is over", false);
  T(kind).pending[n].assign(bytes, bytes + RecordSizeOf(kind));
}

// Takes the number after the last record on disk or pending, so two claims in one save differ:
// with 10 records they give 10 and 11. Slots of deleted users are not reused.
std::int32_t DirectorySave::ClaimUser() {
  const std::int32_t n = Count(DirectoryFileKind::kUser);
  if (n < 1) throw DirectorySaveError(fs::kAccessDenied, "PRIV.DB has no defaults record", true);
  UserRecord empty;   // a deleted user until PutUser fills it
  Put(DirectoryFileKind::kUser, n, empty.Data());
  // PutUser consults this set to stamp the Id, and Commit to reserve the slots on disk.
  claimed_.insert(n);
  return n;
}

void DirectorySave::PutUser(std::int32_t n, const UserRecord& record) {
  // The number must exist already, so a new user goes through ClaimUser first. Record 0 is left to
  // PutUserDefaults.
  if (n < 1 || n >= Count(DirectoryFileKind::kUser))
    throw DirectorySaveError(kReadPastEnd, "PRIV.DB has no user record " + std::to_string(n), false);
  UserRecord r = record;
  // A claimed slot is a new user; elsewhere Id 0 deletes.
  if (r.Id() != 0 || claimed_.count(n) != 0) r.SetId(n);
  Put(DirectoryFileKind::kUser, n, r.Data());
}

void DirectorySave::PutUserDefaults(const UserRecord& record) {
  UserRecord r = record;
  // The defaults record carries Id 0, so it does not pass for a live user.
  r.SetId(0);
  Put(DirectoryFileKind::kUser, 0, r.Data());
}

// A claimed user counts as an owner, which sets the order for a new one: ClaimUser, then
// AppendAddress, then PutUser with the returned number as the primary address.
std::int32_t DirectorySave::AppendAddress(DirectoryFileKind kind, const AddressRecord& record) {
  if (!IsAddressFile(kind)) throw DirectorySaveError(fs::kInvalidHandle, Base(kind) + " holds no addresses", false);
  const std::int32_t owner = record.Owner();
  if (owner < 1 || owner >= Count(DirectoryFileKind::kUser))
    throw DirectorySaveError(kReadPastEnd, "An address for user " + std::to_string(owner) + ", who does not exist",
                             false);
  // Number 0 is never handed out, because a primary address of 0 in a user record means none.
  const std::int32_t n = std::max<std::int32_t>(Count(kind), 1);
  Put(kind, n, record.Data());
  return n;
}

void DirectorySave::PutAddress(DirectoryFileKind kind, std::int32_t n, const AddressRecord& record) {
  if (!IsAddressFile(kind)) throw DirectorySaveError(fs::kInvalidHandle, Base(kind) + " holds no addresses", false);
  if (n < 1 || n >= Count(kind))
    throw DirectorySaveError(kReadPastEnd, Base(kind) + " has no record " + std::to_string(n), false);
  const std::int32_t owner = record.Owner();
  // Owner 0 is accepted here, unlike in AppendAddress: it frees the slot, and Commit writes such
  // records last.
  if (owner < 0 || owner >= Count(DirectoryFileKind::kUser))
    throw DirectorySaveError(kReadPastEnd, "An address for user " + std::to_string(owner) + ", who does not exist",
                             false);
  Put(kind, n, record.Data());
}

void DirectorySave::PutGroup(std::int32_t n, const UserRecord& record) {
  // A number equal to the count is allowed and appends a group; a larger one would leave a gap.
  if (n < 0 || n > Count(DirectoryFileKind::kGroup))
    throw DirectorySaveError(kReadPastEnd, "GROUP.DB has no record " + std::to_string(n), false);
  Put(DirectoryFileKind::kGroup, n, record.Data());
}

// Writes at the record's place. The first number past the end extends the file, and diskCount
// follows so that the count stays right. The wrote flag tells SyncFile that there is something to
// flush.
void DirectorySave::WriteRecord(DirectoryFileKind kind, std::int32_t n, const std::vector<std::uint8_t>& bytes) {
  Table& t = T(kind);
  const std::size_t size = RecordSizeOf(kind);
  int rc = t.file.Seek(std::int64_t(n) * std::int64_t(size));
  if (rc == fs::kOk) rc = t.file.Write(bytes.data(), size);
  if (rc != fs::kOk) Fail(rc, "Write to " + fs::NativePath(paths_[kind]) + ": " + fs::DosCodeText(rc));
  t.wrote = true;
  if (n >= t.diskCount) t.diskCount = n + 1;
}

void DirectorySave::SyncFile(DirectoryFileKind kind) {
  Table& t = T(kind);
  // A file with no write since its last flush is skipped, so Commit can call this freely.
  if (!t.wrote) return;
  int rc = t.file.SyncData();
  if (rc != fs::kOk) Fail(rc, "Sync of " + fs::NativePath(paths_[kind]) + ": " + fs::DosCodeText(rc));
  t.wrote = false;
}

void DirectorySave::Commit() {
  if (!open_) throw DirectorySaveError(fs::kInvalidHandle, "The save of the user directory is over", false);
  written_.clear();
  // Writes a record and also lists it for FollowSave. The empty slots of step 1 go through
  // WriteRecord directly and stay off that list; their final contents are listed in step 4.
  auto record = [&](DirectoryFileKind kind, std::int32_t n, const std::vector<std::uint8_t>& bytes) {
    WriteRecord(kind, n, bytes);
    written_.push_back({kind, n, bytes});
  };
  // Whoever wrote PRIV.DB last, its web passwords stay its owner's.
  if (!T(DirectoryFileKind::kUser).pending.empty()) fs::SetOwnerOnly(paths_[DirectoryFileKind::kUser]);

  // 1. New users' slots, as deleted users: from here on nobody else gets
  //    their numbers, and an address naming them names nobody alive.
  Table& users = T(DirectoryFileKind::kUser);
  for (std::int32_t n : claimed_) {
    if (n < users.diskCount) continue;
    WriteRecord(DirectoryFileKind::kUser, n, std::vector<std::uint8_t>(UserRecord::kSize, 0));
  }
  // The slots must be on disk before an address names them. Otherwise an interruption could leave
  // an address whose owner PRIV.DB does not hold, a fault that CheckUserDirectory reports.
  SyncFile(DirectoryFileKind::kUser);

  // 2. Groups, which users may name.
  for (const auto& [n, bytes] : T(DirectoryFileKind::kGroup).pending) record(DirectoryFileKind::kGroup, n, bytes);

  // 3. Addresses that gain or keep an owner, in record order (appends
  //    follow each other without a gap).
  for (DirectoryFileKind kind : {DirectoryFileKind::kGatewayAddress, DirectoryFileKind::kInternetAddress})
    for (const auto& [n, bytes] : T(kind).pending)
      if (OwnerOf(bytes) != 0) record(kind, n, bytes);
  // They are on disk before any user record points at them.
  SyncFile(DirectoryFileKind::kGatewayAddress);
  SyncFile(DirectoryFileKind::kInternetAddress);

  // 4. The user records, which link their addresses.
  for (const auto& [n, bytes] : users.pending) record(DirectoryFileKind::kUser, n, bytes);

  // 5. Addresses freed, now that no record of this save points at them.
  for (DirectoryFileKind kind : {DirectoryFileKind::kGatewayAddress, DirectoryFileKind::kInternetAddress})
    for (const auto& [n, bytes] : T(kind).pending)
      if (OwnerOf(bytes) == 0) record(kind, n, bytes);

  // Flushes what is still unflushed: groups, user records and freed addresses.
  for (DirectoryFileKind kind : kLockOrder) SyncFile(kind);
  for (Table& t : tables_) {
    t.pending.clear();
    int rc = t.file.Close();
    // A failed close counts as a failed save even though the records have been written by then;
    // Fail also closes the remaining files.
    if (rc != fs::kOk) Fail(rc, "Close of a user directory file: " + fs::DosCodeText(rc));
  }
  claimed_.clear();
  open_ = false;
}

// Meant to follow Commit, which empties the list at its start and fills it as it writes. Records
// are stored in the order they were written, and tables that are not loaded are passed over.
void FollowSave(UserDirectory& directory, const DirectorySave& save) {
  for (const DirectorySave::Written& w : save.WrittenRecords()) {
    DirectoryTable& table = directory.Table(w.kind);
    if (table.Loaded()) table.Store(w.n, w.bytes.data());
  }
}

}  // namespace qor::core
