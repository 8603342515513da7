// The administrator on a damaged user directory: it goes on reading it but
// writes nothing to it until it is repaired. The start-up finds the damage
// and says it once; the main window greys every command that writes the
// directory and keeps the reason in its status bar.
#pragma once

#include <string>

#include "admin/console/admin_state.h"

namespace qor::admin {

// Checks the user directory of the state's gateway: a damaged one makes the
// run read-only (state.directoryRefusal keeps why). True when it may be
// written.
bool CheckDirectoryWritable(AdminState& state);

// The one box of a read-only start: the damage, one line per file, and what
// it means for this run.
std::string ReadOnlyBoxText(const AdminState& state);

// The status bar's permanent label of a read-only run: "Read-only: " and
// the first damage line; "" when the directory may be written.
std::string ReadOnlyLabel(const AdminState& state);

// Whether deleting an item of this kind writes the user directory: a group,
// users, the service user of a mailback service or of a list.
bool DeleteWritesDirectory(int deleteKind);

// The main window's commands as the state allows them.
struct CommandStates {
  // Properties of the selected item: forms open to be read on a read-only run.
  bool properties = false;
  bool deleteItem = false;
  // Commands that write the user directory: Create New User and Group, Move
  // Users (and dropping users on a group), renaming a group in place,
  // Compress, Create Groups, Create Signature Files, the directory
  // synchronisation's starts and reset, and the profiles' OK.
  bool directoryWrites = false;
};
CommandStates CommandStatesOf(const AdminState& state);

}  // namespace qor::admin
