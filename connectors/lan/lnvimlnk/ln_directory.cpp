// The directory exchange: the address books of NAMES out into EXPORT.OUT on
// the trigger EXPORT.TXT, the changes of IMPORT.DAT into SYNCNAMES on the
// trigger IMPORT.TXT. A trigger goes only once its job ran.
#include "connectors/lan/common/notes_directory.h"
#include "connectors/lan/lnvimlnk/ln_link.h"
#include "platform/fs/fs.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;

void LnVimLink::ExportDirectory() {
  const std::string trigger = fs::Join(Dir("OUT"), "EXPORT.TXT");
  if (!fs::Exists(trigger)) return;
  WriteLogLine("Starting directory sync");
  std::string out;
  // A book that cannot be opened publishes nothing; the trigger stays for
  // the next session.
  if (!directory_.Export(session_, settings_.names, &out)) return;
  // The administrator reads EXPORT.OUT whole or not at all.
  const std::string target = Dir("EXPORT.OUT");
  if (!PublishDirectoryExport(target, out)) {
    WriteLogLine("Cannot write " + target);
    return;
  }
  if (fs::Remove(trigger) != fs::kOk) WriteLogLine("Cannot delete " + trigger);
}

void LnVimLink::ImportDirectory() {
  const std::string trigger = fs::Join(Dir("OUT"), "IMPORT.TXT");
  if (!fs::Exists(trigger)) return;
  WriteLogLine("Starting handling of QDS Mail");
  std::string data;
  if (fs::ReadFile(Dir("IMPORT.DAT"), &data) != fs::kOk) {
    WriteLogLine("Cannot read " + Dir("IMPORT.DAT"));
    return;
  }
  if (settings_.syncNames.empty()) {
    WriteLogLine("No address book to import into: set SYNCNAMES (or NAMES) in [NOTES]; IMPORT.TXT waits");
    return;
  }
  // The trigger stays when the book cannot be opened: the import is tried
  // again at the next session.
  if (!directory_.Import(session_, settings_.syncNames, data)) {
    WriteLogLine("Address book " + settings_.syncNames + " (SYNCNAMES) could not be opened; IMPORT.TXT waits");
    return;
  }
  if (fs::Remove(trigger) != fs::kOk) WriteLogLine("Cannot delete " + trigger);
}

}  // namespace qor::connectors::lan
