/*
 * Runs one of four commands on a gateway's user directory and hands back its exit code and its
 * texts. Run parses the arguments and calls Generate, Add, List or Check, and each of these binds
 * a fresh GatewayState to the directory before it touches a file. Generate writes whole files in
 * bulk from a seeded generator, so its bytes depend on the order of the draws, while Add works
 * through a DirectorySave that must be committed. Text comes in as UTF-8, is stored in the OEM
 * code page and is turned back into UTF-8 for the list. An IoError in Generate, Add or List ends
 * as code 1 with the error text.
 */
#include "tools/qorusers/users_tool.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

#include "core/check_file.h"
#include "core/directory_check.h"
#include "core/directory_save.h"
#include "core/dos_time.h"
#include "core/gateway_settings.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/gateway_state.h"
#include "core/text_helpers.h"
#include "core/user_directory.h"
#include "core/user_record.h"
#include "platform/cmdline/usage.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"

namespace qor::tools::qorusers {

namespace fs = platform::fs;
namespace cp = platform::codepage;
using core::AddressRecord;
using core::AddressRecordFile;
using core::DirectoryFileKind;
using core::UserRecord;
using core::UserRecordFile;

namespace {

// Every generated record carries this date, so that a second run writes the
// same bytes.
core::DosDateTime FixedDate() {
  core::DateTimeParts parts;
  parts.year = 2026;
  parts.month = 1;
  parts.day = 5;
  parts.hour = 9;
  return core::PackDosDateTime(parts);
}

// The core names the user directory from the gateway directory it holds.
void BindGateway(core::GatewayState& state, const std::string& dir) {
  state.GatewayDir = dir;
  state.UserCacheOn = false;
  core::UserDirectory& d = state.Users;
  d.GroupFile.Assign();
  d.UserFile.Assign();
  d.InternetAddressFile.Assign();
  d.GatewayAddressFile.Assign();
}

// A small deterministic generator; the same seed gives the same directory on
// every machine.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed) {}
  // A linear congruential step: the unsigned arithmetic wraps modulo 2^64, which is intended. The
  // result is the top 31 bits, because the low bits of such a generator repeat after short
  // periods.
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1; n must not be 0. Each call moves the shared state on, so an extra or a
  // missing draw changes everything drawn after it.
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

// Names in UTF-8; they become code page 1252 for the record and 850 on disk.
constexpr std::string_view kFirstNames[] = {
    "Anna", "Jürgen", "Søren", "François", "José", "Åsa", "Björn", "Zoë", "Märta", "Lukas",
    "Chloé", "Øystein", "Inés", "Günther", "Renée", "Peter", "Maria", "Håkan", "Jörg", "Noémie",
    "Thomas", "Elif", "Ulrike", "Jan", "Karin", "Mikael", "Sophie", "Ángel", "Dörte", "Paul"};
// The draws pick names by position, so adding, removing or moving an entry in either name list
// changes the generated directories.
constexpr std::string_view kLastNames[] = {
    "Berg", "Müller", "Ångström", "Lefèvre", "Núñez", "Østergaard", "Schröder", "Weiß",
    "Nyström", "García", "Dubois", "Hoffmann", "Björklund", "Kühn", "Jensen", "Martín",
    "Fischer", "Löwe", "Sjöberg", "Brandt", "Çelik", "Keller", "Åberg", "Meier", "Strøm",
    "Vogel", "Lindqvist", "Pérez", "Zimmermann", "Hansen", "Größer", "Novák", "Roux", "Becker",
    "Olsson", "Wagner", "Lindgren", "Bauer", "Eriksson", "Marchand"};
struct GroupName {
  std::string_view name;        // UTF-8
  std::string_view postOffice;  // ASCII
};
// GroupLabel and PostOffice both index this table with (g - 1) modulo its length, which keeps a
// group's label and its post office together.
constexpr GroupName kGroups[] = {
    {"Headquarters", "HQ"},      {"Sales", "SALES"},        {"Vertrieb Süd", "VERTRIEB"},
    {"Support", "SUPPORT"},      {"Produktion", "PROD"},    {"Finance", "FINANCE"},
    {"Développement", "DEV"},    {"Marketing", "MKT"},      {"Logistik Nord", "LOGNORD"},
    {"Research", "RESEARCH"},    {"Kundendienst", "KD"},    {"Purchasing", "PURCH"},
    {"Legal", "LEGAL"},          {"Personal", "HR"},        {"Field Service", "FIELD"},
    {"Qualität", "QA"},          {"Training", "TRAIN"},     {"Export", "EXPORT"},
    {"Werk Växjö", "VAXJO"},     {"IT Services", "IT"},
};

// Group numbers start at 1, and past the end of the table the names repeat with a round number.
// With 20 entries, group 20 is "IT Services", group 21 is "Headquarters 2" and group 41 is
// "Headquarters 3".
std::string GroupLabel(std::int32_t g) {
  const std::size_t n = std::size(kGroups);
  std::string name(kGroups[static_cast<std::size_t>(g - 1) % n].name);
  if (static_cast<std::size_t>(g) > n) name += " " + std::to_string((g - 1) / std::int32_t(n) + 1);
  return name;
}

// Numbers repeat as in GroupLabel but without the blank, so group 21 is "HQ2". Group 0, the
// default group, has no entry in the table and gets a fixed name.
std::string PostOffice(std::int32_t g) {
  if (g <= 0) return "QOR";
  const std::size_t n = std::size(kGroups);
  std::string po(kGroups[static_cast<std::size_t>(g - 1) % n].postOffice);
  if (static_cast<std::size_t>(g) > n) po += std::to_string((g - 1) / std::int32_t(n) + 1);
  return po;
}

}  // namespace

std::string AsciiLower(std::string_view utf8) {
  // The core's digraphs spell ç as "_" and ø as "o"; an address wants the
  // letters a person writes for them.
  static constexpr std::pair<std::string_view, std::string_view> kOwn[] = {
      {"\u00E7", "c"}, {"\u00C7", "C"}, {"\u00F8", "oe"}, {"\u00D8", "Oe"}, {"\u00FF", "y"}};
  std::string name(utf8);
  // Each letter is replaced until none is left; the loop ends because no replacement contains the
  // letter it stands for. This has to happen before MakeAsciiName, which would spell these letters
  // its own way.
  for (const auto& [letter, ascii] : kOwn)
    for (std::size_t at; (at = name.find(letter)) != std::string::npos;) name.replace(at, letter.size(), ascii);
  std::string ansi = cp::Utf8ToAnsi(name);
  core::MakeAsciiName(ansi, true);
  std::string out;
  // Keeps ASCII letters and digits, the capitals made small, and drops the rest, blanks and
  // hyphens included. A name without such characters gives an empty string.
  for (char c : ansi) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) out += c;
    else if (u >= 'A' && u <= 'Z') out += static_cast<char>(u - 'A' + 'a');
  }
  return out;
}

namespace {

// Writes records first..first+count-1 of a file in one open, from a maker,
// in large pieces rather than one write per record.
template <typename File, typename Record, typename Make>
void WriteRun(File& file, std::int32_t first, std::int32_t count, Make make) {
  constexpr std::size_t kPiece = 1 << 20;
  // The core's file object serves here to find the file's name. It is closed again before the
  // separate write handle below opens the same file.
  file.Reset();
  const std::string name = file.Name();
  file.Close();
  fs::File out;
  // The file must exist already: CreateMissingDatabases has to run before the first WriteRun.
  core::ThrowIfIoError(fs::Open(name, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &out),
                       "Open of " + name);
  // Byte offset of the first record, widened to 64 bits before the multiplication so that a large
  // record number cannot overflow. A first of 1 leaves record 0 as it is.
  core::ThrowIfIoError(out.Seek(std::int64_t{first} * static_cast<std::int64_t>(Record::Size())), "Seek in " + name);
  std::string piece;
  // A piece is written as soon as it reaches kPiece, so it can exceed that by less than one
  // record. The reserve covers this, and append does not have to reallocate.
  piece.reserve(kPiece + Record::Size());
  // One record serves the whole run, so whatever make leaves unset keeps the value of the record
  // before it. The makers therefore assign a complete record first.
  Record r;
  // make is called once per record in rising number order. MakeUser depends on this, since its
  // draws follow from that order.
  for (std::int32_t i = 0; i < count; ++i) {
    make(first + i, r);
    piece.append(reinterpret_cast<const char*>(r.Data()), Record::Size());
    // The second condition writes the last, partly filled piece. With a count of 0 the loop does
    // not run and the file keeps its contents.
    if (piece.size() >= kPiece || i + 1 == count) {
      core::ThrowIfIoError(out.Write(piece), "Write to " + name);
      piece.clear();
    }
  }
  // The result of the close is checked too, because a write error may not show until then.
  core::ThrowIfIoError(out.Close(), "Close of " + name);
}

// The address goes from UTF-8 straight to the OEM code page, unlike the names of a user record,
// which are set in ANSI and converted by RecordToOem at the end.
AddressRecord MakeAddress(std::int32_t owner, std::string_view utf8) {
  AddressRecord a;
  a.SetOwner(owner);
  a.SetAddress(cp::Utf8ToOem(utf8));
  return a;
}

// Puts the fixed date into record 0 of a file the core just created.
void StampRecordZero(UserRecordFile& file) {
  // Record 0 is read, changed and written back, so its other fields stay as the core made them.
  file.Reset();
  UserRecord r;
  core::ThrowIfIoError(file.Read(r), "Read of " + file.Name());
  r.SetStatisticsStart(static_cast<std::int32_t>(FixedDate()));
  // The read has moved the position on to record 1; without this seek the write would land there.
  file.Seek(0);
  core::ThrowIfIoError(file.Write(r), "Write to " + file.Name());
  file.Close();
}

// Accepts whole numbers from min to 10000000 and leaves *value alone when it returns false. The
// upper limit also keeps the cast and a later users + 1 inside 32 bits.
bool ParseCount(const std::string& text, std::int32_t min, std::int32_t* value) {
  if (!core::IsInteger(text)) return false;
  long v = std::strtol(text.c_str(), nullptr, 10);
  // strtol stops at the largest long when the digits overflow, which is still above the limit, so
  // an overlong number is refused as well.
  if (v < min || v > 10000000) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

constexpr char kUsage[] =
    "usage: qorusers gen GATEWAYDIR --users N [--groups G]\n"
    "       qorusers add GATEWAYDIR --first F --last L --address A [--address A ...]\n"
    "                    [--group N] [--web-password P]\n"
    "       qorusers list GATEWAYDIR\n"
    "       qorusers check GATEWAYDIR\n";
// The answer to an option qorusers does not know.
constexpr char kUsageLine[] =
    "usage: qorusers gen|add|list|check GATEWAYDIR [--users N] [--groups G] [--first F --last L --address A ...]\n";

}  // namespace

bool IsGatewayAddress(const std::string& address) {
  std::size_t at = address.find('@');
  return at != std::string::npos && at > 0 && at + 1 < address.size() && address[at - 1] == ' ' &&
         address[at + 1] == ' ';
}

namespace {

// Groups 1..G; every fifth one is inactive, so both pictures show.
void WriteGroups(core::UserDirectory& d, std::int32_t groups, const UserRecord& fresh, std::int32_t date) {
  // The run starts at record 1 because record 0 is the default group, which the core has already
  // created.
  WriteRun<UserRecordFile, UserRecord>(d.GroupFile, 1, groups, [&](std::int32_t g, UserRecord& r) {
    // The full copy clears what the previous group left in the shared record.
    r = fresh;
    r.SetId(g);
    r.SetFirstName(cp::Utf8ToAnsi(GroupLabel(g)));
    r.SetOrganization("Example Corp.");
    r.SetSignatureFile("None");
    r.SetAutoReplyFile("None");
    // The two switches follow different cycles, so their combinations vary: group 4 has both off
    // after its gateway switch is on, group 5 is inactive with the translator on, and group 1 has
    // both on.
    r.SetGatewayActive(g % 5 == 0 ? 0 : 1);
    r.SetTranslatorActive(g % 4 == 1 ? 1 : 0);
    r.SetStatisticsStart(date);
    core::RecordToOem(r);
  });
}

// The users made so far: their addresses by number, and the numbers of
// those with a signature file.
struct MadeUsers {
  std::set<std::string> taken;   // the Internet addresses given
  // GenerateDirectory sizes both lists to users + 1 before the first user is made, so user n sits
  // at index n. Slot 0 stays empty, like the record 0 that user numbers skip.
  std::vector<std::string> gatewayAddresses, internetAddresses;
  std::vector<std::int32_t> signatures;
};

// The counters and switches of user n, drawn.
void DrawUserSettings(std::int32_t n, Draw& draw, UserRecord& r) {
  // One draw of 0 to 19 decides the switches: 0 to 12 gives both on (65%), 13 and 14 inactive, 15
  // and 16 hidden from the web, and 17 to 19 both taken from the group. It is drawn before the
  // counters, and that order is part of the result.
  std::uint32_t kind = draw.Below(20);
  r.SetMessagesSent(static_cast<std::int32_t>(draw.Below(500)));
  r.SetInternetUsage(static_cast<std::int32_t>(draw.Below(4000000)));
  r.SetLocalUsage(static_cast<std::int32_t>(draw.Below(1000000)));
  // Most users are active; some inactive, some hidden from the web, and
  // some take both switches from their group (255 / -1).
  if (kind < 13) {
    r.SetGatewayActive(1);
    r.SetWebVisible(1);
  } else if (kind < 15) {
    r.SetGatewayActive(0);
    r.SetWebVisible(1);
  } else if (kind < 17) {
    r.SetGatewayActive(1);
    r.SetWebVisible(0);
  }   // else: 255 and -1 from InitUserRecord
  // Kinds 3 and 4 lie inside the active range, so each of these extras goes to about one user in
  // twenty, and to active and visible ones.
  if (kind == 3) r.SetEncryptionActive(1);
  if (kind == 4) r.SetPagehandActive(1);
  // The test for every 25th user must match the one in MakeUser, which queues the number for
  // WriteSignatures. Otherwise a record would name a signature file that is not written.
  r.SetSignatureFile(n % 25 == 0 ? "SIGN\\U" + std::to_string(n) + ".SIG" : std::string("None"));
  r.SetAutoReplyFile("None");
}

// User n with gateway address n and Internet address n.
void MakeUser(std::int32_t n, std::int32_t groups, Draw& draw, const UserRecord& fresh, std::int32_t date,
              UserRecord& r, MadeUsers& made) {
  std::string_view first = kFirstNames[draw.Below(std::size(kFirstNames))];
  std::string_view last = kLastNames[draw.Below(std::size(kLastNames))];
  // The range is 0 to groups, with 0 for the default group. With no groups nothing is drawn here.
  std::int32_t group = groups > 0 ? static_cast<std::int32_t>(draw.Below(static_cast<std::uint32_t>(groups) + 1)) : 0;
  // Two thirds of those who drew group 0 move to group 1. With 3 groups this leaves 1/12 of the
  // users in group 0 and puts 5/12 in group 1 and 1/4 in each of the others. The extra draw
  // happens only for a user who drew 0.
  if (group == 0 && groups > 0 && draw.Below(3) != 0) group = 1;   // few in the default group
  r = fresh;
  r.SetId(n);
  r.SetFirstName(cp::Utf8ToAnsi(first));
  r.SetLastName(cp::Utf8ToAnsi(last));
  r.SetOrganization("Example Corp.");
  r.SetGroupNo(group);
  // These address records do not exist yet. GenerateDirectory writes one address per user into
  // each address file afterwards, in the same order, which makes the numbers right.
  r.SetPrimaryGatewayAddress(n);
  r.SetPrimaryInternetAddress(n);
  r.SetStatisticsStart(date);
  DrawUserSettings(n, draw, r);
  if (n % 25 == 0) made.signatures.push_back(n);
  // Converts the record once, after the last name has been set in ANSI.
  core::RecordToOem(r);

  std::string gw = std::string(last) + " " + std::string(first) + " @ " + PostOffice(group);
  std::string local = AsciiLower(first) + "." + AsciiLower(last);
  std::string inet = local + "@example.test";
  if (!made.taken.insert(inet).second) inet = local + "." + std::to_string(n) + "@example.test";
  made.gatewayAddresses[static_cast<std::size_t>(n)] = std::move(gw);
  made.internetAddresses[static_cast<std::size_t>(n)] = std::move(inet);
}

// Names of our own making in a folder we made: never searched for in
// another spelling. Nothing waits for the disk until the end.
void WriteSignatures(const std::string& dir, const MadeUsers& made) {
  const std::string signDir = fs::NativePath(fs::Join(dir, "SIGN"));
  for (std::int32_t n : made.signatures) {
    std::string path = fs::OwnName(signDir, "U" + std::to_string(n) + ".SIG");
    // The text is built in UTF-8 and converted to ANSI as a whole, whereas the same address in the
    // address file is in the OEM code page.
    std::string text = "-- \r\n" + made.gatewayAddresses[static_cast<std::size_t>(n)] + "\r\nExample Corp.\r\n";
    int rc = fs::WriteFileAtomicUnsynced(path, cp::Utf8ToAnsi(text));
    core::ThrowIfIoError(rc, "Write of " + fs::NativePath(path));
  }
}

void GenerateDirectory(const std::string& dir, core::GatewayState& state, std::int32_t users, std::int32_t groups) {
  // Creates the files that WriteRun later opens as existing ones, together with their record 0,
  // which is stamped next.
  core::CreateMissingDatabases(state);
  fs::MakeDirectories(fs::NativePath(fs::Join(dir, "SIGN")));
  core::UserDirectory& d = state.Users;
  StampRecordZero(d.GroupFile);
  StampRecordZero(d.UserFile);
  const std::int32_t date = static_cast<std::int32_t>(FixedDate());
  // Fresh records are made once and copied: making one reads the clock and
  // the time zone.
  UserRecord freshGroup, freshUser;
  core::InitUserRecord(freshGroup, true);
  core::InitUserRecord(freshUser, false);
  WriteGroups(d, groups, freshGroup, date);

  // One generator runs through all the users in number order. The first ten users are therefore
  // the same for 10 users as for 1000, as long as the number of groups is equal.
  Draw draw(20260105);
  MadeUsers made;
  made.gatewayAddresses.resize(static_cast<std::size_t>(users) + 1);
  made.internetAddresses.resize(static_cast<std::size_t>(users) + 1);
  // The users must come before the address files and the signatures, because MakeUser fills the
  // lists that those are written from.
  WriteRun<UserRecordFile, UserRecord>(d.UserFile, 1, users, [&](std::int32_t n, UserRecord& r) {
    MakeUser(n, groups, draw, freshUser, date, r, made);
  });
  WriteRun<AddressRecordFile, AddressRecord>(d.GatewayAddressFile, 1, users, [&](std::int32_t n, AddressRecord& a) {
    a = MakeAddress(n, made.gatewayAddresses[static_cast<std::size_t>(n)]);
  });
  WriteRun<AddressRecordFile, AddressRecord>(d.InternetAddressFile, 1, users, [&](std::int32_t n, AddressRecord& a) {
    a = MakeAddress(n, made.internetAddresses[static_cast<std::size_t>(n)]);
  });
  WriteSignatures(dir, made);
  // This single sync stands in for the syncs that the signature files skipped.
  core::ThrowIfIoError(fs::SyncFileSystem(dir), "Sync of " + dir);
}

}  // namespace

Outcome Generate(const std::string& dir, std::int32_t users, std::int32_t groups) {
  Outcome o;
  try {
    if (fs::MakeDirectories(dir) != 0) {
      o.code = 1;
      o.error = "qorusers: " + dir + " could not be created";
      return o;
    }
    core::GatewayState state;
    BindGateway(state, dir);
    // Has to be asked before GenerateDirectory, which creates this very file. A directory that
    // exists without it is accepted.
    if (fs::Exists(core::DirectoryFileName(state, DirectoryFileKind::kUser))) {
      o.code = 1;
      o.error = "qorusers: " + dir + " already holds a user directory (GATES/PRIV.DB)";
      return o;
    }
    GenerateDirectory(dir, state, users, groups);
  } catch (const core::IoError& e) {
    // Nothing is removed after a failure: files written so far stay, and once the user file is
    // among them the next run is refused.
    o.code = 1;
    o.error = std::string("qorusers: ") + e.what();
  }
  return o;
}

Outcome Add(const std::string& dir, const NewUser& user) {
  Outcome o;
  try {
    core::GatewayState state;
    BindGateway(state, dir);
    // The save holds the directory's write lock from the group check to the
    // end, refuses a damaged directory, and claims the user's number before
    // any address names it.
    core::DirectorySave save(state);
    // The count includes record 0, so with groups 1 and 2 it is 3, and 0 to 2 are allowed. The
    // check stands before ClaimUser, so a wrong group uses up no number.
    if (user.group < 0 || user.group >= save.Count(DirectoryFileKind::kGroup)) {
      o.code = 1;
      o.error = "qorusers: group " + std::to_string(user.group) + " does not exist";
      return o;
    }
    const std::int32_t number = save.ClaimUser();
    // 0 means that the user has no address of that kind.
    std::int32_t primaryGateway = 0, primaryInternet = 0;
    for (const std::string& a : user.addresses) {
      bool gateway = IsGatewayAddress(a);
      std::int32_t n = save.AppendAddress(gateway ? DirectoryFileKind::kGatewayAddress : DirectoryFileKind::kInternetAddress,
                                          MakeAddress(number, a));
      // The reference picks the counter for this kind, and the first address of each kind becomes
      // the primary one. Later ones are appended with the same owner but leave the primary as it
      // is.
      std::int32_t& primary = gateway ? primaryGateway : primaryInternet;
      if (primary == 0) primary = n;
    }
    UserRecord r;
    core::InitUserRecord(r, false);
    r.SetId(number);
    r.SetFirstName(cp::Utf8ToAnsi(user.first));
    r.SetLastName(cp::Utf8ToAnsi(user.last));
    r.SetGroupNo(user.group);
    // InitUserRecord leaves both switches to the group, so they are set here to make the user
    // active and visible whatever the group says.
    r.SetGatewayActive(1);
    r.SetWebVisible(1);
    r.SetSignatureFile("None");
    r.SetAutoReplyFile("None");
    r.SetWebPassword(cp::Utf8ToAnsi(user.webPassword));
    r.SetPrimaryGatewayAddress(primaryGateway);
    r.SetPrimaryInternetAddress(primaryInternet);
    core::RecordToOem(r);
    // The record is stored last because it needs the numbers that AppendAddress returned.
    save.PutUser(number, r);
    save.Commit();
    // Set after the commit, so that a save that throws reports no number.
    o.output = std::to_string(number) + "\n";
  } catch (const core::IoError& e) {
    o.code = 1;
    o.error = std::string("qorusers: ") + e.what();
  }
  return o;
}

Outcome Check(const std::string& dir) {
  Outcome o;
  core::GatewayState state;
  BindGateway(state, dir);
  // Each fault becomes one line of output, and a single one is enough for code 1. Without faults
  // the output is empty and the code stays 0.
  for (const std::string& fault : core::CheckUserDirectory(core::DirectoryPaths::Of(state))) {
    o.output += fault + "\n";
    o.code = 1;
  }
  return o;
}

Outcome List(const std::string& dir) {
  Outcome o;
  try {
    core::GatewayState state;
    BindGateway(state, dir);
    // The group file is not asked for here, since the list prints the bare group number. A file
    // that fails this check ends the command, unlike the damage below, which is reported beside
    // the list.
    for (DirectoryFileKind kind : {DirectoryFileKind::kUser, DirectoryFileKind::kInternetAddress,
                                   DirectoryFileKind::kGatewayAddress}) {
      std::string name = core::DirectoryFileName(state, kind);
      int rc = core::CheckFile(state, name, false, false);
      if (rc != 0) {
        o.code = 1;
        o.error = "qorusers: " + name + ": " + fs::DosCodeText(rc);
        return o;
      }
    }
    // A damaged directory is still listed, as far as its whole records go.
    for (const std::string& m : core::DirectoryDamage(core::DirectoryPaths::Of(state))) {
      // The messages are joined by line ends with none after the last, because Run adds that one.
      o.error += (o.error.empty() ? "" : "\n") + ("qorusers: " + m);
      o.code = 1;
    }
    core::UserDirectory& d = state.Users;
    // The address files are read once into memory: one pass per file.
    auto readAddresses = [](AddressRecordFile& file) {
      // The index in this list must equal the record number, so record 0 is kept and a record
      // without an owner leaves an empty text instead of being skipped.
      std::vector<std::string> texts;
      file.Reset();
      AddressRecord a;
      while (file.Read(a) == 0) texts.push_back(a.Owner() > 0 ? a.Address() : std::string());
      file.Close();
      return texts;
    };
    std::vector<std::string> gateway = readAddresses(d.GatewayAddressFile);
    std::vector<std::string> internet = readAddresses(d.InternetAddressFile);
    auto at = [](const std::vector<std::string>& v, std::int32_t n) {
      // A number of 0 or one beyond the end of the file gives an empty cell, so a bad reference
      // does not stop the list.
      return n > 0 && static_cast<std::size_t>(n) < v.size() ? cp::OemToUtf8(v[static_cast<std::size_t>(n)]) : std::string();
    };
    d.UserFile.Reset();
    // Record 0 is not a user.
    d.UserFile.Seek(1);
    UserRecord r;
    std::int32_t n = 1;
    for (; d.UserFile.Read(r) == 0; ++n) {
      // A record without a positive number is no live user. The loop still counts it, so the
      // number printed for later users remains their position in the file.
      if (r.Id() <= 0) continue;
      o.output += std::to_string(n) + "\t" + cp::OemToUtf8(r.FirstName()) + "\t" +
                  cp::OemToUtf8(r.LastName()) + "\t" + at(gateway, r.PrimaryGatewayAddress()) + "\t" +
                  at(internet, r.PrimaryInternetAddress()) + "\t" + std::to_string(r.GroupNo()) + "\n";
    }
    d.UserFile.Close();
  } catch (const core::IoError& e) {
    o.code = 1;
    o.error = std::string("qorusers: ") + e.what();
  }
  return o;
}

int Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
  auto usage = [&](const std::string& why) {
    // Without a reason the usage text stands alone. The lambda returns the exit code, so that
    // callers can return its result directly.
    err = (why.empty() ? "" : "qorusers: " + why + "\n") + kUsage;
    return 2;
  };
  // The command and the directory are never options: "gen --help" makes no
  // directory called --help.
  for (std::size_t i = 0; i < args.size() && i < 2; ++i) {
    if (platform::cmdline::IsUnknownOption(args[i])) {
      err = kUsageLine;
      return 2;
    }
  }
  if (args.size() < 2) return usage("");
  const std::string& command = args[0];
  const std::string& dir = args[1];
  // -1 marks --users as not given, since 0 is a valid number of users. The other two values are
  // the defaults.
  std::int32_t users = -1, groups = 3, group = 0;
  NewUser user;
  bool haveFirst = false, haveLast = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (platform::cmdline::IsUnknownOption(opt, {"--users", "--groups", "--first", "--last", "--address",
                                                 "--group", "--web-password"})) {
      err = kUsageLine;
      return 2;
    }
    if (i + 1 >= args.size()) return usage(opt + " needs a value");
    // Takes the next argument as the value whatever it looks like and steps over it, so options
    // come strictly in pairs. A repeated --address adds one more, while any other option given
    // twice keeps its last value.
    const std::string& value = args[++i];
    if (command == "gen" && opt == "--users") {
      if (!ParseCount(value, 0, &users)) return usage("--users takes a number of 0 or more");
    } else if (command == "gen" && opt == "--groups") {
      if (!ParseCount(value, 0, &groups)) return usage("--groups takes a number of 0 or more");
    } else if (command == "add" && opt == "--first") {
      user.first = value;
      haveFirst = true;
    } else if (command == "add" && opt == "--last") {
      user.last = value;
      haveLast = true;
    } else if (command == "add" && opt == "--address") {
      user.addresses.push_back(value);
    } else if (command == "add" && opt == "--group") {
      if (!ParseCount(value, 0, &group)) return usage("--group takes a group number");
    } else if (command == "add" && opt == "--web-password") {
      user.webPassword = value;
    } else {
      // Reached by an option that is known but belongs to another command, such as --first with
      // gen. An unknown command followed by an option and a value also ends here.
      return usage("unknown option " + opt + " for " + command);
    }
  }
  Outcome o;
  if (command == "gen") {
    if (users < 0) return usage("gen needs --users N");
    o = Generate(dir, users, groups);
  } else if (command == "add") {
    // The flags record that an option was given, so an empty first or last name counts as present.
    if (!haveFirst || !haveLast || user.addresses.empty())
      return usage("add needs --first, --last and at least one --address");
    user.group = group;
    o = Add(dir, user);
  } else if (command == "list") {
    if (args.size() != 2) return usage("list takes only the gateway directory");
    o = List(dir);
  } else if (command == "check") {
    if (args.size() != 2) return usage("check takes only the gateway directory");
    o = Check(dir);
  } else {
    return usage("unknown command " + command);
  }
  // Both texts can be filled at once: the list of a damaged directory has its rows here and the
  // damage in err.
  out = o.output;
  if (!o.error.empty()) err = o.error + "\n";
  return o.code;
}

}  // namespace qor::tools::qorusers
