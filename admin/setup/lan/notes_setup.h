// TNotesSetup's logic: workstation or server, the Notes program directory,
// the foreign domain router database and password, the mailbox keys, the
// address books to import from and export to, how users are imported, and
// the Notes domains of section Notes. In workstation mode OK installs the
// Notes API library NOTESGLU.DLL into the Notes program directory.
#pragma once

#include <vector>

#include "admin/setup/lan/lan_setup.h"

namespace qor::admin::setup {

class NotesSetup : public LanSetup {
 public:
  enum ImportFrom { kCommonName = 0, kFullName = 1, kOrganization = 2 };

  NotesSetup(core::GatewayState& state, SetupPrompts& prompts) : LanSetup(state, prompts, LanModule::kNotes) {}

  // General.
  bool workStation = false;
  std::string programDir, routerDatabase, password, mailBox, mailBoxNew;
  // "Domain/Organization".
  int importFrom = kCommonName;
  int orgLevel = 3;
  std::string exportBook;
  std::vector<std::string> addressBooks;
  int selectedBook = -1;

  // The address-book commands; true when the list changed.
  bool AddBook();
  bool EditBook();
  bool DeleteBook();
  bool BookCommandsEnabled() const { return selectedBook >= 0 && selectedBook < static_cast<int>(addressBooks.size()); }
  // Where the MAILBOX.NEW chooser starts: the field, else the stored program
  // directory, else "C:\".
  std::string MailBoxNewStart();

 protected:
  void LoadPage(int page) override;
  void WriteOk() override;

 private:
  void InstallNotesGlue();
};

}  // namespace qor::admin::setup
