/*
 * Reads and changes the user, group and address record files of a gateway directory. Plain reads
 * open a file with retries, deny writers while it is open and copy the records out. Changes go
 * through a UserFileHold, which wraps one core::DirectorySave: take the hold, read, write or
 * append, then Commit last. Address updates return the number of the record to use as primary and
 * leave the user record to the caller. Failures of files and saves leave as DirectoryFault, and
 * text is OEM in the records but ANSI towards the pages.
 */
#include "sitedesk/user_access.h"

#include "platform/clock/clock.h"
#include "platform/codepage/codepage.h"
#include "sitedesk/settings.h"
#include "sitedesk/paths.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace fs = platform::fs;
using core::AddressRecord;
using core::UserRecord;

namespace {

constexpr std::string_view kUsers = "PRIV.DB";
constexpr std::string_view kGroups = "GROUP.DB";
constexpr std::string_view kInternet = "PRIV.INT";
constexpr std::string_view kGateway = "PRIV.QOR";
// Eleven attempts have ten waits between them, so a busy file costs up to 2 seconds of sleep; the
// ten of kTableTries cost up to 1.8.
constexpr int kTries = 11;
constexpr int kTableTries = 10;
constexpr int kRetryMillis = 200;

[[noreturn]] void Fail(DirectoryFault::Kind kind, std::string_view file) {
  throw DirectoryFault(kind, std::string(file));
}

// Both factors are widened before the multiplication, so a large record number cannot overflow 32
// bits.
std::int64_t Offset(std::int32_t n, std::size_t size) { return std::int64_t(n) * std::int64_t(size); }

// Reads exactly size bytes at the file's position; false when fewer come.
bool ReadExactly(fs::File& file, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  return file.Read(data, size, &done) == fs::kOk && done == size;
}

// A partial record at the end is not counted: a file of two and a half records gives 2.
std::int32_t WholeRecords(fs::File& file, std::size_t size, std::string_view name) {
  std::int64_t bytes = 0;
  if (file.Size(&bytes) != fs::kOk) Fail(DirectoryFault::kReadError, name);
  return static_cast<std::int32_t>(bytes / std::int64_t(size));
}

std::string AnsiToOemShort(std::string_view ansi) { return platform::codepage::AnsiToOem(ansi); }

// Does no range check: n must be below bytes.size() / AddressRecord::kSize, as the loops of the
// callers ensure.
AddressRecord AddressAt(const std::string& bytes, std::size_t n) {
  AddressRecord r;
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + n * AddressRecord::kSize,
              AddressRecord::kSize, r.Data());
  return r;
}

// What a save could not do, as the page to send: a damaged directory says
// why; anything else is a failed write.
[[noreturn]] void FailSave(const core::DirectorySaveError& e) {
  if (e.Damaged()) {
    const std::string what = e.what();
    // The first word of the message is taken as the file name; a message without a blank is used
    // whole.
    std::string file = what.substr(0, what.find(' '));
    throw DirectoryFault(DirectoryFault::kDamaged, file, what);
  }
  Fail(DirectoryFault::kWriteError, kUsers);
}

// Runs one step of a save and passes its result on, turning a DirectorySaveError into the
// DirectoryFault of FailSave. Other exceptions pass through unchanged. The trailing return type
// lets it serve void steps as well as those with a value.
template <typename F>
auto Saving(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const core::DirectorySaveError& e) {
    FailSave(e);
  }
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Rewrites the 256-byte record n of an address file within a save.
void WebRewriteAddressRecord(core::DirectorySave& save, core::DirectoryFileKind kind, std::int32_t n,
                             const AddressRecord& record) {
  Saving([&] { save.PutAddress(kind, n, record); });
}

// Callers hold ANSI text while the record stores OEM, so address text is set through here.
void SetAnsiAddress(AddressRecord& r, std::string_view ansi) { r.SetAddress(AnsiToOemShort(ansi)); }

}  // namespace

std::string OemShortToAnsi(std::string_view oem) { return platform::codepage::OemToAnsi(oem); }

WebUserDirectory::WebUserDirectory(std::string gatewayDir) : gatewayDir_(std::move(gatewayDir)) {}

std::string WebUserDirectory::Path(std::string_view file) const {
  return GatewayPath(gatewayDir_, "GATES\\" + std::string(file));
}

// Returns on the first open that succeeds. Running out of tries and failing for another reason
// both end in the same kReadError.
fs::File WebUserDirectory::OpenFile(std::string_view file, fs::Access access, fs::Share share, int tries) {
  fs::File f;
  for (int i = 0; i < tries; ++i) {
    // The wait comes before a retry, so the first attempt is immediate and no time is lost after
    // the last one.
    if (i > 0) platform::clock::Sleep(kRetryMillis);
    int rc = fs::Open(Path(file), access, share, fs::Disposition::kOpenExisting, &f);
    if (rc == fs::kOk) return f;
    // Only a file another program holds is worth waiting for.
    if (rc != fs::kAccessDenied) break;
  }
  Fail(DirectoryFault::kReadError, file);
}

// The result is a snapshot: the file is closed again before the caller looks at the bytes, so
// another program may change it meanwhile. Work that ends in a write takes its bytes from a hold
// instead.
std::string WebUserDirectory::ReadWhole(std::string_view file, int tries) {
  fs::File f = OpenFile(file, fs::Access::kRead, fs::Share::kDenyWrite, tries);
  std::string bytes;
  if (f.ReadAll(&bytes) != fs::kOk) Fail(DirectoryFault::kReadError, file);
  f.Close();
  return bytes;
}

// ---- PRIV.DB ---------------------------------------------------------------------

std::int32_t WebUserDirectory::UserFileHold::Count() { return save_->Count(core::DirectoryFileKind::kUser); }

UserRecord WebUserDirectory::UserFileHold::Read(std::int32_t n) {
  // Record 0 may be read here, although Write refuses it.
  if (n < 0 || n >= Count()) Fail(DirectoryFault::kNoSuchUser, kUsers);
  return Saving([&] { return save_->User(n); });
}

std::int32_t WebUserDirectory::UserFileHold::Claim() {
  return Saving([&] { return save_->ClaimUser(); });
}

void WebUserDirectory::UserFileHold::Write(std::int32_t n, const UserRecord& record) {
  // Record 0 holds the defaults of new users: no page of the web server writes it.
  if (n < 1 || n > Count()) Fail(DirectoryFault::kNoSuchUser, kUsers);
  // A number equal to the count means a new user. With 5 records, 1 to 4 are rewritten, 5 is
  // claimed first and 6 is refused. The record then goes to the number Claim returned.
  if (n == Count()) n = Claim();
  Saving([&] { save_->PutUser(n, record); });
}

void WebUserDirectory::UserFileHold::Commit() {
  Saving([&] { save_->Commit(); });
}

void WebUserDirectory::RefuseDamaged() {
  const std::string why = core::DirectoryWriteRefusal(core::DirectoryPaths::InGatewayDir(gatewayDir_));
  if (why.empty()) return;
  // Sent through FailSave as a save error, so that a refusal found before any save is reported in
  // the same way as one met during it.
  FailSave(core::DirectorySaveError(fs::kAccessDenied, why, true));
}

WebUserDirectory::UserFileHold WebUserDirectory::HoldUserFile() {
  UserFileHold hold;
  // The save is built inside Saving because opening it can already fail. Its time limit is 11
  // times 200, or 2200 ms, in line with the retries of plain reads.
  hold.save_ = Saving([&] {
    return std::make_unique<core::DirectorySave>(core::DirectoryPaths::InGatewayDir(gatewayDir_),
                                                 std::int64_t(kTries) * kRetryMillis);
  });
  return hold;
}

UserRecord WebUserDirectory::WebReadUserRecord(std::int32_t n) {
  if (n < 0) Fail(DirectoryFault::kNoSuchUser, kUsers);
  fs::File f = OpenFile(kUsers, fs::Access::kRead, fs::Share::kDenyWrite, kTries);
  // Checked before the seek, so that a number past the end is reported as a missing user and not
  // as a read error.
  if (n >= WholeRecords(f, UserRecord::kSize, kUsers)) Fail(DirectoryFault::kNoSuchUser, kUsers);
  UserRecord r;
  if (f.Seek(Offset(n, UserRecord::kSize)) != fs::kOk || !ReadExactly(f, r.Data(), UserRecord::kSize))
    Fail(DirectoryFault::kReadError, kUsers);
  return r;
}

// Replaces the whole record with the caller's copy. Where new values depend on the stored ones,
// UpdateUserRecord reads and writes within one hold.
void WebUserDirectory::HttpWriteUserRecord(std::int32_t n, const UserRecord& record) {
  UserFileHold hold = HoldUserFile();
  hold.Write(n, record);
  hold.Commit();
}

// The change is applied to the record as read under this hold, not to an older copy. If change
// throws, neither Write nor Commit is reached. The returned record is the one written.
UserRecord WebUserDirectory::UpdateUserRecord(std::int32_t n, const std::function<void(UserRecord&)>& change) {
  UserFileHold hold = HoldUserFile();
  UserRecord r = hold.Read(n);
  // A deleted user (Id 0) and the defaults record are nobody's to change.
  if (n < 1 || r.Id() == 0) Fail(DirectoryFault::kNoSuchUser, kUsers);
  change(r);
  hold.Write(n, r);
  hold.Commit();
  return r;
}

std::int32_t WebUserDirectory::WebNextUserNumber() {
  fs::File f = OpenFile(kUsers, fs::Access::kRead, fs::Share::kDenyWrite, kTries);
  // Records are numbered from 0, so the count is also the next number: 5 records are 0 to 4, and
  // the next is 5. Nothing is reserved by asking.
  return WholeRecords(f, UserRecord::kSize, kUsers);
}

WebUserDirectory::PrimaryNumbers WebUserDirectory::WebReadPrimaryNumbers(std::int32_t n) {
  UserRecord r = WebReadUserRecord(n);
  return PrimaryNumbers{r.PrimaryGatewayAddress(), r.PrimaryInternetAddress()};
}

// ---- PRIV.QOR and PRIV.INT ---------------------------------------------------------

namespace {

// Lists the addresses owned by id, the primary first and the others in file order, until slots are
// filled. If id owns records 3, 5 and 8 and 5 is primary, the order is 5, 3, 8. A primary that is
// 0, out of range or owned by someone else is left out.
std::vector<AddressEntry> UserAddressesIn(const std::string& bytes, std::int32_t id, std::int32_t primary,
                                          std::size_t slots) {
  const std::size_t count = bytes.size() / AddressRecord::kSize;
  std::vector<AddressEntry> list;
  if (id == 0) return list;   // owner 0 marks free slots
  if (primary > 0 && std::size_t(primary) < count) {
    AddressRecord r = AddressAt(bytes, std::size_t(primary));
    if (r.Owner() == id) list.push_back({primary, OemShortToAnsi(r.Address())});
  }
  for (std::size_t i = 0; i < count && list.size() < slots; ++i) {
    // The primary was dealt with above; without this it would be listed twice.
    if (std::int32_t(i) == primary) continue;
    AddressRecord r = AddressAt(bytes, i);
    if (r.Owner() == id) list.push_back({std::int32_t(i), OemShortToAnsi(r.Address())});
  }
  return list;
}

}  // namespace

std::vector<AddressEntry> WebUserDirectory::ReadUserAddresses(std::string_view file, std::int32_t id,
                                                              std::int32_t primary, std::size_t slots) {
  return UserAddressesIn(ReadWhole(file, kTries), id, primary, slots);
}

std::vector<AddressEntry> WebUserDirectory::WebReadUserInternetAddresses(UserFileHold& hold, std::int32_t id,
                                                                        std::int32_t primary) {
  // The bytes come from the open save, so the list belongs to the same hold as the writes that
  // follow it.
  const std::string bytes = AsText(Saving([&] { return hold.Save().Bytes(core::DirectoryFileKind::kInternetAddress); }));
  return UserAddressesIn(bytes, id, primary, kInternetSlots);
}

std::vector<AddressEntry> WebUserDirectory::WebReadUserGatewayAddresses(std::int32_t id, std::int32_t primary) {
  return ReadUserAddresses(kGateway, id, primary, kGatewaySlots);
}

std::vector<AddressEntry> WebUserDirectory::WebReadUserInternetAddresses(std::int32_t id, std::int32_t primary) {
  return ReadUserAddresses(kInternet, id, primary, kInternetSlots);
}

// Returns the number of the new record. The user record does not learn of it here: a caller that
// wants it as primary must store it there.
std::int32_t WebUserDirectory::AppendAddress(UserFileHold& hold, core::DirectoryFileKind kind, std::int32_t owner,
                                             std::string_view text) {
  AddressRecord r;
  r.SetOwner(owner);
  SetAnsiAddress(r, text);
  return Saving([&] { return hold.Save().AppendAddress(kind, r); });
}

std::int32_t WebUserDirectory::WebAppendGatewayPlaceholder(UserFileHold& hold, std::int32_t n) {
  return AppendAddress(hold, core::DirectoryFileKind::kGatewayAddress, n, kGatewayPlaceholder);
}

std::int32_t WebUserDirectory::WebAppendInternetPlaceholder(UserFileHold& hold, std::int32_t n) {
  // The text is empty but the owner is set, so the record does not count as a free slot.
  return AppendAddress(hold, core::DirectoryFileKind::kInternetAddress, n, "");
}

std::int32_t WebUserDirectory::WebAppendInternetAddress(UserFileHold& hold, std::int32_t n, std::string_view text) {
  return AppendAddress(hold, core::DirectoryFileKind::kInternetAddress, n, text);
}

// Clears all records of user n whose ANSI text equals text exactly, duplicates included. The
// user's primary number is not touched. Record 0 is passed over.
void WebUserDirectory::WebRemoveInternetAddress(UserFileHold& hold, std::int32_t n, std::string_view text) {
  const std::string bytes = AsText(Saving([&] { return hold.Save().Bytes(core::DirectoryFileKind::kInternetAddress); }));
  const std::size_t count = bytes.size() / AddressRecord::kSize;
  for (std::size_t i = 1; i < count; ++i) {
    AddressRecord r = AddressAt(bytes, i);
    // Another user's record of the same text is that user's.
    if (r.Owner() != n || n == 0 || OemShortToAnsi(r.Address()) != text) continue;
    // Zeroed in place instead of cut out: owner 0 frees the slot, and later records keep the
    // numbers by which user records refer to them.
    r.Zero();
    WebRewriteAddressRecord(hold.Save(), core::DirectoryFileKind::kInternetAddress, std::int32_t(i), r);
  }
}

std::string WebUserDirectory::ForwardGateName() {
  return settings_ == nullptr ? std::string() : settings_->Current()->settings.forwardGateName;
}

// Matches the form's fields to the user's records by position: a1 to the primary, a2 and a3 to the
// first two others in file order. Say the user owns 4 (primary), 7 and 9, and a1 and a3 are empty
// while a2 is "x". Record 4 is cleared, 7 becomes "x", 9 is cleared and 7 is returned. The caller
// has to store the result as the primary number.
std::int32_t WebUserDirectory::WebUpdateGatewayAddresses(UserFileHold& hold, std::int32_t n, std::int32_t primary,
                                                         std::string_view a1, std::string_view a2,
                                                         std::string_view a3, std::string_view forward) {
  core::DirectorySave& save = hold.Save();
  constexpr core::DirectoryFileKind kKind = core::DirectoryFileKind::kGatewayAddress;
  const std::string bytes = AsText(Saving([&] { return save.Bytes(kKind); }));
  std::int32_t count = std::int32_t(bytes.size() / AddressRecord::kSize);
  // True when the primary was emptied while a second address was given; the primary role then
  // passes to the first other record.
  const bool moves = a1.empty() && !a2.empty();
  std::int32_t chosen = 0;
  bool used2 = false, used3 = false;
  int further = 0;
  // Clearing also drops the owner and so frees the record, while setting an empty text keeps it
  // with the user.
  auto setOrClear = [&](AddressRecord& r, std::int32_t i, std::string_view text, bool clear) {
    if (clear) r.Zero();
    else SetAnsiAddress(r, text);
    WebRewriteAddressRecord(save, kKind, i, r);
  };
  for (std::int32_t i = 0; i < count && n != 0; ++i) {
    AddressRecord r = AddressAt(bytes, std::size_t(i));
    if (r.Owner() != n) continue;
    const std::string text = OemShortToAnsi(r.Address());
    if (i == primary) {
      // An emptied primary is freed only when another address takes over; otherwise it stays the
      // user's record with empty text.
      if (text != a1) setOrClear(r, i, a1, moves);
      continue;
    }
    if (moves && chosen == 0) chosen = i;
    ++further;
    // Records past the second are still counted, but neither compared nor rewritten.
    if (further > 2) continue;   // beyond the form's slots: left as it is
    std::string_view want = further == 1 ? a2 : a3;
    (further == 1 ? used2 : used3) = true;
    if (text != want) setOrClear(r, i, want, want.empty());
  }
  auto append = [&](std::string_view text) { return AppendAddress(hold, kKind, n, text); };
  // Appends only a text for which the loop found no record. a2 comes first, so when the primary
  // moves and the user had no other record, the new a2 becomes the primary.
  for (auto [text, used] : {std::pair{a2, used2}, std::pair{a3, used3}}) {
    if (text.empty() || used) continue;
    std::int32_t at = append(text);
    if (moves && chosen == 0) chosen = at;
  }
  if (!forward.empty()) {
    const std::string gate = ForwardGateName();
    std::string line;
    std::size_t colon = forward.find(':');
    if (colon != std::string_view::npos)
      line = std::string(forward.substr(0, colon)) + "@" + gate + "{" + std::string(forward.substr(colon + 1)) + "}";
    else
      line = "MIME@" + gate + "{" + std::string(forward) + "}";
    // Assigned without a test, so a forward address wins over a record chosen earlier.
    chosen = append(line);
  }
  return chosen != 0 ? chosen : primary;
}

// Rewrites at most the primary record and appends nothing. When i1 is empty and selected is not,
// the primary is cleared and the number of the user's first other record is returned. Otherwise
// the result is primary itself.
std::int32_t WebUserDirectory::WebUpdateInternetAddresses(UserFileHold& hold, std::int32_t n, std::int32_t primary,
                                                          std::string_view i1, std::string_view selected) {
  core::DirectorySave& save = hold.Save();
  constexpr core::DirectoryFileKind kKind = core::DirectoryFileKind::kInternetAddress;
  const std::string bytes = AsText(Saving([&] { return save.Bytes(kKind); }));
  const std::int32_t count = std::int32_t(bytes.size() / AddressRecord::kSize);
  const bool moves = i1.empty() && !selected.empty();
  std::int32_t chosen = 0;
  for (std::int32_t i = 0; i < count && n != 0; ++i) {
    AddressRecord r = AddressAt(bytes, std::size_t(i));
    if (r.Owner() != n) continue;
    if (i == primary) {
      // Compared first, so an unchanged address causes no write.
      if (OemShortToAnsi(r.Address()) != i1) {
        if (moves) r.Zero();
        else SetAnsiAddress(r, i1);
        WebRewriteAddressRecord(save, kKind, i, r);
      }
    } else if (moves && chosen == 0) {
      chosen = i;
    }
  }
  return chosen != 0 ? chosen : primary;
}

// ---- GROUP.DB ---------------------------------------------------------------------

std::int32_t WebUserDirectory::WebGroupNumberByName(std::string_view name) {
  std::string bytes = ReadWhole(kGroups, kTries);
  const std::size_t count = bytes.size() / UserRecord::kSize;
  for (std::size_t i = 0; i < count; ++i) {
    UserRecord r;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * UserRecord::kSize, UserRecord::kSize,
                r.Data());
    if (OemShortToAnsi(r.FirstName()) == name) return std::int32_t(i);
  }
  // A name without a match gives 0, which is also the number of the first record.
  return 0;
}

UserRecord WebUserDirectory::WebReadGroupRecord(std::int32_t n) {
  fs::File f = OpenFile(kGroups, fs::Access::kRead, fs::Share::kDenyWrite, kTableTries);
  UserRecord r;
  // Unlike WebReadUserRecord, a negative number counts as a read error here, and the size of the
  // file is not checked.
  if (n < 0 || f.Seek(Offset(n, UserRecord::kSize)) != fs::kOk) Fail(DirectoryFault::kReadError, kGroups);
  std::size_t done = 0;
  // Beyond the end the record reads as zeros; a partial one keeps its zeros.
  if (f.Read(r.Data(), UserRecord::kSize, &done) != fs::kOk) Fail(DirectoryFault::kReadError, kGroups);
  return r;
}

std::vector<GroupEntry> WebUserDirectory::WebLoadGroups() {
  std::string bytes = ReadWhole(kGroups, kTries);
  const std::size_t count = bytes.size() / UserRecord::kSize;
  std::vector<GroupEntry> groups;
  for (std::size_t i = 0; i < count; ++i) {
    UserRecord r;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * UserRecord::kSize, UserRecord::kSize,
                r.Data());
    // Id 0 marks a deleted group, except in record 0, whose Id is 0 by position. Entries carry the
    // Id because list positions shift: with group 1 deleted, Ids 0 and 2 stand at positions 0 and
    // 1.
    if (r.Id() != 0 || i == 0) groups.push_back({r.Id(), OemShortToAnsi(r.FirstName())});
  }
  return groups;
}

std::vector<AddressRecord> WebUserDirectory::WebLoadInternetAddresses() {
  std::string bytes = ReadWhole(kInternet, kTries);
  const std::size_t count = bytes.size() / AddressRecord::kSize;
  std::vector<AddressRecord> all;
  all.reserve(count);
  // Free records are kept, so an index in the result is the record number. The texts stay OEM
  // here.
  for (std::size_t i = 0; i < count; ++i) all.push_back(AddressAt(bytes, i));
  return all;
}

}  // namespace qor::sitedesk
