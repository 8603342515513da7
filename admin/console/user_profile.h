// The user profile's logic: the working copy of one user, what each page
// shows, the address lists with their immediate delete, and the save at OK.
// The save takes a new user's record number only at OK, after every open
// test passed, and reports a failed step so the form can stay open; a retry
// rewrites the address slots already taken instead of taking new ones.
#pragma once

#include "admin/forms/user_picker.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/user_record.h"

namespace qor::admin {

struct AdminState;
}  // namespace qor::admin
namespace qor::core {
class DirectorySave;
class RecordFileBase;
enum class DirectoryFileKind;
}  // namespace qor::core
namespace qor::admin {

// The record number an append to a directory file gets (copy or file, the larger).
std::int32_t AppendSlot(AdminState& s, core::RecordFileBase& f, core::DirectoryFileKind kind, std::size_t size);

// Marker values: the user takes the group's value.
inline constexpr std::uint8_t kByteMarker = 255;
inline constexpr std::int16_t kShortMarker = -1;

struct AddressRow {
  std::string text;
  std::int32_t record = -1;   // -1: not stored yet
};

// The four applications of the Options page.
enum class Application { kGateway = 0, kTranslator, kEncryption, kPagehand };

// The entries of the pages; a page's values count only when it was shown.
struct ProfileEntries {
  // General (always shown)
  std::string firstName, lastName, signature, autoReply, organization, groupName;
  // QOR Address
  bool addressesLoaded = false;
  std::vector<AddressRow> gatewayRows;
  // Options
  bool optionsLoaded = false;
  int exportItem = -1, envelopeItem = -1;
  std::string localSize;
  // Internet
  bool internetLoaded = false;
  std::string internetSize;
  int realNameItem = -1;
  std::vector<AddressRow> internetRows;
  // MCI Mail
  bool mciLoaded = false;
  std::string account;   // the selected item's text
  std::string mailSize, faxSize, telexSize, postalSize, courierSize, chargeCode;
  bool chargeIsGroup = false;
  // Sitedesk
  bool sitedeskLoaded = false;
  std::string webPassword;
  int visibleItem = -1;
  // Encryption
  bool encryptionLoaded = false;
  std::string userId, passPhrase;
};

// kChangedElsewhere: another program changed the user's record since the
// form read it; nothing was written (Save again with overwrite to write it).
enum class ProfileSave { kSaved, kRefused, kChangedElsewhere };

class UserProfile {
 public:
  explicit UserProfile(AdminState& state);

  // The open tests and the working copy; false: the dialog ends unseen.
  bool Open();
  bool IsNew() const { return isNew_; }
  core::UserRecord& Work() { return work_; }
  const core::UserRecord& Work() const { return work_; }
  std::string Header(const std::string& first, const std::string& last) const;
  static bool OkEnabled(const std::string& first, const std::string& last);

  // Page contents.
  std::vector<GroupItem> Groups();
  std::vector<AddressRow> Addresses(bool internet);
  std::vector<std::string> MciAccounts();
  // The identity rule: the id (built from names and the primary Internet
  // address when empty) and the pass phrase.
  std::pair<std::string, std::string> IdentityFields();

  // The status of an application as its item (0 Active, 1 Inactive, 2 Group
  // Setting, -1 none) and the choice written into the working copy.
  int StatusItem(Application app) const;
  void SetStatusItem(Application app, int item);

  // Frees a stored address record at once (independent of OK or Cancel).
  bool DeleteStored(bool internet, std::int32_t record);

  // The save at OK. On kRefused the failure has been reported; entries'
  // rows carry the record numbers already written.
  ProfileSave Save(ProfileEntries& entries, bool overwriteChanges = false);

  // The shared texts of the combo boxes.
  static std::string FileShown(const std::string& stored);
  static std::string FileStored(const std::string& typed);
  static int ItemOf(int value, int top);      // top - value, or -1 outside
  static std::string AccountText(std::int32_t account, const std::vector<std::string>& accounts);
  static std::int32_t AccountValue(const std::string& item);

 private:
  bool OpenTests();
  // The steps of Save, in its order.
  // Every file the save will write can be written.
  bool SaveFilesUsable(const ProfileEntries& entries);
  // The record on disk is no longer the one the form read.
  bool ChangedSinceOpened() const;
  // The number of the group named (its name folded), else the copy's own.
  std::int32_t GroupNumberOf(const std::string& groupName);
  // The loaded pages into the working copy, their addresses through the save.
  void StorePages(ProfileEntries& entries, core::DirectorySave& save, std::int32_t number);
  // The pages stored, the user written and the save committed; a failure
  // gives the rows their numbers (and a new user its id) back and goes on.
  void WriteUser(ProfileEntries& entries, core::DirectorySave& save, std::int32_t number);
  AdminState& s_;
  core::UserRecord work_;
  // The record as the form read it, before any conversion: what the file
  // must still hold when OK writes over it.
  core::UserRecord opened_;
  bool isNew_ = false;
};

// Record n of PRIV.DB as the file holds it now (never the memory copy).
// False when the file has no such record or cannot be read.
bool UserRecordOnDisk(const core::GatewayState& g, std::int32_t n, core::UserRecord* out);

}  // namespace qor::admin
