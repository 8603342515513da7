/*
 * Loads one group of GROUP.DB into a working copy, lets the dialog change it, and writes it back
 * at OK. Open must succeed first, because it fills the copy and decides between a new and an
 * existing group. The copy holds ANSI text while the file holds OEM text, so records are converted
 * on the way in and on the way out. Save repeats the open test, checks that the name is unique and
 * only then hands the record to a DirectorySave.
 */
#include "admin/console/group_profile.h"

#include "admin/console/admin_state.h"
#include "admin/console/encryption_identity.h"
#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/user_directory.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;

namespace {

// Both Open and Save begin with this test, since the file may have changed while the dialog was
// up.
bool CheckGroups(AdminState& s) {
  return core::CheckFile(s.gateway, core::DirectoryFileName(s.gateway, core::DirectoryFileKind::kGroup), true,
                         false) == 0;
}

// Keeps GROUP.DB open for one scope and closes it on each way out, an exception included. The
// destructor swallows an IoError because an exception leaving a destructor would end the program.
struct OpenGroups {
  core::UserRecordFile& f;
  explicit OpenGroups(AdminState& s) : f(s.gateway.Users.GroupFile) {
    f.Assign();
    f.Reset();
  }
  ~OpenGroups() {
    try {
      f.Close();
    } catch (const core::IoError&) {
    }
  }
  void Read(std::int32_t n, core::UserRecord& r) {
    f.Seek(n);
    int rc = f.Read(r);
    if (rc != 0) core::ThrowIfIoError(rc, "Read of " + f.Name());
  }
};

}  // namespace

GroupProfile::GroupProfile(AdminState& state) : s_(state) {}

bool GroupProfile::Open() {
  if (!CheckGroups(s_)) return false;
  work_ = core::UserRecord();
  if (s_.currentGroup < 0) {
    // The slot is chosen at OK, so that nobody else can take it meanwhile.
    core::InitUserRecord(work_, true);
    work_.SetFirstName("New Group");
    isNew_ = true;
    // No number is known yet. Save does not read this value while isNew_ is set but asks FreeSlot.
    number_ = -1;
  } else {
    OpenGroups g(s_);
    g.Read(s_.currentGroup, work_);
    core::RecordFromOem(work_);
    number_ = s_.currentGroup;
    isNew_ = false;
  }
  // A group has no group to take an account from.
  if (work_.MciAccount() == -1) work_.SetMciAccount(0);
  return true;
}

// A name that normalises to nothing cannot be compared with other groups, so it cannot be saved.
bool GroupProfile::OkEnabled(const std::string& name) { return !core::NormalisedKey(name).empty(); }

std::string GroupProfile::Header(const std::string& name) const {
  return isNew_ && !OkEnabled(name) ? std::string("New Group") : name;
}

std::vector<std::string> GroupProfile::MciAccounts() { return UserProfile(s_).MciAccounts(); }

// Takes apart "phrase||Team <a @ b>" into pass phrase "phrase", group ID "Team" and address "a@b".
// Without "||" the whole text is the pass phrase, and without "<" the address stays empty.
GroupIdentity GroupProfile::SplitGroupIdentity(const std::string& stored) {
  GroupIdentity out;
  std::size_t bars = stored.find("||");
  out.passPhrase = stored.substr(0, bars);
  std::string id = bars == std::string::npos ? std::string() : stored.substr(bars + 2);
  std::size_t lt = id.find('<');
  out.groupId = std::string(platform::text::TrimTrailingBlanks(std::string_view(id).substr(0, lt)));
  if (lt != std::string::npos) {
    std::size_t gt = id.find('>', lt);
    // A missing ">" is accepted and the address then runs to the end, which happens when
    // JoinGroupIdentity had to cut the text.
    std::string address = id.substr(lt + 1, gt == std::string::npos ? std::string::npos : gt - lt - 1);
    for (char c : address)
      if (c != ' ') out.address += c;
  }
  return out;
}

// The separators are written even around empty parts, so SplitGroupIdentity finds them again. Text
// beyond kIdentityLength is lost from the end, which means from the address first.
std::string GroupProfile::JoinGroupIdentity(const GroupIdentity& i) {
  std::string out = i.passPhrase + "||" + i.groupId + " <" + i.address + ">";
  if (out.size() > kIdentityLength) out.resize(kIdentityLength);
  return out;
}

int GroupProfile::StatusItem(Application app) const {
  int v = 0;
  switch (app) {
    case Application::kGateway: v = work_.GatewayActive(); break;
    case Application::kTranslator: v = work_.TranslatorActive(); break;
    case Application::kEncryption: v = work_.EncryptionActive(); break;
    case Application::kPagehand: v = work_.PagehandActive(); break;
  }
  // The stored flag and the item run in opposite directions: 1 is item 0 (Active) and 0 is item 1
  // (Inactive). Any other value gives -1, no selection.
  return v == 1 ? 0 : v == 0 ? 1 : -1;
}

void GroupProfile::SetStatusItem(Application app, int item) {
  // No selection must not change the stored flag, so an item outside 0 and 1 is ignored.
  if (item < 0 || item > 1) return;
  std::int16_t v = std::int16_t(1 - item);
  switch (app) {
    case Application::kGateway: work_.SetGatewayActive(std::uint8_t(v)); break;
    case Application::kTranslator: work_.SetTranslatorActive(v); break;
    case Application::kEncryption: work_.SetEncryptionActive(v); break;
    case Application::kPagehand: work_.SetPagehandActive(v); break;
  }
}

std::int32_t GroupProfile::FreeSlot() {
  OpenGroups g(s_);
  std::int32_t count = g.f.Size();
  core::UserRecord r;
  std::int32_t end = AppendSlot(s_, g.f, core::DirectoryFileKind::kGroup, core::UserRecord::kSize);
  // Id 0 marks a freed record, but group 0, the default group, has that Id as well. The search
  // therefore starts at 1, or a new group could replace the default one.
  for (std::int32_t i = 1; i < count; ++i) {
    g.Read(i, r);
    if (r.Id() == 0) return i;
  }
  return end;
}

// The name check comes before the entries go into the working copy, so after kNotUnique the user
// can correct the name and press OK again. An IoError from any step shows a box and gives
// kRefused.
GroupSave GroupProfile::Save(const GroupEntries& e) {
  if (!CheckGroups(s_)) return GroupSave::kRefused;
  try {
    std::int32_t number = isNew_ ? FreeSlot() : number_;
    if (isNew_) work_.SetStatisticsStart(core::DosNow());
    std::string key = core::NormalisedKey(e.name);
    {
      // The inner block closes the file again before the save begins.
      OpenGroups g(s_);
      std::int32_t count = g.f.Size();
      core::UserRecord r;
      for (std::int32_t i = 0; i < count; ++i) {
        g.Read(i, r);
        core::RecordFromOem(r);
        std::string other = core::NormalisedKey(r.FirstName());
        // Records without a name cannot clash, and the group must not clash with its own record
        // when it keeps its name.
        if (other.empty() || i == number) continue;
        if (other == key) {
          ui::Beep();
          ui::MessageBox("Group name has to be unique!", "Error", ui::Icon::kStop);
          return GroupSave::kNotUnique;
        }
      }
    }
    std::string name = e.name;
    // Group 0 keeps its name exactly as it came, leading blanks included.
    if (number > 0) name = std::string(platform::text::TrimLeadingBlanks(name));
    work_.SetId(number);
    work_.SetFirstName(name);
    work_.SetSignatureFile(e.signature);
    work_.SetAutoReplyFile(e.autoReply);
    // The lists show the highest stored value first, so items are turned round: export item 0 is
    // stored as 1, and envelope items 0, 1 and 2 as 2, 1 and 0.
    work_.SetUserExport(std::uint8_t(1 - e.exportItem));
    work_.SetEnvelopeInfo(std::uint8_t(2 - e.envelopeItem));
    work_.SetWebVisible(std::int16_t(1 - e.visibleItem));
    work_.SetLocalSize(SizeStored(e.localSize, "UNLIMITED"));
    work_.SetInternetSize(SizeStored(e.internetSize, "UNLIMITED"));
    work_.SetRealNameInAddress(std::int16_t(1 - e.realNameItem));
    work_.SetMciAccount(e.account == "None" ? 0 : UserProfile::AccountValue(e.account));
    work_.SetMciMailSize(SizeStored(e.mailSize, "UNLIMITED"));
    work_.SetMciFaxSize(SizeStored(e.faxSize, "UNLIMITED"));
    work_.SetMciTelexSize(SizeStored(e.telexSize, "UNLIMITED"));
    work_.SetMciPostalSize(SizeStored(e.postalSize, "UNLIMITED"));
    work_.SetMciCourierSize(SizeStored(e.courierSize, "UNLIMITED"));
    work_.SetMciChargeCode(e.chargeIsNone ? std::string() : e.chargeCode.substr(0, 20));
    work_.SetEncryptionIdentity(JoinGroupIdentity({e.groupId, e.address, e.passPhrase}));
    // One save: the directory's write lock, refused on a damaged directory;
    // an append goes behind whatever another program appended meanwhile.
    core::DirectorySave save(s_.gateway);
    if (isNew_ && number >= save.Count(core::DirectoryFileKind::kGroup)) {
      number = save.Count(core::DirectoryFileKind::kGroup);
      work_.SetId(number);
    }
    // A copy is converted, so the working copy stays ANSI and a second try after a failed save
    // does not convert it twice.
    core::UserRecord out = work_;
    core::RecordToOem(out);
    save.PutGroup(number, out);
    save.Commit();
    core::FollowSave(s_.gateway.Users, save);
    // Set only after the commit, so a failed save leaves the current group as it was.
    s_.currentGroup = number;
  } catch (const core::IoError& err) {
    ui::MessageBox(std::string("The group was not saved.\r\n") + err.what(), "Error", ui::Icon::kStop);
    return GroupSave::kRefused;
  }
  return GroupSave::kSaved;
}

}  // namespace qor::admin
