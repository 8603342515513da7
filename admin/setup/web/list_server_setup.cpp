/*
 * Holds the working copy of one mailing list and stores it in three places: the list's files, the
 * ListServ section of the settings and the user directory, where a service user carries the list's
 * address. Open picks a display slot and loads everything, the editing methods change only memory,
 * and Save writes it out. Members and texts are kept as lines; member lines are converted between
 * the OEM code page of the file and the ANSI one of the screen. Save depends on what Open recorded
 * about the slot, the opened file name and the service user.
 */
#include "admin/setup/web/list_server_setup.h"

#include "core/gateway_state.h"
#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/file_utils.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace fs = platform::fs;
namespace cp = platform::codepage;
namespace ui = platform::ui;
using core::DirectoryFileKind;

namespace {

constexpr const char* kSection = "ListServ";
// Limits to which names and addresses are cut before they go into directory records.
constexpr std::size_t kFirstNameLength = 35;
constexpr std::size_t kAddressLength = 251;
// Any DOS code other than 0 keeps the dialog open; these stand for a refusal
// of the dialog's own.
constexpr int kRefused = 5;
// Stands in when an I/O error carries code 0, which callers would otherwise read as success.
constexpr int kIoFailed = 29;

// Takes the part before the first dot, or the whole name if there is none.
std::string Base(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

std::string Cut(std::string text, std::size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

// Removes one CR before each LF, so "Welcome\r\r\n" gives "Welcome\r". A last line without LF is
// kept as it stands, and a text that ends in LF adds no empty line after it.
std::vector<std::string> FileLines(const std::string& text) {
  // Lines end in CR LF; a lone CR stays inside its line (the welcome text's
  // first line holds one).
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The reverse of FileLines: a line that holds its own closing CR, such as "Welcome\r", is written
// as "Welcome\r\r\n".
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Shows the failure itself and returns the DOS code, so callers just pass the code on without a
// second message.
int WriteWhole(const std::string& path, const std::string& text) {
  int rc = fs::WriteFileAtomic(path, text);
  if (rc != 0)
    ui::MessageBox("Could not write " + platform::display::DisplayPath(path) + ": " + fs::DosCodeText(rc), "Error", ui::Icon::kStop);
  return rc;
}

}  // namespace

// Turns a display name into a file name base of at most eight characters: "Sales team" gives
// SALESTEA. Different names can give the same base, so Save still has to look for a free name.
std::string ListFileBase(const std::string& displayName) {
  std::string name = displayName;
  core::NormaliseName(name);
  core::MakeAsciiName(name, false);
  // The name becomes a file name of the list-server directory and a gateway
  // address: only what is safe in both stays.
  for (char& c : name) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    // Lower-case letters are not in the kept set, so they are raised here before the other branch
    // could turn them into underscores.
    if (c >= 'a' && c <= 'z') c = platform::text::UpperAscii(c);
    else if (!keep) c = '_';
  }
  // A name with nothing left after normalising would otherwise give a file name that is just an
  // extension.
  if (name.empty()) name = "LIST";
  return Cut(name, 8);
}

// Replaces the last character of the base with the attempt number. Save passes in the previous
// result each time, so SALESTEA.SUB becomes SALESTE1.SUB and then SALESTE2.SUB.
std::string NextListFileName(const std::string& fileName, int attempt) {
  const std::size_t dot = fileName.find('.');
  std::string base = fileName.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
  if (!base.empty()) base.pop_back();
  return base + std::to_string(attempt) + ext;
}

std::vector<std::string> DefaultWelcome(const std::string& displayName) {
  // The CR inside the first line is part of the stored text; together with the line end it is
  // written as CR CR LF.
  return {"Welcome to " + displayName + " list server.\r", "This message confirms that you have been added",
          "to this list server.", "To unsubscribe, send a reply message with",
          "the word UNSUBSCRIBE in the subject field."};
}

std::vector<std::string> DefaultGoodbye() {
  return {"This message confirms that you have been", "deleted from this list server."};
}

ListServerSetup::ListServerSetup(core::GatewayState& state) : state_(state) {}

std::string ListServerSetup::Dir() const { return state_.Records.ListServSettings.Dir; }

// Dir may be relative ("LISTSERV"): it names a folder of the gateway
// directory, never of the working directory.
std::string ListServerSetup::PathOf(const std::string& fileName) const {
  return state_.Path(Dir() + "\\" + fileName);
}

std::string ListServerSetup::TextBase() const {
  const std::string path = PathOf(fileName_);
  return path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
}

// Stops at the first of the four directory files that fails its check; the rest are then not
// looked at.
bool ListServerSetup::UserFilesUsable(bool showMessages) const {
  const core::GatewayState& g = state_;
  for (DirectoryFileKind k : {DirectoryFileKind::kGroup, DirectoryFileKind::kUser, DirectoryFileKind::kGatewayAddress,
                              DirectoryFileKind::kInternetAddress})
    if (core::CheckFile(g, core::DirectoryFileName(g, k), showMessages, false) != 0) return false;
  return true;
}

// Takes a slot number counted from 1 and resets all fields, so one object can be opened again and
// again. Zero, a number past the end or an empty slot starts a new list.
void ListServerSetup::Open(std::int32_t listIndex) {
  core::ListServSettingsRec& l = state_.Records.ListServSettings;
  // These defaults go into the live settings record, and Save later writes them to the settings
  // file.
  if (l.Dir.empty()) l.Dir = state_.GatewayDir + "\\GATES\\LISTSERV";
  if (l.GateName.empty()) l.GateName = "LISTSERV";
  fileName_.clear();
  openedFileName_.clear();
  members.clear();
  welcome.clear();
  goodbye.clear();
  internetAddress.clear();
  userFound_ = false;
  subscribe_ = true;
  memberCheck = l.MemberCheck;
  // The range is tested before the slot is read, because index 0 would otherwise look at element
  // -1.
  isNew_ = listIndex <= 0 || listIndex > static_cast<std::int32_t>(l.DisplayList.size()) ||
           l.DisplayList[static_cast<std::size_t>(listIndex - 1)].empty();
  slot_ = isNew_ ? 0 : listIndex;
  // Remembered for Save: if the directory could not be read now, the service user has to be looked
  // up later.
  usersReadAtOpening_ = UserFilesUsable(true);
  if (isNew_) {
    displayName = "Untitled";
    return;
  }
  const std::string& value = l.DisplayList[static_cast<std::size_t>(slot_ - 1)];
  // Splits at the first colon: "NEWS.SUB:Customer News" gives the file and the name, and further
  // colons stay in the name.
  const std::size_t colon = value.find(':');
  fileName_ = value.substr(0, colon);
  displayName = colon == std::string::npos ? std::string() : value.substr(colon + 1);
  // Save may change the extension in fileName_; this copy still tells which file was opened.
  openedFileName_ = fileName_;
  if (usersReadAtOpening_) FindServiceUser();
  // Members and texts are read whatever the user directory's state, so that
  // nothing on screen stands for an empty list that is not one.
  LoadMembers();
  // The extension alone tells an open list from a closed one. This comes after the display name is
  // set, since loading the texts may build the default welcome from it.
  SetSubscribers(fileName_.find(kClosedListExtension) == std::string::npos);
}

// Looks for the gateway address made of the file's base and the list server's gate, such as
// NEWS@LISTSERV, and follows its owner number to the user. Both sides are normalised before they
// are compared. serviceUser_ counts only while userFound_ is true.
void ListServerSetup::FindServiceUser() {
  core::GatewayState& g = state_;
  core::UserDirectory& d = g.Users;
  const std::string key = core::NormalisedKey(Base(fileName_) + "@" + state_.Records.ListServSettings.GateName);
  try {
    d.GatewayAddressFile.Reset();
    const std::int32_t count = d.GatewayAddressFile.Size();
    core::AddressRecord a;
    // Starts at 1, so record 0 is not treated as an address.
    for (std::int32_t n = 1; n < count; ++n) {
      d.GatewayAddressFile.Seek(n);
      if (d.GatewayAddressFile.Read(a) != 0) break;
      // An address without an owner leads to no user, so it is passed over even if its text
      // matches.
      if (a.Owner() <= 0 || core::NormalisedKey(a.Address()) != key) continue;
      d.UserFile.Reset();
      d.UserFile.Seek(a.Owner());
      if (d.UserFile.Read(serviceUser_) != 0) break;
      // Set before the Internet address is read, so a failure there still leaves the user found.
      userFound_ = true;
      if (serviceUser_.PrimaryInternetAddress() > 0) {
        core::AddressRecord i;
        d.InternetAddressFile.Reset();
        d.InternetAddressFile.Seek(serviceUser_.PrimaryInternetAddress());
        if (d.InternetAddressFile.Read(i) == 0) internetAddress = i.Address();
      }
      break;
    }
  } catch (const core::IoError&) {
    // A file that fails here is reported by the OK's own check.
  }
}

void ListServerSetup::LoadMembers() {
  std::string text;
  // A member file that cannot be read leaves the list empty and gives no message.
  if (fs::ReadFile(PathOf(fileName_), &text) != 0) return;
  for (const std::string& line : FileLines(text))
    if (!core::NormalisedKey(line).empty()) members.push_back(cp::OemToAnsi(line));
}

void ListServerSetup::LoadTexts() {
  const std::string base = TextBase();
  std::string text;
  // Only an empty text is filled, so text typed in the dialog survives switching subscribers off
  // and on. The file comes first and the default is used when it cannot be read.
  if (welcome.empty())
    welcome = fs::ReadFile(base + ".WCM", &text) == 0 ? FileLines(text) : DefaultWelcome(displayName);
  if (goodbye.empty()) goodbye = fs::ReadFile(base + ".BYE", &text) == 0 ? FileLines(text) : DefaultGoodbye();
}

// Switching off keeps the texts in memory, so switching on again brings them back. Their files are
// removed later, by WriteListFiles.
void ListServerSetup::SetSubscribers(bool on) {
  subscribe_ = on;
  if (on) LoadTexts();
}

std::string ListServerSetup::MemberCaption() const {
  return "Subscribers: " + std::to_string(members.size()) + " ";
}

void ListServerSetup::AddMember(const std::string& line) {
  // An address dialog left without an entry hands over an empty line, which must not become a
  // member.
  if (!line.empty()) members.push_back(line);
}

// Goes from the user number to the user record and from there to the primary gateway address. A
// missing address, a failed read and an I/O error all end in the same message, with the members
// unchanged.
bool ListServerSetup::AddGatewayUser(std::int32_t userNo) {
  core::UserDirectory& d = state_.Users;
  core::UserRecord user;
  core::AddressRecord address;
  bool found = false;
  try {
    d.UserFile.Reset();
    d.UserFile.Seek(userNo);
    if (d.UserFile.Read(user) == 0 && user.PrimaryGatewayAddress() > 0) {
      d.GatewayAddressFile.Reset();
      d.GatewayAddressFile.Seek(user.PrimaryGatewayAddress());
      found = d.GatewayAddressFile.Read(address) == 0;
    }
  } catch (const core::IoError&) {
    found = false;
  }
  if (!found) {
    ui::Beep();
    ui::MessageBox("Selected user does not have a QOR address.", "No Address", ui::Icon::kWarning);
    return false;
  }
  members.push_back(cp::OemToAnsi(address.Address()));
  return true;
}

// An index past the end is ignored, so a stale row changes nothing.
void ListServerSetup::ReplaceMember(std::size_t index, const std::string& line) {
  if (index < members.size()) members[index] = line;
}

// False means that nothing was removed, either because the index is out of range or because the
// question was not answered with Yes.
bool ListServerSetup::DeleteMember(std::size_t index) {
  if (index >= members.size()) return false;
  if (ui::MessageBox("Delete Subscriber?", "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// When both UUCP and the first channel are active, the SMTP gate is read second and replaces the
// UUCP one. An empty result has already been reported here, so callers need no message of their
// own.
std::string ListServerSetup::ImportGateName() const {
  const core::SettingRecords& r = state_.Records;
  const core::GatewayState& g = state_;
  std::string gate;
  if (r.UucpSettings.Active) gate = core::IniReadValue(g, "UUCP", "GateName", core::kDefaultIniFile);
  if (!r.ChannelSettings.empty() && r.ChannelSettings[0].Active)
    gate = core::IniReadValue(g, "SMTP", "GateName", core::kDefaultIniFile);
  if (gate.empty()) ui::MessageBox("The Internet module is not setup properly!", "Error", ui::Icon::kWarning);
  return gate;
}

bool ListServerSetup::ImportUsers(const std::string& fileName) {
  const std::string gate = ImportGateName();
  if (gate.empty()) return false;
  if (core::CheckFile(state_, fileName, true, true) != 0) return false;
  std::string text;
  if (fs::ReadFile(state_.Path(fileName), &text) != 0) return false;
  for (const std::string& line : FileLines(text))
    if (!line.empty()) members.push_back("-@" + gate + " {" + line + "}");
  ui::MessageBox("Users have been imported", "ListServer", ui::Icon::kInformation);
  return true;
}

int ListServerSetup::WriteDisplayLines() {
  // The Display lines form one list: all are removed and the slots appended
  // in order, so no other line of the section is touched.
  core::GatewayState& g = state_;
  if (int rc = core::IniDeleteKey(g, kSection, "Display", core::kDefaultIniFile)) return rc;
  for (const std::string& v : state_.Records.ListServSettings.DisplayList)
    if (!v.empty())
      if (int rc = core::IniAppendValue(g, kSection, "Display", v, core::kDefaultIniFile)) return rc;
  return 0;
}

// Makes the directory entry of a list in one save. The records refer to each other by number,
// which sets the order: the group first, then the user's number, then the addresses that name it
// as owner, and last the user record that holds their numbers.
int ListServerSetup::CreateListServiceUser() {
  using core::DirectoryFileKind;
  core::GatewayState& g = state_;
  const core::ListServSettingsRec& l = state_.Records.ListServSettings;
  try {
    // One save of the core: the directory's write lock, a damaged directory
    // refused, the user's number claimed before any address names it.
    core::DirectorySave save(g);
    std::int32_t count = save.Count(DirectoryFileKind::kGroup);
    std::int32_t group = 0;
    core::UserRecord r;
    // Ends at the first live group called Services, so an existing one is used again.
    for (std::int32_t n = 1; n < count && group == 0; ++n) {
      r = save.Group(n);
      if (r.Id() > 0 && core::NormalisedKey(r.FirstName()) == "SERVICES") group = n;
    }
    if (group == 0) {
      core::InitUserRecord(r, true);
      // Counting starts at 0, so count is the number of the next free record, and the group takes
      // it as its id.
      r.SetId(count);
      r.SetFirstName("Services");
      save.PutGroup(count, r);
      group = count;
    }
    core::UserRecord u;
    core::InitUserRecord(u, false);
    u.SetId(save.ClaimUser());
    u.SetFirstName(cp::AnsiToOem(Cut(displayName, kFirstNameLength)));
    u.SetLastName("ListServer");
    u.SetGroupNo(group);
    core::AddressRecord a;
    a.SetOwner(u.Id());
    a.SetAddress(Cut(Base(fileName_) + " @ " + l.GateName, kAddressLength));
    u.SetPrimaryGatewayAddress(save.AppendAddress(DirectoryFileKind::kGatewayAddress, a));
    // A blank Internet address gets no record, and the user keeps the primary address value that
    // InitUserRecord gave it.
    if (!core::NormalisedKey(internetAddress).empty()) {
      core::AddressRecord i;
      i.SetOwner(u.Id());
      i.SetAddress(Cut(internetAddress, kAddressLength));
      u.SetPrimaryInternetAddress(save.AppendAddress(DirectoryFileKind::kInternetAddress, i));
    }
    save.PutUser(u.Id(), u);
    save.Commit();
    // The open directory follows the new files after the commit. Members of this object are set
    // later still, so a failed save leaves them as they were.
    core::FollowSave(g.Users, save);
    serviceUser_ = u;
  } catch (const core::IoError& e) {
    return e.Code();
  }
  userFound_ = true;
  return 0;
}

// Changes the name and the Internet address. The gateway address needs no update, because Save
// keeps the base of the file name for an existing list and the address is built from that base.
int ListServerSetup::UpdateServiceUser() {
  using core::DirectoryFileKind;
  // Works on a copy, so that a failed save does not leave serviceUser_ different from what is
  // stored.
  core::UserRecord u = serviceUser_;
  u.SetFirstName(cp::AnsiToOem(Cut(displayName, kFirstNameLength)));
  try {
    core::DirectorySave save(state_);
    core::AddressRecord i;
    // An existing address record is overwritten in place, even with an empty text; it is not
    // removed.
    if (u.PrimaryInternetAddress() > 0) {
      i = save.Address(DirectoryFileKind::kInternetAddress, u.PrimaryInternetAddress());
      i.SetAddress(Cut(internetAddress, kAddressLength));
      save.PutAddress(DirectoryFileKind::kInternetAddress, u.PrimaryInternetAddress(), i);
    } else if (!core::NormalisedKey(internetAddress).empty()) {
      // No address before and none now: no empty record is appended.
      i.SetOwner(u.Id());
      i.SetAddress(Cut(internetAddress, kAddressLength));
      u.SetPrimaryInternetAddress(save.AppendAddress(DirectoryFileKind::kInternetAddress, i));
    }
    save.PutUser(u.Id(), u);
    save.Commit();
    core::FollowSave(state_.Users, save);
    serviceUser_ = u;
  } catch (const core::IoError& e) {
    return e.Code();
  }
  return 0;
}

// Writes the member file first and stops at the first failure. An open list also gets its two text
// files, while a closed one has them removed.
int ListServerSetup::WriteListFiles() {
  std::string text;
  for (const std::string& m : members) text += cp::AnsiToOem(m) + "\r\n";
  if (int rc = WriteWhole(PathOf(fileName_), text)) return rc;
  const std::string base = TextBase();
  if (subscribe_) {
    if (int rc = WriteWhole(base + ".WCM", Joined(welcome))) return rc;
    if (int rc = WriteWhole(base + ".BYE", Joined(goodbye))) return rc;
  } else {
    for (const char* ext : {".WCM", ".BYE"})
      if (fs::Exists(base + ext)) fs::Remove(base + ext);
  }
  return 0;
}

// Matters when a list changes between open and closed: the base stays and the extension differs,
// so the old member file would remain beside the new one.
void ListServerSetup::RemoveOpenedFile() {
  // Only once the new files and the Display line stand is the member file of
  // the opening given up.
  if (openedFileName_.empty() || core::NormalisedKey(openedFileName_) == core::NormalisedKey(fileName_)) return;
  const std::string old = PathOf(openedFileName_);
  if (fs::Exists(old)) fs::Remove(old);
}

// Returns 0 on success and another value to keep the dialog open. The checks that can refuse come
// before the first write. An existing list gets its new files before its Display line, and its old
// member file goes after both.
int ListServerSetup::Save() {
  core::GatewayState& g = state_;
  core::ListServSettingsRec& l = state_.Records.ListServSettings;
  // Without the user directory the service user can be neither found nor
  // made; saving then would make a second one or a list without one.
  if (!UserFilesUsable(true)) return kRefused;
  // The directory was unreadable at opening but is usable now, so the lookup is made up for.
  // Without it userFound_ would stay false and an existing list would get a second service user.
  if (!usersReadAtOpening_) {
    usersReadAtOpening_ = true;
    if (!isNew_) FindServiceUser();
  }
  // The list's size stands for no free slot; the loop ends at the first empty one.
  std::size_t freeSlot = l.DisplayList.size();
  if (isNew_) {
    for (std::size_t i = 0; i < l.DisplayList.size() && freeSlot == l.DisplayList.size(); ++i)
      if (l.DisplayList[i].empty()) freeSlot = i;
    if (freeSlot == l.DisplayList.size()) {
      ui::MessageBox("The list server holds " + std::to_string(l.DisplayList.size()) +
                         " lists already; delete one first.",
                     "QOR ListServer", ui::Icon::kWarning);
      return kRefused;
    }
  }
  const char* ext = subscribe_ ? kSubscriberExtension : kClosedListExtension;
  if (int rc = core::IniWriteValue(g, kSection, "MemberCheck", memberCheck ? "ON" : "OFF", core::kDefaultIniFile))
    return rc;
  l.MemberCheck = memberCheck;
  if (int rc = core::IniWriteValue(g, kSection, "Dir", l.Dir, core::kDefaultIniFile)) return rc;
  // The folder has to be there before the list files are written into it.
  core::MakeQueueDirectories(g, l.Dir);
  if (int rc = core::IniWriteValue(g, kSection, "GateName", l.GateName, core::kDefaultIniFile)) return rc;
  try {
    if (isNew_) {
      std::string name = ListFileBase(displayName) + ext;
      // Tries names until one is free, so a new list does not overwrite the members of another
      // whose name shortens to the same base.
      for (int attempt = 1; fs::Exists(PathOf(name)); ++attempt) name = NextListFileName(name, attempt);
      fileName_ = name;
      // The files come before the Display line, so the settings do not name a list whose files
      // could not be written.
      if (int rc = WriteListFiles()) return rc;
      l.DisplayList[freeSlot] = fileName_ + ":" + displayName;
      if (int rc = core::IniAppendValue(g, kSection, "Display", l.DisplayList[freeSlot], core::kDefaultIniFile))
        return rc;
      if (int rc = CreateListServiceUser()) return rc;
      // From here on the dialog edits the list it made.
      isNew_ = false;
      // Slots are counted from 1 outside the array, so free element 2 becomes slot 3. Another Save
      // then takes the path for an existing list.
      slot_ = static_cast<std::int32_t>(freeSlot) + 1;
      openedFileName_ = fileName_;
      return 0;
    }
    // The base stays as it was at creation, so a new display name does not rename the files; only
    // the extension follows the subscriber switch.
    fileName_ = Base(openedFileName_) + ext;
    if (int rc = WriteListFiles()) return rc;
    std::string& value = l.DisplayList[static_cast<std::size_t>(slot_ - 1)];
    // Kept so that the list in memory can be put back if the Display lines cannot be written.
    const std::string before = value;
    value = fileName_ + ":" + displayName;
    if (int rc = WriteDisplayLines()) {
      value = before;
      return rc;
    }
    RemoveOpenedFile();
    openedFileName_ = fileName_;
    // A list whose service user was not found gets one here, so that its address exists after the
    // save.
    if (int rc = userFound_ ? UpdateServiceUser() : CreateListServiceUser()) return rc;
  } catch (const core::IoError& e) {
    ui::MessageBox(e.what(), "Error", ui::Icon::kStop);
    return e.Code() != 0 ? e.Code() : kIoFailed;
  }
  return 0;
}

}  // namespace qor::admin::setup
