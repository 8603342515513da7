// The group profile's logic: the working copy of one group of GROUP.DB,
// its identity split, and the save at OK. A new group's slot (the first
// freed record, else the end) is chosen at OK, after the open test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/console/user_profile.h"
#include "core/user_record.h"

namespace qor::admin {

struct AdminState;

struct GroupEntries {
  std::string name, signature, autoReply;
  int exportItem = 0, envelopeItem = 0, visibleItem = 0, realNameItem = 0;
  std::string localSize, internetSize;
  std::string account;   // "None" or an account item
  std::string mailSize, faxSize, telexSize, postalSize, courierSize;
  std::string chargeCode;
  bool chargeIsNone = false;
  std::string groupId, address, passPhrase;
};

struct GroupIdentity {
  std::string groupId, address, passPhrase;
};

enum class GroupSave { kSaved, kNotUnique, kRefused };

class GroupProfile {
 public:
  explicit GroupProfile(AdminState& state);

  // The open test and the working copy; false: the dialog ends unseen.
  bool Open();
  bool IsNew() const { return isNew_; }
  bool IsDefaultGroup() const { return !isNew_ && number_ == 0; }
  core::UserRecord& Work() { return work_; }
  std::string Header(const std::string& name) const;
  static bool OkEnabled(const std::string& name);

  std::vector<std::string> MciAccounts();
  static GroupIdentity SplitGroupIdentity(const std::string& stored);
  static std::string JoinGroupIdentity(const GroupIdentity& identity);

  // 0 Active, 1 Inactive; the choice is written into the working copy.
  int StatusItem(Application app) const;
  void SetStatusItem(Application app, int item);

  // The slot a new group takes: the first freed record from 1, else the end.
  std::int32_t FreeSlot();
  GroupSave Save(const GroupEntries& entries);

 private:
  AdminState& s_;
  core::UserRecord work_;
  bool isNew_ = false;
  std::int32_t number_ = 0;
};

}  // namespace qor::admin
