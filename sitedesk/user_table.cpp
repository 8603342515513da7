/*
 * Turns the user, group and address files into a sorted list of users that a page can go on
 * holding while a newer list replaces it. A build takes the address files' stamps, counts the
 * active users to bound the table, joins each user with its group and primary address, sorts, and
 * publishes rows and stamps together. A refresh builds only when the current stamps differ from
 * the published ones. buildMu_ is taken before mu_, and mu_ is not held during file work, so
 * readers do not wait for a build. A signature change skips the build and swaps in an altered
 * copy.
 */
#include "sitedesk/user_table.h"

#include <algorithm>

#include "platform/fs/fs.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/user_access.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace fs = platform::fs;
using core::UserRecord;

namespace {

constexpr int kTries = 11;
constexpr int kTableTries = 10;
constexpr std::size_t kNameWidth = 39;
constexpr std::size_t kAddressWidth = 149;
// Records read from PRIV.DB at a time.
constexpr std::size_t kBatch = 256;

std::string Cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// Every whole record of an open PRIV.DB from record `first` on, in
// batches; false when a read fails.
template <typename Visit>
bool ForEachUser(fs::File& file, std::int32_t first, Visit visit) {
  // Widened before multiplying, so a high record number cannot overflow 32 bits.
  if (file.Seek(std::int64_t(first) * UserRecord::kSize) != fs::kOk) return false;
  std::vector<std::uint8_t> buf(kBatch * UserRecord::kSize);
  std::int32_t n = first;
  for (;;) {
    std::size_t done = 0;
    if (file.Read(buf.data(), buf.size(), &done) != fs::kOk) return false;
    const std::size_t whole = done / UserRecord::kSize;
    for (std::size_t i = 0; i < whole; ++i, ++n) {
      UserRecord r;
      std::copy_n(buf.data() + i * UserRecord::kSize, UserRecord::kSize, r.Data());
      visit(n, r);
    }
    // A read shorter than the buffer is taken as the end of the file, and a partial record at the
    // tail is dropped. With exactly 256 records the first read is full and a second one, returning
    // nothing, ends the loop.
    if (done < buf.size()) return true;
  }
}

// GROUP.DB by record position; beyond the end (or before it) a group of
// zeros, as a read of that position gives.
class GroupsByNumber {
 public:
  // Keeps a reference, so the string must outlive this object.
  explicit GroupsByNumber(const std::string& bytes) : bytes_(bytes) {}
  UserRecord At(std::int32_t n) const {
    UserRecord r;
    if (n < 0) return r;
    const std::size_t at = std::size_t(n) * UserRecord::kSize;
    if (at >= bytes_.size()) return r;
    // A last record cut short gives the bytes it has; the rest of r stays as constructed.
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at,
                std::min(UserRecord::kSize, bytes_.size() - at), r.Data());
    return r;
  }

 private:
  const std::string& bytes_;
};

bool NamesSignature(std::string_view file) { return !file.empty() && !platform::text::EqualsNoCase(file, "none"); }

}  // namespace

// A failed query becomes -1, so a file that stays missing compares as unchanged, while one that
// appears or vanishes counts as a change.
FileStamp AddressFileStamp(SitedeskState& state, const char* file) {
  FileStamp s;
  const std::string path = state.Path(std::string("GATES\\") + file);
  if (fs::GetFileSize(path, &s.size) != fs::kOk) s.size = -1;
  if (fs::GetFileTimeNanos(path, &s.mtime) != fs::kOk) s.mtime = -1;
  return s;
}

std::int32_t WebCountActiveUsers(SitedeskState& state) {
  WebUserDirectory& dir = state.Directory();
  std::vector<UserRecord> groupRecords;
  try {
    std::string bytes = dir.ReadWhole("GROUP.DB", kTries);
    for (std::size_t at = 0; at + UserRecord::kSize <= bytes.size(); at += UserRecord::kSize) {
      UserRecord g;
      std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, UserRecord::kSize, g.Data());
      // The first record, the default group, counts whatever its Id.
      if (g.Id() != 0 || at == 0) groupRecords.push_back(g);
    }
  } catch (const DirectoryFault&) {
    return 0;   // the groups cannot be loaded
  }
  // The group whose Id equals the user's GroupNo, first of the file.
  auto groupActive = [&](std::int32_t groupNo) {
    // The first group with a matching Id decides, even when it is inactive; later duplicates are
    // not looked at.
    for (const UserRecord& g : groupRecords)
      if (g.Id() == groupNo) return g.GatewayActive() == 1;
    return false;
  };
  std::int32_t count = 0;
  try {
    fs::File f = dir.OpenFile("PRIV.DB", fs::Access::kRead, fs::Share::kDenyWrite, kTries);
    bool ok = ForEachUser(f, 0, [&](std::int32_t, const UserRecord& r) {
      if (r.Id() == 0) return;
      // A user's own 1 is enough; the group is asked only when the field holds the inherit value,
      // so 0 stays inactive in an active group.
      if (r.GatewayActive() == 1 || (r.GatewayActive() == core::kGroupValue8 && groupActive(r.GroupNo()))) ++count;
    });
    if (!ok) return -1;
  } catch (const DirectoryFault&) {
    return -1;
  }
  return count;
}

void UserTable::BuildUserTable() {
  std::lock_guard<std::mutex> build(buildMu_);
  BuildLocked();
}

void UserTable::RefreshUserTableIfChanged() {
  // Checked before taking buildMu_, so a page that finds nothing changed does not wait for a
  // running build.
  if (!Changed()) return;
  std::lock_guard<std::mutex> build(buildMu_);
  // Another page may have rebuilt it while this one waited.
  if (!Changed()) return;
  // Read before the build, because the sort order comes from the settings.
  state_.ReadSitedeskSettings(false);
  BuildLocked();
}

bool UserTable::Changed() const {
  // Both stamps are taken before mu_ is locked, which keeps disk access out of the table lock.
  FileStamp inet = AddressFileStamp(state_, "PRIV.INT");
  FileStamp gw = AddressFileStamp(state_, "PRIV.QOR");
  std::lock_guard<std::mutex> lock(mu_);
  return !(inet == internetStamp_) || !(gw == gatewayStamp_);
}

void UserTable::UpdateSignature(const UserRecord& r, const UserRecord& group) {
  const std::string sig = r.SignatureFile();
  const bool has = NamesSignature(sig.empty() ? group.SignatureFile() : sig);
  std::lock_guard<std::mutex> lock(mu_);
  // A user who is not in the table has no row to change; the next build reads the field from
  // PRIV.DB.
  auto at = std::find_if(rows_->begin(), rows_->end(), [&](const UserTableEntry& e) { return e.id == r.Id(); });
  if (at == rows_->end() || at->hasSignature == has) return;
  // Pages hold the table they began with: the changed one is a copy.
  auto next = std::make_shared<UserTableRows>(*rows_);
  (*next)[std::size_t(at - rows_->begin())].hasSignature = has;
  rows_ = std::move(next);
}

std::shared_ptr<const UserTableRows> UserTable::Rows() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rows_;
}

// The caller must hold buildMu_. mu_ must be free, since it is locked here for the swap.
void UserTable::BuildLocked() {
  WebLogger& log = state_.Log();
  WebUserDirectory& dir = state_.Directory();
  log.Log(kProgramTag, 0, "Reading and sorting the user database");
  // Taken before the files are read: a change made during the build makes
  // the next page build again.
  const FileStamp inetStamp = AddressFileStamp(state_, "PRIV.INT");
  const FileStamp gwStamp = AddressFileStamp(state_, "PRIV.QOR");
  const int sortUser = state_.Settings()->settings.sortUser;

  auto rows = std::make_shared<UserTableRows>();
  const std::int32_t active = WebCountActiveUsers(state_);
  // One more than the count, and at least 1: 30 active users give room for 31, and a failed count
  // of -1 gives 1.
  const std::size_t room = std::size_t(std::max<std::int32_t>(active + 1, 1));
  // The cap of 1,048,576 limits only the memory reserved ahead; the row limit is room itself.
  rows->reserve(std::min<std::size_t>(room, 1u << 20));
  try {
    // Addresses and groups are loaded outside the inner try, so a fault in either reaches the
    // outer handler, which empties the table and rethrows.
    std::vector<core::AddressRecord> addresses = dir.WebLoadInternetAddresses();
    const std::string groupBytes = dir.ReadWhole("GROUP.DB", kTableTries);
    GroupsByNumber groups(groupBytes);
    std::optional<fs::File> users;
    try {
      users.emplace(dir.OpenFile("PRIV.DB", fs::Access::kRead, fs::Share::kDenyWrite, kTableTries));
    } catch (const DirectoryFault&) {
      // An unreadable user file lists nobody.
    }
    if (users) {
      // Starts at record 1, so record 0 is never listed, although the count above includes it if
      // its Id is not 0.
      ForEachUser(*users, 1, [&](std::int32_t, const UserRecord& r) {
        if (r.Id() == 0) return;
        // Found by position in GROUP.DB, not by Id as in the count, so a deleted group's remaining
        // values still apply to its users.
        const UserRecord g = groups.At(r.GroupNo());
        const bool inGateway =
            r.GatewayActive() == 1 || (r.GatewayActive() == core::kGroupValue8 && g.GatewayActive() == 1);
        const bool onWeb =
            r.WebVisible() == 1 || (r.WebVisible() == core::kGroupValue16 && g.WebVisible() == 1);
        if (!inGateway || !onWeb || rows->size() >= room) return;
        UserTableEntry e;
        e.firstName = Cut(OemShortToAnsi(r.FirstName()), kNameWidth);
        e.lastName = Cut(OemShortToAnsi(r.LastName()), kNameWidth);
        // The user record holds an index into the address list; one outside the list leaves the
        // address empty.
        const std::int32_t p = r.PrimaryInternetAddress();
        if (p >= 0 && std::size_t(p) < addresses.size())
          e.internetAddress = Cut(OemShortToAnsi(addresses[std::size_t(p)].Address()), kAddressWidth);
        e.groupNo = r.GroupNo();
        const std::string sig = r.SignatureFile();
        // The group's field is used only when the user's own is empty. A user's own "none"
        // therefore overrides a group that has a signature.
        e.hasSignature = NamesSignature(sig.empty() ? g.SignatureFile() : sig);
        e.id = r.Id();
        rows->push_back(std::move(e));
      });
    }
  } catch (const DirectoryFault&) {
    // The old table is gone either way; the stamps stay, so the next page tries again.
    std::lock_guard<std::mutex> lock(mu_);
    rows_ = std::make_shared<UserTableRows>();
    throw;
  }
  log.Log(kProgramTag, 1, "Starting to sort the user database.");
  // For Anna Berg the key is "Anna Berg" when sortUser is 1 and "Berg Anna" for any other value.
  auto key = [sortUser](const UserTableEntry& e) {
    return sortUser == 1 ? e.firstName + " " + e.lastName : e.lastName + " " + e.firstName;
  };
  // Each key is built once and paired with its row's index, so comparisons do not join strings
  // again. The stable sort keeps equal names in file order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) keys.emplace_back(key((*rows)[i]), i);
  // char_traits<char> compares as unsigned bytes: byte by byte, with case.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto sorted = std::make_shared<UserTableRows>();
  sorted->reserve(rows->size());
  for (const auto& k : keys) sorted->push_back(std::move((*rows)[k.second]));
  log.Log(kProgramTag, 2, "Sorting Ready.");

  // Rows and stamps change under one lock, so Changed() compares against the stamps of a single
  // build.
  std::lock_guard<std::mutex> lock(mu_);
  rows_ = std::move(sorted);
  internetStamp_ = inetStamp;
  gatewayStamp_ = gwStamp;
}

}  // namespace qor::sitedesk
