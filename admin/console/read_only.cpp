/*
 * Keeps the damage found in the user directory as text in the state and derives from it the
 * message box, the status label and which commands are enabled. CheckDirectoryWritable has to run
 * first, since an empty text means the directory may be written.
 */
#include "admin/console/read_only.h"

#include "admin/forms/item_kind.h"
#include "core/directory_save.h"

namespace qor::admin {

bool CheckDirectoryWritable(AdminState& state) {
  state.directoryRefusal = core::DirectoryWriteRefusal(core::DirectoryPaths::Of(state.gateway));
  return state.directoryRefusal.empty();
}

std::string ReadOnlyBoxText(const AdminState& state) {
  std::string lines;
  for (char c : state.directoryRefusal) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return lines +
         "\r\n\r\nThe user directory is opened read-only: it can be looked at, but nothing is written to it "
         "until the damaged file is repaired or restored from a backup.";
}

std::string ReadOnlyLabel(const AdminState& state) {
  if (state.directoryRefusal.empty()) return {};
  // A refusal of one line has no line break; find then gives npos and the whole text is taken.
  return "Read-only: " + state.directoryRefusal.substr(0, state.directoryRefusal.find('\n'));
}

bool DeleteWritesDirectory(int deleteKind) {
  return deleteKind == kGroupItem || deleteKind == kUserItem || deleteKind == kMailbackItem ||
         deleteKind == kListServerItem;
}

CommandStates CommandStatesOf(const AdminState& state) {
  CommandStates c;
  c.directoryWrites = !state.DirectoryReadOnly();
  c.properties = state.propertiesKind != kNoItem;
  // A read-only run blocks only the kinds DeleteWritesDirectory names; other items can still be
  // deleted.
  c.deleteItem = state.deleteKind != kNoItem && (c.directoryWrites || !DeleteWritesDirectory(state.deleteKind));
  return c;
}

}  // namespace qor::admin
