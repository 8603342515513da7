/*
 * Creates user groups from the post offices named in the gateway's INI file, moves users into the
 * group that matches their address, and writes signature files from a template. The bulk runs
 * share one pattern: check the directory files, open one DirectorySave, change records in it,
 * commit, then bring the users in the gateway state up to date. Signature writing has two
 * entrances, one for a single user through the open record files and one for many through a save;
 * both end in WriteOne, which takes the source of the addresses as a callback. Names in the
 * records are OEM text and are converted where ANSI is needed.
 */
#include "admin/console/group_creation.h"

#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/file_utils.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace fs = platform::fs;
using core::DirectoryFileKind;

namespace {

// The callbacks in BulkProgress are optional, so each is tested before it is called.
void Status(const BulkProgress& p, const std::string& text) {
  if (p.status) p.status(text);
}

// Stops at the first file whose check gives a nonzero result; the callers then leave before a save
// is opened.
bool CheckFiles(core::GatewayState& g, std::initializer_list<DirectoryFileKind> kinds) {
  for (DirectoryFileKind k : kinds)
    if (core::CheckFile(g, core::DirectoryFileName(g, k), true, false) != 0) return false;
  return true;
}

// The group name as groups are compared: normalised in the OEM code page,
// then shown in ANSI.
std::string GroupKey(const core::UserRecord& group) {
  std::string name = group.FirstName();
  core::NormaliseKey(name);
  return platform::codepage::OemToAnsi(name);
}

}  // namespace

// The order here is also the order in which missing groups are created. The list is built on the
// first call and lives until the program ends, so the returned reference stays valid.
const std::vector<std::string>& PostOfficeSections() {
  static const std::vector<std::string> kSections = {"CCMAIL", "NOTES", "EXCHANGE", "MSMAIL", "GROUPWISE", "MHS"};
  return kSections;
}

// Gathers the GATENAME values of one section, in file order. If the section occurs several times
// its spans are joined first. An INI file that cannot be read gives an empty list, the same as a
// section without such lines.
std::vector<std::string> CollectPostOffices(const core::GatewayState& g, std::string_view section) {
  std::vector<std::string> out;
  std::string text;
  if (fs::ReadFile(g.IniPath(), &text) != 0) return out;
  const std::vector<std::string> lines = core::SplitSettingsLines(text);
  std::vector<std::string> sectionLines;
  for (const core::SectionSpan& span : core::FindSections(lines, section))
    sectionLines.insert(sectionLines.end(), lines.begin() + static_cast<std::ptrdiff_t>(span.begin),
                        lines.begin() + static_cast<std::ptrdiff_t>(span.end));
  for (const std::string& line : sectionLines) {
    if (!core::NormalisedKey(line).starts_with("GATENAME")) continue;
    // The part from '{' on is dropped, then the part up to '='. For "GATENAME=Sales  {main}" that
    // leaves "Sales  ", and the trim below makes it "Sales". Without a '{' the whole line is used,
    // since find() then gives npos.
    std::string value = line.substr(0, line.find('{'));
    const std::size_t eq = value.find('=');
    value = eq == std::string::npos ? std::string() : value.substr(eq + 1);
    // The cut to 50 characters comes before the trim, so blanks that the cut leaves at the end are
    // removed too.
    if (value.size() > 50) value.resize(50);
    value.resize(platform::text::TrimTrailingSpacesAndTabs(value).size());
    out.push_back(value);
    if (out.size() == kMaxPostOffices) break;
  }
  return out;
}

// Appends a copy of the default group for each post office that no live group is named after, and
// returns the names added. Comparison uses normalised names, while the new record keeps the post
// office's spelling, converted to OEM.
std::vector<std::string> AddMissingGroups(core::DirectorySave& save, const std::vector<std::string>& postOffices,
                                          const core::UserRecord& defaultGroup) {
  std::vector<std::string> added;
  for (const std::string& po : postOffices) {
    std::string key = po;
    core::NormaliseName(key);
    // Read afresh for each post office, because a group put in an earlier round changes the
    // number. Count includes record 0, so it is also the number of the next free record: with
    // records 0 to 4 it is 5, and the new group becomes 5.
    const std::int32_t count = save.Count(DirectoryFileKind::kGroup);
    bool found = false;
    for (std::int32_t n = 1; n < count && !found; ++n) {
      const core::UserRecord r = save.Group(n);
      // A record whose Id is not positive is no live group and cannot match.
      found = r.Id() > 0 && GroupKey(r) == key;
    }
    if (found) continue;
    core::UserRecord group = defaultGroup;
    group.SetId(count);
    group.SetFirstName(platform::codepage::AnsiToOem(po));
    save.PutGroup(count, group);
    added.push_back(po);
  }
  return added;
}

bool CreateGroupsFromPostOffices(core::GatewayState& g, const BulkProgress& progress) {
  if (!CheckFiles(g, {DirectoryFileKind::kUser, DirectoryFileKind::kGroup})) return false;
  Status(progress, "Creating Groups...");
  std::vector<std::vector<std::string>> postOffices;
  for (const std::string& section : PostOfficeSections()) {
    postOffices.push_back(CollectPostOffices(g, section));
    platform::ui::PumpOne();
  }
  // One save, after the pumps: another command must not wait for its lock.
  core::DirectorySave save(g);
  // Record 0 of the group file holds the defaults that new groups are copied from.
  const core::UserRecord defaultGroup = save.Group(0);
  for (const std::vector<std::string>& offices : postOffices) AddMissingGroups(save, offices, defaultGroup);
  save.Commit();
  // Comes after the commit, so that the cache is refreshed from the directory with the new groups
  // in it.
  core::RefreshUserCache(g);
  return true;
}

// Returns the number of users whose group changed, or -1 when the file check fails; 0 means that
// the run was done and nobody had to move. With the user cache on, the file check is skipped.
int MoveUsersToPostOfficeGroups(core::GatewayState& g, const BulkProgress& progress) {
  if (!g.UserCacheOn &&
      !CheckFiles(g, {DirectoryFileKind::kGroup, DirectoryFileKind::kUser, DirectoryFileKind::kGatewayAddress}))
    return -1;
  // One save: the records as the files hold them, written back under the
  // directory's lock; a damaged directory changes nothing.
  core::DirectorySave save(g);
  // Set only once the save is open, so a save that cannot be opened does not leave this text
  // showing.
  Status(progress, "Moving Users...");

  // The live groups by their normalised names, read once.
  std::vector<std::pair<std::string, std::int32_t>> groups;
  const std::int32_t groupCount = save.Count(DirectoryFileKind::kGroup);
  for (std::int32_t n = 1; n < groupCount; ++n) {
    const core::UserRecord r = save.Group(n);
    // Two groups may have the same normalised name. The loop over users stops at the first match,
    // so the lower record number wins.
    if (r.Id() > 0) groups.emplace_back(core::NormalisedKey(r.FirstName()), n);
  }

  const std::int32_t users = save.Count(DirectoryFileKind::kUser);
  const std::int32_t addresses = save.Count(DirectoryFileKind::kGatewayAddress);
  // An empty user file would otherwise give an upper end of -1.
  if (progress.range) progress.range(0, users > 0 ? users - 1 : 0);
  int moved = 0;
  for (std::int32_t n = 1; n < users; ++n) {
    if (progress.position) progress.position(n);
    core::UserRecord r = save.User(n);
    // A primary address number of 0 or less means none, and one at or past the count points
    // outside the file; such users keep their group.
    if (r.Id() <= 0 || r.PrimaryGatewayAddress() <= 0 || r.PrimaryGatewayAddress() >= addresses) continue;
    const std::string address = save.Address(DirectoryFileKind::kGatewayAddress, r.PrimaryGatewayAddress()).Address();
    const std::size_t at = address.find('@');
    if (at == std::string::npos) continue;
    // The post office is what follows the first '@': "ann @ SALES" gives " SALES", whose
    // normalised form is compared with the group names, normalised the same way.
    const std::string postOffice = core::NormalisedKey(address.substr(at + 1));
    for (const auto& [name, number] : groups) {
      if (name != postOffice) continue;
      // Users already in the right group are neither written nor counted, so a second run over
      // unchanged data returns 0.
      if (r.GroupNo() != number) {
        r.SetGroupNo(number);
        save.PutUser(n, r);
        ++moved;
      }
      break;
    }
  }
  save.Commit();
  core::FollowSave(g.Users, save);
  return moved;
}

// ---- signature files ---------------------------------------------------------------

std::vector<std::string> DefaultSignatureTemplate() {
  const std::string stars(53, '*');
  return {stars,
          "<FIRSTNAME> <LASTNAME>",
          "Example Corporation",
          "Tel: +1 555 0100",
          "Fax: +1 555 0199",
          "Internet Address: <INTERNET>",
          "Home Page: http://www.example.com/",
          "MCI#:  <MCIACCOUNT>",
          "MBX:   <MBX>",
          "X.400: <X400>",
          stars};
}

const std::vector<std::string>& SignaturePlaceholders() {
  static const std::vector<std::string> kNames = {"FIRSTNAME", "LASTNAME", "INTERNET", "MCIACCOUNT", "MBX", "X400"};
  return kNames;
}

// Empty values leave out their whole part, while the country and the carrier at the end are always
// there. Last name "Baker" and first name "Ann" alone give "S=Baker/G=Ann/C=US/A=MCI".
std::string X400Form(const SignatureValues& v) {
  std::string out;
  if (!v.lastName.empty()) out += "S=" + v.lastName + "/";
  if (!v.firstName.empty()) out += "G=" + v.firstName + "/";
  if (!v.mbx.empty()) out += "DDA:MBX1=" + v.mbx + "/";
  if (!v.mciAccount.empty()) out += "DDA:EMS=" + v.mciAccount + "/";
  return out + "C=US/A=MCI";
}

// Replaces placeholders in the fixed order of the table, one occurrence per entry. <MBX> has two
// entries, so a line may hold it twice; a second <FIRSTNAME> in the same line stays as it is. An
// empty value removes its placeholder.
std::string FillSignatureLine(std::string line, const SignatureValues& v) {
  const std::string x400 = X400Form(v);
  const std::pair<std::string_view, const std::string*> kOrder[] = {
      {"<FIRSTNAME>", &v.firstName}, {"<LASTNAME>", &v.lastName}, {"<INTERNET>", &v.internet}, {"<MBX>", &v.mbx},
      {"<MCIACCOUNT>", &v.mciAccount}, {"<MBX>", &v.mbx}, {"<X400>", &x400}};
  for (const auto& [placeholder, value] : kOrder) {
    const std::size_t at = line.find(placeholder);
    if (at != std::string::npos) line.replace(at, placeholder.size(), *value);
  }
  return line;
}

// kGroupValue32 in the user's record means that the group's account applies. An account of 0 gives
// an empty text, which also drops the account part from the X.400 form: the group value with a
// group account of 1234 gives "1234", and a user account of 0 gives "" whatever the group has.
std::string MciAccountText(std::int32_t userAccount, std::int32_t groupAccount) {
  const std::int32_t account = userAccount == core::kGroupValue32 ? groupAccount : userAccount;
  return account == 0 ? std::string() : std::to_string(account);
}

// Takes up to four characters of the last name and three of the first: "Baker" and "Ann" give
// "BakeAnn", which the two calls below then normalise. Shorter names just give a shorter stem.
std::string SignatureStem(const std::string& firstName, const std::string& lastName) {
  std::string stem = lastName.substr(0, 4) + firstName.substr(0, 3);
  core::MakeAsciiName(stem, false);
  core::NormaliseKey(stem);
  return stem;
}

// Counts up from 1 until no file has the name. Two users with the same stem get different numbers
// in one run because the first one's file is on disk before the second name is looked for.
std::string FreeSignatureName(const core::GatewayState& g, const std::string& stem) {
  for (int n = 1;; ++n) {
    std::string name = "SIGN\\" + stem + std::to_string(n) + ".TXT";
    if (!fs::Exists(g.Path(name))) return name;
  }
}

namespace {

std::string AddressText(core::AddressRecordFile& f, std::int32_t n) {
  if (n <= 0) return {};
  core::AddressRecord a;
  f.Seek(n);
  // A failed read gives an empty text, the same as having no address, so the signature is still
  // written.
  if (f.Read(a) != 0) return {};
  return platform::codepage::OemToAnsi(a.Address());
}

std::string AddressText(const core::DirectorySave& save, DirectoryFileKind kind, std::int32_t n) {
  if (n <= 0 || n >= save.Count(kind)) return {};
  return platform::codepage::OemToAnsi(save.Address(kind, n).Address());
}

// What a signature takes from the records besides the user's names.
struct SignatureSources {
  std::int32_t groupAccount = 0;
  std::string internet, mbx;
};

// The four file variables are open.
SignatureSources SourcesInFiles(core::UserDirectory& d, const core::UserRecord& user) {
  SignatureSources out;
  core::UserRecord group;
  if (user.GroupNo() >= 0) {
    d.GroupFile.Seek(user.GroupNo());
    if (d.GroupFile.Read(group) == 0) out.groupAccount = group.MciAccount();
  }
  out.internet = AddressText(d.InternetAddressFile, user.PrimaryInternetAddress());
  out.mbx = AddressText(d.GatewayAddressFile, user.PrimaryGatewayAddress());
  return out;
}

// Works like SourcesInFiles, but on the records of the save. Group and address numbers are checked
// against the counts first; one out of range leaves the account at 0 or the address empty.
SignatureSources SourcesInSave(const core::DirectorySave& save, const core::UserRecord& user) {
  SignatureSources out;
  if (user.GroupNo() >= 0 && user.GroupNo() < save.Count(DirectoryFileKind::kGroup))
    out.groupAccount = save.Group(user.GroupNo()).MciAccount();
  out.internet = AddressText(save, DirectoryFileKind::kInternetAddress, user.PrimaryInternetAddress());
  out.mbx = AddressText(save, DirectoryFileKind::kGatewayAddress, user.PrimaryGatewayAddress());
  return out;
}

// Writes one signature file and enters its name in the given record; storing the record is left to
// the caller. Returns false without touching anything when the user already has a file and
// overwrite is off, or when the template has no lines. The sources are fetched only after that
// test, which spares the reads for skipped users.
bool WriteOne(core::GatewayState& g, core::UserRecord& user, const std::vector<std::string>& templateLines,
              bool overwrite, const std::function<SignatureSources()>& sources) {
  if ((!user.SignatureFile().empty() && !overwrite) || templateLines.empty()) return false;
  const SignatureSources from = sources();
  SignatureValues v;
  v.firstName = user.FirstName();
  v.lastName = user.LastName();
  v.internet = from.internet;
  v.mbx = from.mbx;
  v.mciAccount = MciAccountText(user.MciAccount(), from.groupAccount);

  // Overwriting replaces the name in the record, not the old file: the new text goes into a file
  // with a free name.
  const std::string name = FreeSignatureName(g, SignatureStem(v.firstName, v.lastName));
  std::string text;
  for (const std::string& line : templateLines) text += FillSignatureLine(line, v) + "\r\n";
  // Whole or not at all: the web server hands these files to users.
  core::ThrowIfIoError(fs::WriteFileAtomic(g.Path(name), text), "Write of " + g.Path(name));
  // Comes after the write, which throws on failure, so the record does not name a file that was
  // not written.
  user.SetSignatureFile(name);
  return true;
}

}  // namespace

// The record files are opened before WriteOne because its callback reads from them, and they are
// closed after it. The new file name is set in the user record in memory; the caller has to store
// it.
bool WriteSignatureFile(core::GatewayState& g, core::UserRecord& user, const std::vector<std::string>& templateLines,
                        bool overwrite) {
  core::UserDirectory& d = g.Users;
  d.GroupFile.Reset();
  d.InternetAddressFile.Reset();
  d.GatewayAddressFile.Reset();
  bool written = WriteOne(g, user, templateLines, overwrite, [&] { return SourcesInFiles(d, user); });
  d.GroupFile.Close();
  d.InternetAddressFile.Close();
  d.GatewayAddressFile.Close();
  return written;
}

bool ReadSignatureTemplate(const core::GatewayState& g, std::vector<std::string>& lines) {
  // Cleared first, so that after a failed read the caller holds no lines from before.
  lines.clear();
  std::string text;
  if (fs::ReadFile(g.Path(kSignatureTemplate), &text) != 0) return false;
  lines = core::SplitSettingsLines(text);
  return true;
}

// Rebuilds the text line by line, so each line ends in CR LF whatever line ends came in. The
// result is the write's own error code, 0 for success.
int WriteSignatureTemplate(const core::GatewayState& g, const std::string& text) {
  std::string out;
  for (const std::string& line : core::SplitSettingsLines(text)) out += line + "\r\n";
  return fs::WriteFileAtomic(g.Path(kSignatureTemplate), out);
}

// Returns the number of files written, or -1 when the file check fails. Scope 1 takes the selected
// users, 3 takes all, and other values take the users of run.group. A template that cannot be read
// leaves no lines, and WriteOne then turns down every user, so the result is 0.
int CreateSignatureFiles(core::GatewayState& g, const SignatureRun& run, const BulkProgress& progress) {
  std::vector<std::string> templateLines;
  ReadSignatureTemplate(g, templateLines);
  if (!CheckFiles(g, {DirectoryFileKind::kUser, DirectoryFileKind::kInternetAddress,
                      DirectoryFileKind::kGatewayAddress, DirectoryFileKind::kGroup}))
    return -1;
  // One save: the records as the files hold them, written back under the
  // directory's lock; a damaged directory changes nothing.
  core::DirectorySave save(g);
  if (progress.range) progress.range(0, 0);
  Status(progress, "Creating Signature Files...");
  int written = 0;
  // Handles one record and returns false only when the number lies outside the user records; a
  // user who is skipped still gives true. The record is converted from OEM before its names go
  // into the text and back before it is put into the save.
  auto one = [&](std::int32_t n, bool (*wanted)(const core::UserRecord&, const SignatureRun&)) {
    // Record 0 holds the defaults of new users, no user.
    if (n < 1 || n >= save.Count(DirectoryFileKind::kUser)) return false;
    core::UserRecord r = save.User(n);
    core::RecordFromOem(r);
    if (r.Id() > 0 && wanted(r, run) &&
        WriteOne(g, r, templateLines, run.overwrite, [&] { return SourcesInSave(save, r); })) {
      core::RecordToOem(r);
      save.PutUser(n, r);
      ++written;
    }
    return true;
  };
  if (run.scope == 1) {
    if (progress.range) progress.range(0, static_cast<std::int32_t>(run.selectedUsers.size()));
    std::int32_t i = 0;
    for (std::int32_t n : run.selectedUsers) {
      if (progress.position) progress.position(++i);
      // The result is dropped on purpose: a selected number that is out of range is passed over
      // and the rest still get their turn.
      one(n, [](const core::UserRecord&, const SignatureRun&) { return true; });
    }
  } else {
    const std::int32_t users = save.Count(DirectoryFileKind::kUser);
    // Keeps the range from running backwards: with record 0 alone, users is 1 and the range is 1
    // to 1 instead of 1 to 0.
    if (progress.range) progress.range(1, users > 1 ? users - 1 : 1);
    for (std::int32_t n = 1; n < users; ++n) {
      if (progress.position) progress.position(n);
      if (!one(n, [](const core::UserRecord& r, const SignatureRun& wanted) {
            return wanted.scope == 3 || r.GroupNo() == wanted.group;
          }))
        break;
    }
  }
  // The signature files are already on disk by now; the commit stores the records that name them.
  save.Commit();
  core::FollowSave(g.Users, save);
  if (progress.range) progress.range(0, 0);
  Status(progress, "");
  return written;
}

// Gives the built-in template while no template file exists. That text is only returned, not
// written; the SIGN directory is made now so that a later WriteSignatureTemplate has a place to
// write to.
std::vector<std::string> SignatureTemplateForEditing(const core::GatewayState& g) {
  std::vector<std::string> lines;
  if (!platform::fs::Exists(g.Path(kSignatureTemplate))) {
    core::ForceDirectory(g.Path("SIGN"), true);
    return DefaultSignatureTemplate();
  }
  ReadSignatureTemplate(g, lines);
  return lines;
}

}  // namespace qor::admin
