// The lists of Select a User, the picker of one user by group, and the check
// of its OK; without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin {

struct GroupItem {
  std::string name;
  std::int32_t record = 0;
  bool active = true;
};

// Select a User's modes: names, Internet addresses, gateway addresses.
inline constexpr int kSelectByName = 1;
inline constexpr int kSelectByInternet = 2;
inline constexpr int kSelectByGateway = 3;

struct PickerRow {
  std::string text;          // the name or address, as the caller receives it (ANSI for names)
  std::int32_t record = 0;   // PRIV.DB record number
  bool active = true;
  // What the list shows: inactive users get "  <Inactive>".
  std::string Shown() const { return active ? text : text + "  <Inactive>"; }
};

// The lists of Select a User.
class UserPicker {
 public:
  UserPicker(core::GatewayState& gateway, int mode) : s_(gateway), mode_(mode) {}

  // Every group with an Id above 0 and the default group (record 0), names
  // from OEM, sorted case-blind. GROUP.DB is opened read-only for the read.
  // False when it could not be read (box shown).
  bool Groups(std::vector<GroupItem>& out);
  // The users of a group by the mode (an unknown mode lists nothing), sorted
  // case-blind. False when a file could not be read (box shown).
  bool Users(const GroupItem& group, std::vector<PickerRow>& out);

  // OK on a row: 1 taken; -1 refused (PRIV.DB failed its open test or read,
  // or the administrator declined an inactive user).
  int Confirm(const PickerRow& row, const GroupItem& group);

 private:
  core::GatewayState& s_;
  int mode_;
};

}  // namespace qor::admin
