/*
 * Reads the groups and then the users of one group from the record files into lists for the
 * picker, and checks the chosen row before it is accepted. The record number stored in each
 * GroupItem selects the users by their GroupNo, and the one in each PickerRow leads Confirm back
 * to the user's record. Each call opens the files it needs for its own duration. An I/O error is
 * shown in a box and leaves the list empty, never half filled.
 */
#include "admin/forms/user_picker.h"

#include <optional>

#include "admin/forms/io_error.h"
#include "admin/forms/record_reads.h"
#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "core/normalise.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using core::DirectoryFileKind;

bool UserPicker::Groups(std::vector<GroupItem>& out) {
  out.clear();
  core::UserRecordFile& f = s_.Users.GroupFile;
  try {
    std::optional<OpenFiles> open;
    {
      // Others may go on writing while the list is read.
      core::FileModeScope readOnly(core::kModeRead);
      // Opened inside the scope so that the read mode covers only the opening; the optional keeps
      // the file open for the loop after it.
      open.emplace(std::initializer_list<core::RecordFileBase*>{&f});
    }
    core::UserRecord r;
    for (std::int32_t n = 0; NextRecord(f, r); ++n) {
      // Record 0 is the default group and stays whatever its Id. The counter also advances over
      // skipped records, so n remains the record number.
      if (n != 0 && r.Id() <= 0) continue;
      core::RecordFromOem(r);
      out.push_back({r.FirstName(), n, r.GatewayActive() != 0});
    }
  } catch (const core::IoError& e) {
    ShowIoError(e);
    out.clear();
    return false;
  }
  SortBy(out, [](const GroupItem& i) -> const std::string& { return i.name; });
  return true;
}

bool UserPicker::Users(const GroupItem& group, std::vector<PickerRow>& out) {
  out.clear();
  if (mode_ != kSelectByName && mode_ != kSelectByInternet && mode_ != kSelectByGateway) return true;
  core::UserDirectory& d = s_.Users;
  const int groupActive = group.active ? 1 : 0;
  try {
    core::UserRecord u;
    if (mode_ == kSelectByName) {
      OpenFiles open({&d.UserFile});
      // Skips record 0; n starts at 1 to stay in step with the file position.
      d.UserFile.Seek(1);
      for (std::int32_t n = 1; NextRecord(d.UserFile, u); ++n) {
        if (u.Id() <= 0 || u.GroupNo() != group.record) continue;
        core::RecordFromOem(u);
        out.push_back({u.LastName() + " " + u.FirstName(), n, UserActive(u, groupActive)});
      }
    } else {
      core::AddressRecordFile& file = mode_ == kSelectByInternet ? d.InternetAddressFile : d.GatewayAddressFile;
      OpenFiles open({&d.UserFile, &file});
      core::AddressRecord a;
      file.Seek(1);
      while (NextRecord(file, a)) {
        // A free slot belongs to nobody (record 0 of PRIV.DB is the system's).
        if (a.Owner() <= 0) continue;
        // The address file only names its owner, so the group and the active state come from the
        // owner's user record. A user with several addresses gets a row for each.
        if (!RecordAt(d.UserFile, a.Owner(), u) || u.Id() <= 0 || u.GroupNo() != group.record) continue;
        out.push_back({AddressText(a), a.Owner(), UserActive(u, groupActive)});
      }
    }
  } catch (const core::IoError& e) {
    ShowIoError(e);
    out.clear();
    return false;
  }
  SortBy(out, [](const PickerRow& r) -> const std::string& { return r.text; });
  return true;
}

int UserPicker::Confirm(const PickerRow& row, const GroupItem& group) {
  core::GatewayState& g = s_;
  if (!OpenTest(g, DirectoryFileKind::kUser)) return -1;
  core::UserRecord u;
  try {
    OpenFiles open({&g.Users.UserFile});
    // Reads the user afresh, so the inactive check below uses the record as it is now and not the
    // flag stored in the row.
    if (!RecordAt(g.Users.UserFile, row.record, u)) return -1;
  } catch (const core::IoError& e) {
    ShowIoError(e);
    return -1;
  }
  if (!UserActive(u, group.active ? 1 : 0) &&
      ui::MessageBox("You have selected an inactive user!\rContinue?", "Warning", ui::Icon::kWarning,
                     ui::Buttons::kYesNo) != ui::kIdYes)
    return -1;
  return 1;
}

}  // namespace qor::admin
