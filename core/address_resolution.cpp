/*
 * Finds the user behind an Internet or gateway address, expands aliases and deletes users, all on
 * the record files under GATES. A lookup searches an address file, through the in-memory index or
 * record by record, takes the match's owner as the user number, loads that user with the group's
 * values filled in, and then fetches the user's primary address from the other file. An owner of 0
 * marks a free address slot, which the searches skip. Directory files are opened with a bounded
 * wait. Failures mostly surface as IoError, but the single address reads give -1 instead.
 */
#include "core/address_resolution.h"

#include <algorithm>
#include <vector>

#include "core/address_index.h"
#include "core/directory_save.h"
#include "core/file_mode.h"
#include "core/gateway_settings.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;

namespace {

// The length limit of every compared gateway and alias key; both sides of a comparison must be cut
// alike or long addresses stop matching.
constexpr std::size_t kShortText = 255;
constexpr long long kRetryPauseMs = 10;

const char* const kUserFile = "GATES\\PRIV.DB";
const char* const kGroupFile = "GATES\\GROUP.DB";
const char* const kInternetFile = "GATES\\PRIV.INT";
const char* const kGatewayFile = "GATES\\PRIV.QOR";

// Opens a directory file of the core, waiting (bounded) while another
// program holds it; a file that cannot be had throws.
fs::File OpenDirectoryFile(const GatewayState& state, const char* name, int mode) {
  const std::string path = state.Path(name);
  // Taken from the monotonic clock, so setting the system time neither stretches nor shortens the
  // wait.
  const std::int64_t deadline = platform::clock::MonotonicMillis() + kDirectoryWaitMs;
  fs::File file;
  for (;;) {
    int code = OpenWithMode(path, mode, fs::Disposition::kOpenExisting, &file);
    if (code == 0) return file;
    // Codes up to this one are thrown at once; higher ones are tried again until the deadline.
    if (code <= fs::kTooManyOpenFiles) ThrowIfIoError(code, "Open " + path);
    // Whatever the last code was, a wait that runs out is reported as access denied.
    if (platform::clock::MonotonicMillis() >= deadline) ThrowIfIoError(fs::kAccessDenied, "Open " + path);
    // Lets the program's windows live on during the wait.
    platform::ui::PumpOne();
    platform::clock::Sleep(kRetryPauseMs);
  }
}

// Reads record n of recordSize bytes: 0, 131 for a negative number, 100 past
// the end, or the read's own code.
int ReadRecordAt(fs::File& file, std::int32_t n, std::uint8_t* buffer, std::size_t recordSize) {
  if (n < 0) return 131;
  // Widened before the multiplication, so that a high record number cannot overflow 32 bits.
  int code = file.Seek(std::int64_t(n) * std::int64_t(recordSize));
  if (code != 0) return code;
  std::size_t done = 0;
  code = file.Read(buffer, recordSize, &done);
  if (code != 0) return code;
  // A record cut off by the end of the file counts as past the end, though part of the buffer may
  // already be overwritten.
  return done == recordSize ? 0 : fs::kDiskError;
}

std::int32_t RecordCount(fs::File& file, std::size_t recordSize, const std::string& what) {
  std::int64_t size = 0;
  ThrowIfIoError(file.Size(&size), "Size " + what);
  // The division drops an incomplete record at the end of the file.
  return static_cast<std::int32_t>(size / std::int64_t(recordSize));
}

// Every address record of a file, read in one pass.
std::vector<AddressRecord> ReadAllAddresses(const GatewayState& state, const char* name) {
  fs::File file = OpenDirectoryFile(state, name, kModeDenyWrite);
  std::string bytes;
  ThrowIfIoError(file.ReadAll(&bytes), std::string("Read ") + name);
  ThrowIfIoError(file.Close(), std::string("Close ") + name);
  std::vector<AddressRecord> records(bytes.size() / AddressRecord::kSize);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * AddressRecord::kSize,
                AddressRecord::kSize, records[i].Data());
  return records;
}

std::string CutKey(std::string text) {
  CutAtInvalidAddressChar(text, kShortText);
  return text;
}

// Without an '@' the whole text is the local part, because find gives npos.
std::string LocalPart(const std::string& address) { return address.substr(0, address.find('@')); }
std::string DomainPart(const std::string& address) {
  auto at = address.find('@');
  return at == std::string::npos ? std::string() : address.substr(at + 1);
}

// Whether a record's normalised address answers the searched Internet
// address: itself, or its local part at the domain alias (alone or in front
// of the record's own domain).
bool InternetMatches(const std::string& searched, const std::string& record, const std::string& alias) {
  if (searched == record) return true;
  // Without an alias "joe@" must not stand for every joe.
  if (alias.empty()) return false;
  const std::string local = LocalPart(record);
  return searched == local + "@" + alias || searched == local + "@" + alias + "." + DomainPart(record);
}

std::int32_t ReadAddressRecord(const GatewayState& state, const char* name, std::int32_t record, std::string& text,
                               std::size_t maxLength) {
  // Cleared first, so a failed read leaves an empty text. The lookups ignore the result and pass
  // that empty text on.
  text.clear();
  try {
    fs::File file = OpenDirectoryFile(state, name, kModeDenyWrite);
    AddressRecord rec;
    if (ReadRecordAt(file, record, rec.Data(), AddressRecord::kSize) != 0) return -1;
    text = rec.Address().substr(0, maxLength);
    return 0;
  } catch (const IoError&) {
    return -1;
  }
}

// Replaces each "take the group's value" marker in the user record. Afterwards the record holds
// resolved values, and it can no longer be told which of them came from the group.
void MergeGroupValues(UserRecord& user, const UserRecord& group) {
  // One helper per field width, since each width has its own marker value.
  auto i32 = [&](std::int32_t (UserRecord::*get)() const, void (UserRecord::*set)(std::int32_t)) {
    if ((user.*get)() == kGroupValue32) (user.*set)((group.*get)());
  };
  auto i16 = [&](std::int16_t (UserRecord::*get)() const, void (UserRecord::*set)(std::int16_t)) {
    if ((user.*get)() == kGroupValue16) (user.*set)((group.*get)());
  };
  auto u8 = [&](std::uint8_t (UserRecord::*get)() const, void (UserRecord::*set)(std::uint8_t)) {
    if ((user.*get)() == kGroupValue8) (user.*set)((group.*get)());
  };
  i32(&UserRecord::InternetSize, &UserRecord::SetInternetSize);
  i32(&UserRecord::LocalSize, &UserRecord::SetLocalSize);
  i32(&UserRecord::MciMailSize, &UserRecord::SetMciMailSize);
  i32(&UserRecord::MciFaxSize, &UserRecord::SetMciFaxSize);
  i32(&UserRecord::MciTelexSize, &UserRecord::SetMciTelexSize);
  i32(&UserRecord::MciPostalSize, &UserRecord::SetMciPostalSize);
  i32(&UserRecord::MciCourierSize, &UserRecord::SetMciCourierSize);
  i32(&UserRecord::MciAccount, &UserRecord::SetMciAccount);
  // Text fields have no marker; empty means that the group's text applies.
  if (user.SignatureFile().empty()) user.SetSignatureFile(group.SignatureFile());
  if (user.AutoReplyFile().empty()) user.SetAutoReplyFile(group.AutoReplyFile());
  if (user.MciChargeCode().empty()) user.SetMciChargeCode(group.MciChargeCode());
  u8(&UserRecord::EnvelopeInfo, &UserRecord::SetEnvelopeInfo);
  u8(&UserRecord::GatewayActive, &UserRecord::SetGatewayActive);
  u8(&UserRecord::UserExport, &UserRecord::SetUserExport);
  i16(&UserRecord::RealNameInAddress, &UserRecord::SetRealNameInAddress);
  i16(&UserRecord::TranslatorActive, &UserRecord::SetTranslatorActive);
  i16(&UserRecord::EncryptionActive, &UserRecord::SetEncryptionActive);
  i16(&UserRecord::PagehandActive, &UserRecord::SetPagehandActive);
}

}  // namespace

void AddressIndex::Refresh(const GatewayState& state) {
  std::int32_t now = 0;
  // The stamp is taken before the file is read. A write in between then leaves an older stamp
  // here, and the next Refresh reads again; the other order could keep stale entries.
  int code = FileWriteStamp(state.Path(file), now);
  ThrowIfIoError(code, std::string("Stamp ") + file);
  // built is needed besides the stamp, because 0 can be a real stamp.
  if (built && now == stamp) return;
  std::vector<AddressRecord> records = ReadAllAddresses(state, file);
  std::vector<Entry> fresh;
  fresh.reserve(records.size());
  // Record 0 is left out, so an entry's number is never 0. A file without records gives an empty
  // index.
  for (std::size_t n = 1; n < records.size(); ++n) {
    std::string address = NormalisedKey(records[n].Address());
    if (cutKeys) address = CutKey(std::move(address));
    fresh.push_back({static_cast<std::int32_t>(n), std::move(address), records[n].Owner()});
  }
  // Replaced only once the new list is complete; if the read throws, the earlier entries and their
  // stamp stay as they were.
  entries = std::move(fresh);
  stamp = now;
  built = true;
}

void AddressIndex::Release() {
  entries.clear();
  entries.shrink_to_fit();
  // Makes the next Refresh read the file whatever its stamp.
  built = false;
  stamp = 0;
}

// Replaces address by its alias, cut to maxLength. It stays as it is when no alias file opens or
// no line fits. One line with a '{' in its value and one without can both contribute, the first of
// each kind counting.
void ResolveAlias(GatewayState& state, std::string& address, std::size_t maxLength) {
  const std::string key = CutKey(NormalisedKey(address));
  fs::File file;
  int code = fs::Open(state.Path("GATES\\DOMAINS.CNV"), fs::Access::kRead, fs::Share::kDenyNone,
                      fs::Disposition::kOpenExisting, &file);
  // The second name is tried only when the first file does not exist; any other failure ends the
  // search for an alias.
  if (code == fs::kFileNotFound)
    code = fs::Open(state.Path("GATES\\NICKNAMS.TXT"), fs::Access::kRead, fs::Share::kDenyNone,
                    fs::Disposition::kOpenExisting, &file);
  if (code != 0) return;
  std::string text;
  ThrowIfIoError(file.ReadAll(&text), "Read alias file");
  file.Close();

  bool hasBraces = false, hasPlain = false;
  std::string braces, plain;
  const auto keyAt = key.find('@');
  // Keeps the '@', to be compared with lines such as "@FIRM=...".
  const std::string keyDomain = keyAt == std::string::npos ? std::string() : key.substr(keyAt);
  for (const std::string& raw : CoreTextLines(text)) {
    if (hasBraces && hasPlain) break;
    const std::string line = MapChars(state.InputTable, raw);
    // Only the key is normalised and cut; the value below is taken from the mapped line as
    // written.
    std::string lineKey = CutKey(NormalisedKey(line));
    lineKey = lineKey.substr(0, lineKey.find('='));
    const auto eq = line.find('=');
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    // An exact line and a domain line compete for the same place: whichever comes first in the
    // file sets plain.
    if (lineKey == key) {
      if (value.find('{') != std::string::npos) {
        if (!hasBraces) {
          braces = value;
          hasBraces = true;
        }
      } else if (!hasPlain) {
        plain = value;
        hasPlain = true;
      }
    } else if (!hasPlain && lineKey.size() > 1 && lineKey[0] == '@' && keyDomain == lineKey) {
      // A domain alias stands for the whole domain, never for the front of
      // a longer one.
      const auto at = address.find('@');
      const std::string local = address.substr(0, at);
      std::string behind;
      if (at != std::string::npos) {
        // The domain's characters counted off the address as written: the
        // normalised key has no blanks, the written address may.
        std::size_t end = at + 1;
        // In "joe@fi rm" with the key "@FIRM" four characters are counted from index 4; the blank
        // is passed over and end stops at 9, behind the "m".
        for (std::size_t left = lineKey.size() - 1; end < address.size() && left > 0; ++end)
          if (static_cast<unsigned char>(address[end]) > 32) --left;
        behind = address.substr(end);
      }
      plain = local + value + behind;
      hasPlain = true;
    }
  }
  if (!hasBraces && !hasPlain) return;
  std::string result;
  // A value with '@' before the brace is a whole address and stands alone. Otherwise it is
  // appended: "{x}" after the plain "joe@firm" gives "joe@firm{x}", and with no plain value the
  // normalised key takes the front.
  const auto brace = braces.find('{');
  const auto bracesAt = braces.find('@');
  if (hasBraces && bracesAt != std::string::npos && bracesAt < brace)
    result = braces;
  else
    result = (hasPlain ? plain : key) + braces;
  address = result.substr(0, maxLength);
}

// position is both input and result: a negative one starts at the first record, and handing back
// the number of a hit goes on behind it. When another of the user's addresses matched, address is
// replaced by the primary one.
std::int16_t FindUserByInternetAddress(GatewayState& state, std::string& address, std::size_t maxLength, UserRecord& user,
                                       std::string_view domainAlias, std::int32_t& position,
                                       std::string& gatewayAddress, std::size_t gatewayMaxLength) {
  const std::string searched = NormalisedKey(address);
  const std::string alias = NormalisedKey(domainAlias);
  // An empty key would equal any record whose address is empty.
  if (searched.empty()) return kLookupUserInactive;
  const std::int32_t from = position < 0 ? 0 : position + 1;

  std::int32_t match = -1, owner = 0;
  // Both branches must apply the same test and the same order, so that the setting changes the
  // speed and not the answer.
  if (state.Settings.MemoryInt) {
    AddressIndex& index = state.Indexes().internet;
    index.Refresh(state);
    for (const AddressIndex::Entry& e : index.entries) {
      // A freed slot keeps its text; it answers for nobody.
      if (e.record < from || e.owner == 0) continue;
      if (InternetMatches(searched, e.address, alias)) {
        match = e.record;
        owner = e.owner;
        break;
      }
    }
  } else {
    fs::File file = OpenDirectoryFile(state, kInternetFile, kModeDenyWrite);
    const std::int32_t count = RecordCount(file, AddressRecord::kSize, kInternetFile);
    AddressRecord rec;
    for (std::int32_t n = from; n < count; ++n) {
      ThrowIfIoError(ReadRecordAt(file, n, rec.Data(), AddressRecord::kSize),
                     std::string("Read ") + kInternetFile);
      if (rec.Owner() == 0) continue;
      if (InternetMatches(searched, NormalisedKey(rec.Address()), alias)) {
        match = n;
        owner = rec.Owner();
        break;
      }
    }
    // Closed before the user and group files are opened, so this one is not held against writers
    // any longer than the search takes.
    ThrowIfIoError(file.Close(), std::string("Close ") + kInternetFile);
  }
  if (match < 0) return kLookupNotFound;
  // Set before the owner is looked at, so a caller can go on past a deleted or inactive user.
  // Without a match it is left alone.
  position = match;

  // ReadUserRecord takes the record number from here and then overwrites the whole record, this
  // field included.
  user.SetId(owner);
  const std::int16_t found = ReadUserRecord(state, user);
  if (found == -1) return kLookupUserDeleted;
  if (found == -2) return kLookupUserInactive;
  if (match != user.PrimaryInternetAddress())
    ReadInternetAddressRecord(state, user.PrimaryInternetAddress(), address, maxLength);
  // By now address already holds the primary one; only gatewayAddress is left untouched on this
  // return.
  if (user.PrimaryGatewayAddress() <= 0) return kLookupNoOtherAddress;
  ReadGatewayAddressRecord(state, user.PrimaryGatewayAddress(), gatewayAddress, gatewayMaxLength);
  return kLookupFound;
}

// The counterpart from the gateway side. Keys are compared after CutKey, there is no alias, and
// the first owned match decides, with no way to continue behind it.
std::int16_t FindUserByGatewayAddress(GatewayState& state, std::string& address, std::size_t maxLength, UserRecord& user,
                                      std::string& internetAddress, std::size_t internetMaxLength) {
  // Done first, so that a lookup without a match leaves no earlier user's data in the record.
  ClearUserRecord(user);
  const std::string key = CutKey(NormalisedKey(address));

  std::int32_t match = -1, owner = 0;
  if (state.Settings.MemoryQor) {
    AddressIndex& index = state.Indexes().gateway;
    index.Refresh(state);
    for (const AddressIndex::Entry& e : index.entries) {
      if (e.owner == 0) continue;
      if (e.address == key) {
        match = e.record;
        owner = e.owner;
        break;
      }
    }
  } else {
    fs::File file = OpenDirectoryFile(state, kGatewayFile, kModeDenyWrite);
    const std::int32_t count = RecordCount(file, AddressRecord::kSize, kGatewayFile);
    AddressRecord rec;
    for (std::int32_t n = 0; n < count; ++n) {
      ThrowIfIoError(ReadRecordAt(file, n, rec.Data(), AddressRecord::kSize),
                     std::string("Read ") + kGatewayFile);
      if (rec.Owner() == 0) continue;
      // The index holds its keys already cut; here every record has to be normalised and cut as it
      // is read.
      if (CutKey(NormalisedKey(rec.Address())) == key) {
        match = n;
        owner = rec.Owner();
        break;
      }
    }
    ThrowIfIoError(file.Close(), std::string("Close ") + kGatewayFile);
  }
  if (match < 0) return kLookupNotFound;

  user.SetId(owner);
  const std::int16_t found = ReadUserRecord(state, user);
  if (found == -1) return kLookupUserDeleted;
  if (found == -2) return kLookupUserInactive;
  // The match may be a secondary address of the user; the caller then gets the primary one in its
  // place.
  if (match != user.PrimaryGatewayAddress())
    ReadGatewayAddressRecord(state, user.PrimaryGatewayAddress(), address, maxLength);
  if (user.PrimaryInternetAddress() < 1) return kLookupNoOtherAddress;
  ReadInternetAddressRecord(state, user.PrimaryInternetAddress(), internetAddress, internetMaxLength);
  return kLookupFound;
}

// Gives other code the very key that the gateway lookup compares, so both agree on which addresses
// are equal.
std::string GatewayAddressKey(std::string_view address) { return CutKey(NormalisedKey(std::string(address))); }

std::int32_t ReadInternetAddressRecord(GatewayState& state, std::int32_t record, std::string& text, std::size_t maxLength) {
  return ReadAddressRecord(state, kInternetFile, record, text, maxLength);
}

std::int32_t ReadGatewayAddressRecord(GatewayState& state, std::int32_t record, std::string& text, std::size_t maxLength) {
  return ReadAddressRecord(state, kGatewayFile, record, text, maxLength);
}

// Reads the record that user.Id() names and fills in the group's values. Gives 0, -1 for a deleted
// user or -2 for one whose gateway is off; file errors of the user record throw.
std::int16_t ReadUserRecord(GatewayState& state, UserRecord& user) {
  {
    fs::File file = OpenDirectoryFile(state, kUserFile, kModeDenyWrite);
    ThrowIfIoError(ReadRecordAt(file, user.Id(), user.Data(), UserRecord::kSize),
                   std::string("Read ") + kUserFile);
    ThrowIfIoError(file.Close(), std::string("Close ") + kUserFile);
  }
  // The number now comes from the file, where DeleteUser stores 0. The group's values are not
  // merged in this case.
  if (user.Id() <= 0) return -1;

  UserRecord group;
  fs::File file = OpenDirectoryFile(state, kGroupFile, kModeDenyWrite);
  // A group that cannot be read is replaced by group 0, in the user record in memory too; if group
  // 0 fails as well, the error is thrown.
  if (ReadRecordAt(file, user.GroupNo(), group.Data(), UserRecord::kSize) != 0) {
    user.SetGroupNo(0);
    ThrowIfIoError(ReadRecordAt(file, 0, group.Data(), UserRecord::kSize),
                   std::string("Read ") + kGroupFile);
  }
  ThrowIfIoError(file.Close(), std::string("Close ") + kGroupFile);
  MergeGroupValues(user, group);
  // Tested after the merge, since the user's own field may only refer to the group.
  return user.GatewayActive() == 0 ? -2 : 0;
}

// Frees every address the user owns in both files and blanks the user's number in its slot, all in
// one save. Numbers below 1 are refused before anything is opened.
bool DeleteUser(GatewayState& state, const UserRecord& user) {
  const std::int32_t id = user.Id();
  if (id < 1) return false;
  // The directory's save: refused on a damaged directory, the addresses
  // freed only once the record no longer names them.
  DirectorySave save(state);
  for (DirectoryFileKind kind : {DirectoryFileKind::kGatewayAddress, DirectoryFileKind::kInternetAddress}) {
    // A copy, so the changes put into the save during the loop do not disturb what it reads.
    const std::vector<std::uint8_t> bytes = save.Bytes(kind);
    AddressRecord rec;
    for (std::size_t n = 1; n < bytes.size() / AddressRecord::kSize; ++n) {
      std::copy_n(bytes.data() + n * AddressRecord::kSize, AddressRecord::kSize, rec.Data());
      if (rec.Owner() != id) continue;
      // Only the owner is cleared. The text stays in the slot, which is why searches must check
      // the owner before the address.
      rec.SetOwner(0);
      save.PutAddress(kind, std::int32_t(n), rec);
    }
  }
  // The caller's record keeps its number; the changed copy goes to the slot of the old one.
  UserRecord deleted = user;
  deleted.SetId(0);
  save.PutUser(id, deleted);
  save.Commit();
  return true;
}

// Gives 0 or the file system's code; on failure stamp is not touched.
int FileWriteStamp(std::string_view fileName, std::int32_t& stamp) {
  std::int64_t nanos = 0;
  const int rc = fs::GetFileTimeNanos(fileName, &nanos);
  if (rc != 0) return rc;
  // The stamp is the low 32 bits of the write time in 100 ns ticks.
  stamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(nanos / 100)));
  return 0;
}

void StartGatewayCore(GatewayState& state) {
  // A program that named no gateway directory works in its current one.
  std::string current;
  // Only an empty directory is filled in, cut to 255 characters; if the current one cannot be had,
  // it stays empty.
  if (state.GatewayDir.empty() && fs::CurrentDirectory(&current) == 0)
    state.GatewayDir = current.substr(0, 255);
  // Entries from an earlier start may belong to another directory; dropping them makes the next
  // lookup read the files.
  ReleaseAddressIndexes(state);
}

void EndGatewayCore(GatewayState& state) { ReleaseAddressIndexes(state); }

// Can be called at any time between lookups: an index that was dropped is rebuilt by its next
// Refresh.
void ReleaseAddressIndexes(GatewayState& state) {
  state.Indexes().internet.Release();
  state.Indexes().gateway.Release();
}

}  // namespace qor::core
