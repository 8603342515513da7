/*
 * Sets up a mailback service and edits its topic files. A service is spread over three places that
 * must agree: a slot of DisplayList with its Display line in the settings file, a directory under
 * OUT, and a user with a gateway address in the user directory. MailbackSetup first needs Prepare,
 * which picks the slot, derives the short name and fills the fields; then Save writes the settings
 * and the user, or Cancel takes a new service back. The three-character short name ties the places
 * together. MailbackEditor works apart from this on one topic file, from its constructor through
 * Save or SaveAs to Close.
 */
#include "admin/setup/services/mailback.h"

#include <algorithm>

#include "core/gateway_state.h"
#include "admin/forms/io_error.h"
#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/file_utils.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

constexpr char kSection[] = "ZUMA";
constexpr std::size_t kNameText = 35;
// Limit for the Internet and gateway addresses stored in address records; longer text is cut, not
// refused.
constexpr std::size_t kAddressText = 251;

// Dots, blanks and path separators fail, so a name made only of these characters cannot point
// outside the service directory.
bool NameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A menu table line: the key fills columns 1 to 18.
std::string MenuLine(std::string key, const char* topic) {
  // The resize pads as well as cuts: MENU gains 14 blanks, and a key of more than 18 characters
  // loses its tail, so the topic starts in column 19 either way.
  key.resize(18, ' ');
  return key + topic;
}

// Splits at either kind of slash. A path that ends in one gives an empty name, which
// IsAttachedFileName refuses.
std::string LastPart(const std::string& path) {
  auto at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Save uses this because a line break inside a value would split the Display line in the settings
// file.
std::string FirstLine(std::string text) {
  auto end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

// The text as the text area takes it: lines joined by "\n".
std::string AreaText(const std::string& bytes) {
  std::vector<std::string> lines = core::SplitSettingsLines(bytes);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

}  // namespace

std::string DefaultMailbackMenu() {
  return "Welcome To the Mailback Service!\r\r\n"
         "Type the topic key in the subject field of your message.\r\n"
         "You will then receive the information you have requested.\r\r\n" +
         MenuLine("TOPIC KEY", "TOPIC") + "\r\n" + MenuLine("MENU", "This is the mailback menu.") + "\r\n";
}

bool IsAttachedFileName(std::string_view name) {
  if (name.empty() || name.size() > 12 || name.front() == '.') return false;
  if (std::count(name.begin(), name.end(), '.') != 1) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || NameChar(c); });
}

bool IsTopicName(std::string_view name) {
  return !name.empty() && name.size() <= 8 && std::all_of(name.begin(), name.end(), NameChar);
}

// Cuts at the first dot, then to eight characters: PRICELIST.TXT becomes PRICELIS. The result may
// be empty or hold other characters, so callers still have to test it with IsTopicName.
std::string TopicNameOf(std::string_view typed) {
  std::string name(typed.substr(0, typed.find('.')));
  if (name.size() > 8) name.resize(8);
  return name;
}

// ---- the setup dialog ------------------------------------------------------

MailbackSetup::MailbackSetup(core::GatewayState& state) : state_(state) {}

// Index 0 starts a new service, 1 to kMailbackSlots opens the one in that slot. False means that
// no slot or name is free, or that the slot asked for is empty or out of range.
bool MailbackSetup::Prepare(int index) {
  ui::BusyCursor busy;
  core::MailbackSettingsRec& m = state_.Records.MailbackSettings;
  new_ = index == 0;
  slot_ = index;
  if (new_) {
    slot_ = 0;
    // Slot and number are searched apart, since a service need not sit in the slot of its number.
    // With MB2 in slot 1 and the rest empty, the new service takes slot 2 and the name MB1.
    for (int s = 1; s <= kMailbackSlots && slot_ == 0; ++s)
      if (m.DisplayList[static_cast<std::size_t>(s - 1)].empty()) slot_ = s;
    int number = 0;
    for (int n = 1; n <= kMailbackSlots && number == 0; ++n) {
      const std::string candidate = "MB" + std::to_string(n) + ":";
      bool used = false;
      for (const std::string& d : m.DisplayList) used = used || core::NormalisedKey(d).starts_with(candidate);
      if (!used) number = n;
    }
    if (slot_ == 0 || number == 0) {
      // A tenth service has neither a slot nor a three-character name.
      ui::Beep();
      ui::MessageBox("All nine QOR Mailback services are in use.", "QOR Mailback", ui::Icon::kInformation,
                     ui::Buttons::kOk);
      return false;
    }
    // The slot is taken at once, before the user confirms; Cancel has to clear it again.
    m.DisplayList[static_cast<std::size_t>(slot_ - 1)] = "MB" + std::to_string(number) + ":Untitled";
  } else if (slot_ < 1 || slot_ > kMailbackSlots || m.DisplayList[static_cast<std::size_t>(slot_ - 1)].empty()) {
    return false;
  }
  const std::string& text = m.DisplayList[static_cast<std::size_t>(slot_ - 1)];
  const auto colon = text.find(':');
  // MB1:Sales gives the short name MB1 and the display name Sales. Without a colon the first three
  // characters are the short name and the display name is empty.
  shortName_ = text.substr(0, std::min<std::size_t>(colon, 3));
  serviceDir_ = m.Dir + "\\OUT\\" + shortName_;
  displayName = colon == std::string::npos ? std::string() : text.substr(colon + 1);

  internetAddress.clear();
  if (!new_) FindInternetAddress();
  if (internetAddress.empty()) DefaultInternetAddress();

  core::ForceDirectory(state_.Path(serviceDir_ + "\\LOG"), true);
  if (!m.Dir.empty()) core::ForceDirectory(state_.Path(m.Dir + "\\IN"), true);
  const std::string menu = state_.Path(serviceDir_ + "\\MENU");
  // A MENU that fails the check is replaced by the default text. If that fails too, the user is
  // told and the dialog opens all the same.
  if (core::CheckFile(state_, menu, false, true) != 0)
    if (int rc = core::ReplaceFileChecked(menu, DefaultMailbackMenu())) ShowIoError(rc, "MENU could not be written.");
  Refill();
  return true;
}

// Walks the gateway addresses for one whose three characters after the first dot are the short
// name, as in UNIQUE.MB1@GATE, then goes through its owner to the user's primary Internet address.
// Leaves internetAddress as it is when nothing is found.
void MailbackSetup::FindInternetAddress() {
  core::UserDirectory& d = state_.Users;
  const std::string key = core::NormalisedKey(shortName_);
  try {
    d.GatewayAddressFile.Reset();
    d.UserFile.Reset();
    d.InternetAddressFile.Reset();
    const std::int32_t count = d.GatewayAddressFile.Size();
    core::AddressRecord a, i;
    core::UserRecord u;
    // Record 0 is passed over; address and owner numbers count as set only above 0.
    for (std::int32_t n = 1; n < count; ++n) {
      d.GatewayAddressFile.Seek(n);
      if (d.GatewayAddressFile.Read(a) != 0) break;
      if (a.Owner() <= 0) continue;
      std::string norm = core::NormalisedKey(a.Address());
      auto dot = norm.find('.');
      if (norm.substr(dot == std::string::npos ? 0 : dot + 1, 3) != key) continue;
      d.UserFile.Seek(a.Owner());
      if (d.UserFile.Read(u) != 0 || u.PrimaryInternetAddress() <= 0) continue;
      d.InternetAddressFile.Seek(u.PrimaryInternetAddress());
      // The loop runs on after a hit, so the last matching address wins.
      if (d.InternetAddressFile.Read(i) == 0 && !i.Address().empty()) internetAddress = i.Address();
    }
  } catch (const core::IoError&) {
    // No address to show; the field is filled from the channels.
  }
  d.GatewayAddressFile.Close();
  d.UserFile.Close();
  d.InternetAddressFile.Close();
}

void MailbackSetup::DefaultInternetAddress() {
  const core::SettingRecords& r = state_.Records;
  std::string domain;
  if (r.UucpSettings.Active) domain = r.UucpSettings.Domain;
  // An active first channel takes precedence over UUCP, so this test must come second.
  if (!r.ChannelSettings.empty() && r.ChannelSettings[0].Active) domain = r.ChannelSettings[0].Domain;
  if (!domain.empty()) internetAddress = "mailback@" + domain;
}

void MailbackSetup::Refill() {
  messageFiles_.clear();
  attachedFiles_.clear();
  for (const fs::DirEntry& e : fs::FindFiles(state_.Path(serviceDir_), "*")) {
    // Directories and hidden files are no part of the service.
    if (e.is_directory || e.name.empty() || e.name.front() == '.') continue;
    (e.name.find('.') != std::string::npos ? attachedFiles_ : messageFiles_).push_back(e.name);
  }
}

bool MailbackSetup::DeleteFile(const std::string& name) {
  ui::Beep();
  if (ui::MessageBox("The operation can not be undone.\rWould you like to proceed?", "Delete File",
                     ui::Icon::kWarning, ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  const std::string path = state_.Path(serviceDir_ + "\\" + name);
  // A read-only file could refuse to be removed, so the mark is taken off first.
  fs::SetReadOnly(path, false);
  if (int rc = fs::Remove(path)) {
    ShowIoError(rc, name + " could not be deleted.");
    return false;
  }
  Refill();
  return true;
}

// Copies the chosen file into the service directory under its own name if that is allowed, else
// under one the user types. A name such as price list.pdf fails on the blank and brings up the
// prompt. False after Cancel or a failed copy.
bool MailbackSetup::AddAttachedFile(const std::string& chosenPath, const AskText& askName) {
  std::string name = LastPart(chosenPath);
  std::string offer = "FILENAME.ATT";
  while (!IsAttachedFileName(name)) {
    std::string typed = offer;
    if (!askName(typed)) return false;
    // The refused text is offered again, so the user can correct it.
    offer = typed;
    name = typed;
  }
  if (!core::CopyFileBlocks(chosenPath, state_.Path(serviceDir_ + "\\" + name))) {
    // The copy reports only success or failure, so a fixed code stands for the cause.
    ShowIoError(fs::kAccessDenied, name + " could not be copied.");
    return false;
  }
  Refill();
  return true;
}

// All three files must pass. Otherwise Save leaves the user directory alone but still writes the
// settings.
bool MailbackSetup::UserFilesUsable() const {
  for (const char* f : {"GATES\\PRIV.DB", "GATES\\PRIV.QOR", "GATES\\PRIV.INT"})
    if (core::CheckFile(state_, f, false, false) != 0) return false;
  return true;
}

// For MB1 this is UNIQUE.MB1@ and the gate name. UpdateServiceUser finds the service's user by
// this whole text, and FindInternetAddress reads the short name back out of it, so the form must
// stay the same in all three.
std::string MailbackSetup::GatewayAddress() const {
  std::string a = "UNIQUE." + shortName_ + "@" + state_.Records.MailbackSettings.GateName;
  if (a.size() > kAddressText) a.resize(kAddressText);
  return a;
}

int MailbackSetup::RewriteDisplayLine(const std::string& value) {
  core::GatewayState& g = state_;
  // A refused settings file says why; the dialog stays open for another try.
  if (int rc = core::CheckFile(g, g.IniFileName, true, false)) return rc;
  std::string text;
  if (int rc = fs::ReadFile(g.IniPath(), &text)) return rc;
  std::vector<std::string> lines = core::SplitSettingsLines(text);
  // Only this service's Display line of [ZUMA] changes; the file is
  // replaced whole.
  const std::string key = "DISPLAY=" + core::NormalisedKey(shortName_) + ":";
  // For MB1 the key is DISPLAY=MB1: and so passes over the lines of other services. Lines are
  // compared in normalised form, but the new value is written as typed.
  for (const core::SectionSpan& zuma : core::FindSections(lines, "ZUMA"))
    for (std::size_t i = zuma.begin; i < zuma.end; ++i)
      if (core::NormalisedKey(lines[i]).starts_with(key)) lines[i] = "Display=" + value;
  if (int rc = core::ReplaceFileChecked(g.IniPath(), core::JoinSettingsLines(lines))) {
    ShowIoError(rc, g.IniFileName + " could not be written.");
    return rc;
  }
  return 0;
}

// Finds the owner of the service's gateway address and renews its name and Internet address, or
// creates the user if no owner turns up. Reads and writes go through one save; an IoError leaves
// before Commit and is caught in Save.
void MailbackSetup::UpdateServiceUser() {
  using core::DirectoryFileKind;
  // One save of the core: the directory's write lock, a damaged directory
  // refused, a new user's number claimed before any address names it.
  core::DirectorySave save(state_);
  const std::string wanted = core::NormalisedKey(GatewayAddress());
  std::int32_t owner = 0;
  const std::int32_t count = save.Count(DirectoryFileKind::kGatewayAddress);
  for (std::int32_t n = 1; n < count && owner == 0; ++n) {
    const core::AddressRecord a = save.Address(DirectoryFileKind::kGatewayAddress, n);
    if (a.Owner() > 0 && core::NormalisedKey(a.Address()) == wanted) owner = a.Owner();
  }
  if (owner == 0) {
    CreateServiceUser(save);
  } else {
    core::UserRecord u = save.User(owner);
    u.SetFirstName(displayName.substr(0, kNameText));
    u.SetLastName("Mailback");
    const std::string internet = internetAddress.substr(0, kAddressText);
    core::AddressRecord i;
    i.SetOwner(owner);
    i.SetAddress(internet);
    // An existing address record is overwritten in place, even with empty text, so the number in
    // the user record stays valid. A new record is appended only when there is text to store.
    if (u.PrimaryInternetAddress() > 0) save.PutAddress(DirectoryFileKind::kInternetAddress, u.PrimaryInternetAddress(), i);
    else if (!internet.empty()) u.SetPrimaryInternetAddress(save.AppendAddress(DirectoryFileKind::kInternetAddress, i));
    save.PutUser(owner, u);
  }
  save.Commit();
  // Brings the directory held in the state into line with the save, which must be committed first.
  core::FollowSave(state_.Users, save);
}

// Adds the group if needed, the user and its addresses to a save the caller has opened; the caller
// must also commit it.
void MailbackSetup::CreateServiceUser(core::DirectorySave& save) {
  using core::DirectoryFileKind;
  // The group "Services", found or made once.
  std::int32_t group = 0;
  const std::int32_t groups = save.Count(DirectoryFileKind::kGroup);
  core::UserRecord r;
  for (std::int32_t n = 1; n < groups && group == 0; ++n) {
    r = save.Group(n);
    if (r.Id() > 0 && core::NormalisedKey(r.FirstName()) == "SERVICES") group = n;
  }
  if (group == 0) {
    // The count is the next free number, but at least 1, because the search above starts at 1: a
    // count of 0 gives group 1, a count of 4 gives group 4.
    group = std::max<std::int32_t>(groups, 1);
    core::InitUserRecord(r, true);
    r.SetId(group);
    r.SetFirstName("Services");
    r.SetGatewayActive(1);
    r.SetUserExport(0);
    r.SetWebVisible(0);
    save.PutGroup(group, r);
  }

  core::UserRecord u;
  core::InitUserRecord(u, false);
  // The number is claimed first because both address records name it as owner. The user record
  // goes in last, when the numbers of those addresses are known.
  const std::int32_t id = save.ClaimUser();
  u.SetId(id);
  u.SetFirstName(displayName.substr(0, kNameText));
  u.SetLastName("Mailback");
  u.SetGroupNo(group);
  if (!internetAddress.empty()) {
    core::AddressRecord i;
    i.SetOwner(id);
    i.SetAddress(internetAddress.substr(0, kAddressText));
    u.SetPrimaryInternetAddress(save.AppendAddress(DirectoryFileKind::kInternetAddress, i));
  }
  core::AddressRecord q;
  q.SetOwner(id);
  q.SetAddress(GatewayAddress());
  u.SetPrimaryGatewayAddress(save.AppendAddress(DirectoryFileKind::kGatewayAddress, q));
  save.PutUser(id, u);
}

// Returns 0 or the code of the settings failure. A directory error is only shown and does not stop
// the save. A new service gets its user before its Display line; for an existing one the settings
// come first.
int MailbackSetup::Save() {
  ui::BusyCursor busy;
  core::MailbackSettingsRec& m = state_.Records.MailbackSettings;
  displayName = FirstLine(displayName);
  internetAddress = FirstLine(internetAddress);
  const std::string value = shortName_ + ":" + displayName;
  if (new_) {
    if (UserFilesUsable()) {
      try {
        core::DirectorySave save(state_);
        CreateServiceUser(save);
        save.Commit();
        core::FollowSave(state_.Users, save);
      } catch (const core::IoError& e) {
        ShowIoError(e.Code(), e.what());
      }
    }
    m.DisplayList[static_cast<std::size_t>(slot_ - 1)] = value;
    // If the append fails, new_ stays true, so Cancel can still remove the directory and free the
    // slot.
    if (int rc = core::IniAppendValue(state_, kSection, "Display", value, core::kDefaultIniFile)) return rc;
    new_ = false;
    return 0;
  }
  // Leaving here keeps both the slot and the user at their old values when the settings file was
  // not rewritten.
  if (int rc = RewriteDisplayLine(value)) return rc;
  m.DisplayList[static_cast<std::size_t>(slot_ - 1)] = value;
  if (UserFilesUsable()) {
    try {
      UpdateServiceUser();
    } catch (const core::IoError& e) {
      ShowIoError(e.Code(), e.what());
    }
  }
  return 0;
}

// Takes back what Prepare made for a new service. Once Save has succeeded new_ is false and this
// does nothing, as for an existing service.
void MailbackSetup::Cancel() {
  if (!new_) return;
  const std::string dir = state_.Path(serviceDir_);
  // LOG goes first, since a directory can be removed only when it is empty.
  for (const std::string& sub : {dir + "/LOG", dir}) {
    for (const fs::DirEntry& e : fs::FindFiles(sub, "*")) {
      if (e.is_directory) continue;
      fs::SetReadOnly(sub + "/" + e.name, false);
      fs::Remove(sub + "/" + e.name);
    }
    fs::RemoveDirectory(sub);
  }
  state_.Records.MailbackSettings.DisplayList[static_cast<std::size_t>(slot_ - 1)].clear();
  new_ = false;
}

// ---- the topic editor ------------------------------------------------------

MailbackEditor::MailbackEditor(std::string path) {
  auto at = path.find_last_of("\\/");
  directory_ = at == std::string::npos ? std::string() : path.substr(0, at);
  // A path ending in *.* asks for a new topic: the part before the last slash is kept as the
  // directory and the name starts as Untitled.
  if (path.find("*.*") != std::string::npos) {
    fileName_ = "Untitled";
  } else {
    ReadTextFile(path, loaded_);
    fileName_ = LastPart(path).substr(0, 8);
  }
}

// Text is replaced only after a successful read and keeps its old value otherwise.
bool MailbackEditor::ReadTextFile(const std::string& path, std::string& text) {
  std::string bytes;
  if (fs::ReadFile(path, &bytes) != 0) return false;
  text = AreaText(bytes);
  return true;
}

bool MailbackEditor::AskName(const AskText& askName) {
  std::string offer = fileName_;
  for (;;) {
    std::string typed = offer;
    if (!askName(typed)) return false;
    // A topic is a file of the service directory, never a path.
    std::string name = TopicNameOf(typed);
    if (IsTopicName(name)) {
      fileName_ = name;
      return true;
    }
    offer = typed;
  }
}

// Turns the text area's line ends back into CR LF and closes the last line too: A\nB and A\nB\n
// both give two complete lines, and empty text gives an empty file.
bool MailbackEditor::Write(const std::string& text) {
  std::string bytes;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    bytes += text.substr(start, end - start) + "\r\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  const std::string path = directory_ + "\\" + fileName_;
  if (int rc = core::ReplaceFileChecked(path, bytes)) {
    ShowIoError(rc, fileName_ + " could not be written.");
    return false;
  }
  // Reached only after a good write, so a failed one leaves the text marked as changed.
  modified_ = false;
  return true;
}

bool MailbackEditor::Save(const std::string& text, const AskText& askName) {
  // Untitled doubles as the mark of a text without a name, so such a text has to be named before
  // it is written.
  if (fileName_ == "Untitled" && !AskName(askName)) return false;
  return Write(text);
}

bool MailbackEditor::SaveAs(const std::string& text, const AskText& askName) {
  if (!AskName(askName)) return false;
  return Write(text);
}

// Asks only about changed text; Yes goes through Save and so may bring up the name prompt as well.
void MailbackEditor::Close(const std::string& text, const AskText& askName) {
  if (!modified_) return;
  if (ui::MessageBox("File has been changed.\rSave file?", "Save File", ui::Icon::kQuestion, ui::Buttons::kYesNo) ==
      ui::kIdYes)
    Save(text, askName);
}

}  // namespace qor::admin::setup
