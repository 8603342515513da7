/*
 * Keeps one user record as the working copy of a form, from opening to saving. Open loads the
 * current user or sets up a new one, the other methods turn fields into list items and texts and
 * back, and Save takes the form's entries and writes the user with all address rows in one
 * DirectorySave. work_ holds ANSI text, while opened_ holds the record as it is on disk, to notice
 * changes by other programs. The state is shared with the console: Open sets its current group,
 * and Save sets its current user. DeleteStored writes at once and does not wait for Save.
 */
#include "admin/console/user_profile.h"

#include <algorithm>

#include "admin/console/admin_state.h"
#include "admin/console/encryption_identity.h"
#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using core::DirectoryFileKind;

namespace {

constexpr std::size_t kAddressLength = 251;
constexpr int kMaxMciAccounts = 11;
constexpr std::string_view kMissingAddress = "Internet address is missing.";

bool Check(AdminState& s, DirectoryFileKind kind) {
  return core::CheckFile(s.gateway, core::DirectoryFileName(s.gateway, kind), true, false) == 0;
}

// Record n of a file, or throws.
template <typename File, typename Record>
void ReadAt(File& f, std::int32_t n, Record& r) {
  f.Seek(n);
  int rc = f.Read(r);
  if (rc != 0) core::ThrowIfIoError(rc, "Read of " + f.Name());
}

// Opens a file variable for the length of a scope.
template <typename File>
struct Opened {
  File& f;
  explicit Opened(File& file) : f(file) {
    f.Assign();
    f.Reset();
  }
  // An error on closing is swallowed: an exception that leaves a destructor would end the program,
  // and this one also runs while another error is on its way up.
  ~Opened() {
    try {
      f.Close();
    } catch (const core::IoError&) {
    }
  }
};

}  // namespace

// The record number an append gets: the memory copy does not see records
// another program (the web server) appended meanwhile; the file does.
std::int32_t AppendSlot(AdminState& s, core::RecordFileBase& f, core::DirectoryFileKind kind, std::size_t size) {
  // The larger of the two counts wins: with 10 records in memory and 12 full records in the file
  // the answer is 12. The division drops an incomplete record at the end. When the size cannot be
  // read, the count from memory stands.
  std::int32_t n = f.Size();
  std::int64_t bytes = 0;
  if (platform::fs::GetFileSize(core::DirectoryFileName(s.gateway, kind), &bytes) == 0)
    n = std::max<std::int32_t>(n, std::int32_t(bytes / std::int64_t(size)));
  return n;
}

namespace {

// The byte fields mark "as the group" with 255 and the 16-bit fields with -1; this gives ItemOf
// one form for both.
int SignedByte(std::uint8_t v) { return v == 255 ? -1 : v; }

}  // namespace

UserProfile::UserProfile(AdminState& state) : s_(state) {}

bool UserProfile::OpenTests() {
  for (DirectoryFileKind k : {DirectoryFileKind::kGroup, DirectoryFileKind::kUser,
                              DirectoryFileKind::kGatewayAddress, DirectoryFileKind::kInternetAddress})
    if (!Check(s_, k)) return false;
  return true;
}

bool UserProfile::Open() {
  if (!OpenTests()) return false;
  work_ = core::UserRecord();
  if (s_.currentUser >= 1) {
    Opened<core::UserRecordFile> f(s_.gateway.Users.UserFile);
    ReadAt(f.f, s_.currentUser, work_);
    // Taken before the conversion from OEM, because ChangedSinceOpened compares it with the raw
    // record on disk.
    opened_ = work_;
    core::RecordFromOem(work_);
    // The group shown follows the user that was opened, whatever group was current before.
    s_.currentGroup = work_.GroupNo();
    isNew_ = false;
  } else {
    // The record number is taken at OK, so that nobody else can get it meanwhile.
    core::InitUserRecord(work_, false);
    // 0 stands for "no number yet" until Save claims one.
    work_.SetId(0);
    work_.SetGroupNo(s_.currentGroup);
    work_.SetFirstName("New");
    work_.SetLastName("User");
    isNew_ = true;
  }
  return true;
}

// One of the two names is enough, but it must have something left after normalising.
bool UserProfile::OkEnabled(const std::string& first, const std::string& last) {
  return !core::NormalisedKey(first).empty() || !core::NormalisedKey(last).empty();
}

std::string UserProfile::Header(const std::string& first, const std::string& last) const {
  if (isNew_ && !OkEnabled(first, last)) return "New User";
  return first + " " + last;
}

// Record 0 is always listed, later ones only with an id above 0. Each item carries its record
// number, not its place in the list: with record 2 unused, the items hold 0, 1 and 3.
std::vector<GroupItem> UserProfile::Groups() {
  std::vector<GroupItem> out;
  if (!Check(s_, DirectoryFileKind::kGroup)) return out;
  Opened<core::UserRecordFile> f(s_.gateway.Users.GroupFile);
  std::int32_t count = f.f.Size();
  core::UserRecord r;
  for (std::int32_t i = 0; i < count; ++i) {
    ReadAt(f.f, i, r);
    core::RecordFromOem(r);
    if (i == 0 || r.Id() > 0) out.push_back({r.FirstName(), i, r.GatewayActive() == 1});
  }
  return out;
}

// The primary address comes first because WriteAddressRows makes the first row the primary one
// when saving. A primary number of 0 means an empty list, without a search of the file.
std::vector<AddressRow> UserProfile::Addresses(bool internet) {
  std::vector<AddressRow> out;
  std::int32_t primary = internet ? work_.PrimaryInternetAddress() : work_.PrimaryGatewayAddress();
  if (primary == 0) return out;
  core::AddressRecordFile& file =
      internet ? s_.gateway.Users.InternetAddressFile : s_.gateway.Users.GatewayAddressFile;
  Opened<core::AddressRecordFile> f(file);
  std::int32_t count = f.f.Size();
  std::int32_t owner = s_.currentUser;
  // The text ends at the first zero byte; without one, find gives npos and the whole text is kept.
  auto text = [internet](const core::AddressRecord& r) {
    std::string t = r.Address();
    t = t.substr(0, t.find('\0'));
    if (!internet) core::OemToAnsiText(t);
    return t;
  };
  core::AddressRecord r;
  // A primary number past the end of the file, or one whose record has another owner, is not
  // shown.
  if (primary < count) {
    ReadAt(f.f, primary, r);
    if (r.Owner() == owner) out.push_back({text(r), primary});
  }
  // Records are searched from 1 in file order, passing over the primary so that it does not appear
  // twice.
  for (std::int32_t i = 1; i < count; ++i) {
    if (i == primary) continue;
    ReadAt(f.f, i, r);
    if (r.Owner() == owner) out.push_back({text(r), i});
  }
  return out;
}

// Reads the accounts from the section lines of the ini file, at most kMaxMciAccounts of them. When
// the file cannot be checked or read, the list is empty.
std::vector<std::string> UserProfile::MciAccounts() {
  std::vector<std::string> out;
  std::string ini = s_.gateway.IniPath();
  if (core::CheckFile(s_.gateway, ini, false, false) != 0) return out;
  std::string text;
  if (platform::fs::ReadFile(ini, &text) != 0) return out;
  std::size_t start = 0;
  while (start < text.size() && int(out.size()) < kMaxMciAccounts) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A view into text, which therefore must not change in the loop. start is moved on before any
    // continue, or a skipped line would be read forever.
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.find("[MCI:") == std::string_view::npos) continue;
    std::size_t colon = line.find(':'), close = line.find(']');
    if (close == std::string_view::npos || close < colon) continue;
    std::string account(line.substr(colon + 1, close - colon - 1));
    // An account without a hyphen gets one after three characters, and at most four more are kept:
    // "[MCI:1234567]" gives "123-4567".
    if (account.find('-') == std::string::npos)
      account = account.substr(0, 3) + "-" + (account.size() > 3 ? account.substr(3, 4) : "");
    out.push_back(account);
  }
  return out;
}

// Writes the number in the same form as MciAccounts, 1234567 as "123-4567", and shows it only if
// the ini file still lists that account; otherwise the item is "None".
std::string UserProfile::AccountText(std::int32_t account, const std::vector<std::string>& accounts) {
  if (account == -1) return "Group Account";
  if (account <= 0) return "None";
  std::string d = std::to_string(account);
  std::string shown = d.substr(0, 3) + "-" + (d.size() > 3 ? d.substr(3, 4) : "");
  for (const std::string& a : accounts)
    if (a == shown) return a;
  return "None";
}

// The way back from AccountText: it skips the character at position 3, so "123-4567" gives
// 1234567. At most seven digits are taken, which fits 32 bits. Anything that is not a digit makes
// the result 0, the value for no account.
std::int32_t UserProfile::AccountValue(const std::string& item) {
  if (item == "Group Account") return -1;
  if (item == "None") return 0;
  std::string digits = item.substr(0, 3) + (item.size() > 4 ? item.substr(4, 4) : "");
  std::int32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The record stores the pass phrase, "||" and the user id, but the pair is returned with the id
// first. Without the bars the whole text is the pass phrase, and the id is built below.
std::pair<std::string, std::string> UserProfile::IdentityFields() {
  std::string stored = work_.EncryptionIdentity();
  std::size_t bars = stored.find("||");
  std::string pass = stored.substr(0, bars);
  std::string id = bars == std::string::npos ? std::string() : stored.substr(bars + 2);
  // The notice about a missing address may have been stored as the id. It is cleared here so that
  // an address entered since then gives a real id.
  if (id == kMissingAddress) id.clear();
  if (!id.empty()) return {id, pass};
  if (core::CheckFile(s_.gateway, core::DirectoryFileName(s_.gateway, DirectoryFileKind::kInternetAddress), true,
                      false) != 0)
    return {"", ""};
  std::string address;
  std::int32_t primary = work_.PrimaryInternetAddress();
  if (primary > 0) {
    Opened<core::AddressRecordFile> f(s_.gateway.Users.InternetAddressFile);
    if (primary < f.f.Size()) {
      core::AddressRecord r;
      ReadAt(f.f, primary, r);
      address = r.Address();
    }
  }
  if (address.empty()) return {std::string(kMissingAddress), pass};
  std::string first = work_.FirstName(), last = work_.LastName();
  if (!first.empty()) id += first + " ";
  if (!last.empty()) id += last + " ";
  id += "<" + address + ">";
  return {id, pass};
}

// The items are 0 for on, 1 for off and 2 for the group's setting. The gateway value is a byte and
// has to pass through SignedByte first.
int UserProfile::StatusItem(Application app) const {
  int v = 0;
  switch (app) {
    case Application::kGateway: v = SignedByte(work_.GatewayActive()); break;
    case Application::kTranslator: v = work_.TranslatorActive(); break;
    case Application::kEncryption: v = work_.EncryptionActive(); break;
    case Application::kPagehand: v = work_.PagehandActive(); break;
  }
  return ItemOf(v, 1);
}

// The reverse of StatusItem: items 0, 1 and 2 give 1, 0 and -1. A byte cannot hold -1, so the
// gateway takes kByteMarker instead. Any other item, such as -1 for no choice, changes nothing.
void UserProfile::SetStatusItem(Application app, int item) {
  if (item < 0 || item > 2) return;
  int v = item == 2 ? -1 : 1 - item;
  switch (app) {
    case Application::kGateway: work_.SetGatewayActive(v < 0 ? kByteMarker : std::uint8_t(v)); break;
    case Application::kTranslator: work_.SetTranslatorActive(std::int16_t(v)); break;
    case Application::kEncryption: work_.SetEncryptionActive(std::int16_t(v)); break;
    case Application::kPagehand: work_.SetPagehandActive(std::int16_t(v)); break;
  }
}

bool UserProfile::DeleteStored(bool internet, std::int32_t record) {
  // A row that was never saved has no record number, so there is nothing to free and the call
  // succeeds.
  if (record < 1) return true;
  DirectoryFileKind kind = internet ? DirectoryFileKind::kInternetAddress : DirectoryFileKind::kGatewayAddress;
  if (!Check(s_, kind)) return false;
  try {
    // Freed through the save: its lock, and never on a damaged directory.
    core::DirectorySave save(s_.gateway);
    // The record is overwritten with an empty one, so the numbers of the other addresses, which
    // user records refer to, stay as they are.
    save.PutAddress(kind, record, core::AddressRecord());
    save.Commit();
    core::FollowSave(s_.gateway.Users, save);
  } catch (const core::IoError& e) {
    ui::MessageBox(e.what(), "Error", ui::Icon::kStop);
    return false;
  }
  return true;
}

// An empty name in the record means that the group's file is used; the form shows this as "Group
// File", and FileStored turns it back.
std::string UserProfile::FileShown(const std::string& stored) {
  return stored.empty() ? std::string("Group File") : stored;
}

// Any text whose normalised form begins with GROUP is stored as empty, so the shown "Group File"
// makes the round trip.
std::string UserProfile::FileStored(const std::string& typed) {
  return core::NormalisedKey(typed).starts_with("GROUP") ? std::string() : typed;
}

// Lists run from the highest value down, with the group's setting last. With top 2, the values 2,
// 1, 0 and -1 give items 0, 1, 2 and 3; values outside that range, such as 3 or -2, give -1, no
// choice.
int UserProfile::ItemOf(int value, int top) {
  int item = value < 0 ? top + 1 : top - value;
  return value < -1 || item < 0 || item > top + 1 ? -1 : item;
}

// Reads the file itself and not the copy in memory, which would not show what another program
// wrote. It opens with kDenyNone so that others can go on using the file. A short read, as for a
// number past the end, gives false, and *out may then be partly filled.
bool UserRecordOnDisk(const core::GatewayState& g, std::int32_t n, core::UserRecord* out) {
  if (n < 0) return false;
  namespace fs = platform::fs;
  fs::File f;
  const std::string name = fs::NativePath(g.Path(core::DirectoryFileName(g, DirectoryFileKind::kUser)));
  if (fs::Open(name, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &f) != 0) return false;
  std::size_t done = 0;
  const bool ok = f.Seek(static_cast<std::int64_t>(n) * core::UserRecord::kSize) == 0 &&
                  f.Read(out->Data(), core::UserRecord::kSize, &done) == 0 && done == core::UserRecord::kSize;
  f.Close();
  return ok;
}

namespace {

// The rows of one address list written through the save for the user
// `owner`: a row with a record number is rewritten there, a new one is
// appended and takes the number it got. The first row's number is the
// primary address (0 without rows).
std::int32_t WriteAddressRows(core::DirectorySave& save, DirectoryFileKind kind, std::vector<AddressRow>& rows,
                              std::int32_t owner, bool oem) {
  if (rows.empty()) return std::int32_t(0);
  std::int32_t primary = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    core::AddressRecord r;
    r.SetOwner(owner);
    std::string text = rows[i].text;
    if (oem) core::AnsiToOemText(text);
    // The limit is applied after the conversion to OEM, to the text in the form in which it is
    // stored.
    r.SetAddress(std::string_view(text).substr(0, kAddressLength));
    std::int32_t n = rows[i].record;
    if (n >= 1) save.PutAddress(kind, n, r);
    else n = save.AppendAddress(kind, r);
    rows[i].record = n;
    if (i == 0) primary = n;
  }
  return primary;
}

}  // namespace

// Address files are tested only when their page was loaded. The gateway file is also left out when
// there are no rows to write; the group and user files are needed for every save.
bool UserProfile::SaveFilesUsable(const ProfileEntries& e) {
  if (!Check(s_, DirectoryFileKind::kGroup)) return false;
  if (e.addressesLoaded && !e.gatewayRows.empty() && !Check(s_, DirectoryFileKind::kGatewayAddress)) return false;
  if (e.internetLoaded && !Check(s_, DirectoryFileKind::kInternetAddress)) return false;
  if (!Check(s_, DirectoryFileKind::kUser)) return false;
  return true;
}

// Both sides are raw records, as opened_ was taken before its conversion. A record that cannot be
// read now counts as unchanged here.
bool UserProfile::ChangedSinceOpened() const {
  core::UserRecord now;
  return UserRecordOnDisk(s_.gateway, s_.currentUser, &now) && !(now == opened_);
}

// Gives the record number of the first group whose normalised name matches. An empty or unknown
// name keeps the user's present group. Records count by the same rule as in Groups: 0 always,
// others with an id above 0.
std::int32_t UserProfile::GroupNumberOf(const std::string& groupName) {
  std::int32_t groupNo = work_.GroupNo();
  if (groupName.empty()) return groupNo;
  std::string key = core::NormalisedKey(groupName);
  Opened<core::UserRecordFile> f(s_.gateway.Users.GroupFile);
  std::int32_t count = f.f.Size();
  core::UserRecord g;
  for (std::int32_t i = 0; i < count; ++i) {
    ReadAt(f.f, i, g);
    core::RecordFromOem(g);
    if ((i == 0 || g.Id() > 0) && core::NormalisedKey(g.FirstName()) == key) {
      groupNo = i;
      break;
    }
  }
  return groupNo;
}

// Only pages that were loaded are stored; for the others work_ keeps what Open read, since their
// entries were never filled. An item below 0 means no choice and likewise leaves its field alone.
void UserProfile::StorePages(ProfileEntries& e, core::DirectorySave& save, std::int32_t number) {
  if (e.addressesLoaded)
    work_.SetPrimaryGatewayAddress(WriteAddressRows(save, DirectoryFileKind::kGatewayAddress, e.gatewayRows, number, true));
  if (e.optionsLoaded) {
    // Items 0 and 1 give 1 and 0, and item 2 gives the group marker. The envelope list below has
    // one value more: items 0, 1 and 2 give 2, 1 and 0, and item 3 the marker.
    if (e.exportItem >= 0) work_.SetUserExport(e.exportItem == 2 ? kByteMarker : std::uint8_t(1 - e.exportItem));
    if (e.envelopeItem >= 0)
      work_.SetEnvelopeInfo(e.envelopeItem == 3 ? kByteMarker : std::uint8_t(2 - e.envelopeItem));
    work_.SetLocalSize(SizeStored(e.localSize, "GROUPSIZE"));
  }
  if (e.internetLoaded) {
    work_.SetInternetSize(SizeStored(e.internetSize, "GROUP"));
    work_.SetPrimaryInternetAddress(
        WriteAddressRows(save, DirectoryFileKind::kInternetAddress, e.internetRows, number, true));
    if (e.realNameItem >= 0) work_.SetRealNameInAddress(std::int16_t(e.realNameItem == 2 ? -1 : 1 - e.realNameItem));
  }
  if (e.mciLoaded) {
    work_.SetMciAccount(AccountValue(e.account));
    work_.SetMciMailSize(SizeStored(e.mailSize, "GROUP"));
    work_.SetMciFaxSize(SizeStored(e.faxSize, "GROUP"));
    work_.SetMciTelexSize(SizeStored(e.telexSize, "GROUP"));
    work_.SetMciPostalSize(SizeStored(e.postalSize, "GROUP"));
    work_.SetMciCourierSize(SizeStored(e.courierSize, "GROUP"));
    work_.SetMciChargeCode(e.chargeIsGroup ? std::string() : e.chargeCode.substr(0, 20));
  }
  if (e.sitedeskLoaded) {
    work_.SetWebPassword(e.webPassword);
    if (e.visibleItem >= 0) work_.SetWebVisible(std::int16_t(e.visibleItem == 2 ? -1 : 1 - e.visibleItem));
  }
  if (e.encryptionLoaded) work_.SetEncryptionIdentity(JoinIdentity(e.passPhrase, e.userId));
}

void UserProfile::WriteUser(ProfileEntries& e, core::DirectorySave& save, std::int32_t number) {
  // Row numbers of this attempt, given back when it fails.
  std::vector<std::pair<AddressRow*, std::int32_t>> before;
  // Holds pointers into the two vectors, so no row may be added or removed until this method ends.
  // WriteAddressRows only changes rows in place.
  for (auto* rows : {&e.gatewayRows, &e.internetRows})
    for (AddressRow& row : *rows) before.emplace_back(&row, row.record);
  try {
    // Must run before the copy is made, because it writes the addresses and puts their numbers
    // into work_ as the primary ones.
    StorePages(e, save, number);
    // The conversion to OEM is done on a copy, so work_ stays in ANSI for the form and for another
    // attempt.
    core::UserRecord out = work_;
    core::RecordToOem(out);
    save.PutUser(number, out);
    save.Commit();
    // The form's own write is what the file holds now.
    opened_ = out;
  } catch (const core::IoError&) {
    // A row appended in the failed attempt goes back to -1. If it kept its number, the next
    // attempt would rewrite a record that was never committed instead of appending one.
    for (auto& [row, record] : before) row->record = record < 1 ? -1 : record;
    if (isNew_) work_.SetId(0);
    throw;
  }
}

// Returns kRefused after a failed file test or an I/O error, and kChangedElsewhere when the record
// on disk differs from the one opened. The caller can then ask and call again with
// overwriteChanges set. A new user has no earlier record to compare with.
ProfileSave UserProfile::Save(ProfileEntries& e, bool overwriteChanges) {
  // Every file this save writes is tested before anything is written.
  if (!SaveFilesUsable(e)) return ProfileSave::kRefused;
  // A change another program made while the form was open is not written
  // over unasked.
  if (!isNew_ && !overwriteChanges && ChangedSinceOpened()) return ProfileSave::kChangedElsewhere;
  try {
    // The group is found before the save holds the directory's files.
    const std::int32_t groupNo = GroupNumberOf(e.groupName);
    // One save of the core: the directory's write lock for the whole save,
    // a damaged directory refused, the new user's number claimed before any
    // address names it, nothing written unless everything is.
    core::DirectorySave save(s_.gateway);
    std::int32_t number = s_.currentUser;
    if (isNew_) {
      // The number is needed before WriteUser, since every address row stores it as its owner.
      // Only a new user gets a fresh start time for the statistics.
      number = save.ClaimUser();
      work_.SetStatisticsStart(core::DosNow());
    }
    work_.SetId(number);
    work_.SetFirstName(e.firstName);
    work_.SetLastName(e.lastName);
    work_.SetSignatureFile(FileStored(e.signature));
    work_.SetAutoReplyFile(FileStored(e.autoReply));
    work_.SetOrganization(e.organization);
    work_.SetGroupNo(groupNo);
    WriteUser(e, save, number);
    // Reached only after a successful commit, since WriteUser passes errors on. The current user
    // therefore changes only once the record is really stored.
    core::FollowSave(s_.gateway.Users, save);
    s_.currentUser = number;
  } catch (const core::IoError& err) {
    ui::MessageBox(std::string("The user was not saved.\r\n") + err.what(), "Error", ui::Icon::kStop);
    return ProfileSave::kRefused;
  }
  return ProfileSave::kSaved;
}

}  // namespace qor::admin
