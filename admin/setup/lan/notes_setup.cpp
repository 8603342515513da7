/*
 * Loads, edits and stores the Notes settings behind the form. LoadPage fills the members from the
 * settings record, the book commands change the address book list, and WriteOk writes everything
 * back and, for a work station, also installs the connector library. The work station or server
 * choice has no key of its own: it is told by whether the "MailBox" key belongs to this section,
 * so loading and storing must treat that key alike.
 */
#include "admin/setup/lan/notes_setup.h"

#include "core/gateway_state.h"
#include "admin/setup/common/settings_values.h"
#include "admin/setup/common/setup_prompts.h"
#include "core/file_utils.h"
#include "core/module_ini.h"
#include "core/normalise.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace ui = platform::ui;

namespace {

std::vector<std::string> SplitBooks(const std::string& names) {
  std::vector<std::string> books;
  // An empty string would otherwise give one book with an empty name. "A,B" gives two books, and
  // "A,,B" three, the middle one empty.
  if (names.empty()) return books;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = names.find(',', start);
    books.push_back(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return books;
}

}  // namespace

void NotesSetup::LoadPage(int page) {
  core::NotesSettingsRec& rec = Records().NotesSettings;
  if (rec.Dir.empty()) rec.Dir = GatewaySubdirectory(GatewayDir(), "\\GATES\\NOTES");
  if (page == 0) {
    // WriteOk writes MailBox for a work station and deletes it for a server, so the section that
    // holds the key tells the mode.
    workStation = core::IniFindSectionOfKey(Gateway(), "MailBox", core::kDefaultIniFile) == core::NormalisedKey(Section());
    programDir = rec.Prg;
    routerDatabase = rec.QOR;
    password = rec.PW;
    mailBox = workStation ? rec.MailBox : std::string();
    mailBoxNew = rec.MailBoxNew;
  } else if (page == 1) {
    // Organization wins if both flags are set.
    importFrom = rec.Organization ? kOrganization : rec.FullName ? kFullName : kCommonName;
    orgLevel = 3;
    if (importFrom == kOrganization && core::NormalisedKey(rec.OrgLevel) != "") {
      try {
        // stoi throws on text without a leading number and on overflow. "12" gives 12, while "abc"
        // and "120" both end as 3.
        orgLevel = std::stoi(rec.OrgLevel);
      } catch (...) {
        orgLevel = 3;
      }
      if (orgLevel < 1 || orgLevel > 99) orgLevel = 3;
    }
    exportBook = rec.SyncNames;
    addressBooks = SplitBooks(Read("Names"));
    selectedBook = addressBooks.empty() ? -1 : 0;
    LoadPostOffices();
  } else if (page == AddressesPage()) {
    LoadRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE);
  }
}

bool NotesSetup::AddBook() {
  std::string name;
  if (!Prompts().InputText("Add", "Add Address Book Name:", name, 0, Info().helpContext)) return false;
  addressBooks.push_back(SingleLine(name));
  // The new book becomes the selected one, so FillBooks highlights it.
  selectedBook = static_cast<int>(addressBooks.size()) - 1;
  return true;
}

bool NotesSetup::EditBook() {
  // The check must come before the indexing below, as selectedBook is -1 when nothing is selected.
  if (!BookCommandsEnabled()) return false;
  std::string name = addressBooks[static_cast<std::size_t>(selectedBook)];
  if (!Prompts().InputText("Edit", "Edit Address Book Name:", name, 0, Info().helpContext)) return false;
  addressBooks[static_cast<std::size_t>(selectedBook)] = SingleLine(name);
  return true;
}

bool NotesSetup::DeleteBook() {
  if (!BookCommandsEnabled()) return false;
  if (ui::MessageBox("Delete Address Book from QOR Setup?", "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) !=
      ui::kIdYes)
    return false;
  addressBooks.erase(addressBooks.begin() + selectedBook);
  // Nothing stays selected, so a second Delete needs a fresh choice.
  selectedBook = -1;
  return true;
}

std::string NotesSetup::MailBoxNewStart() {
  if (!mailBoxNew.empty()) return mailBoxNew;
  // Taken from the record, so a program directory just typed in the form counts only after WriteOk
  // has stored it.
  const std::string& prg = Records().NotesSettings.Prg;
  return prg.empty() ? std::string("C:\\") : prg;
}

void NotesSetup::InstallNotesGlue() {
  const std::string source = Gateway().Path("NOTESGLU.DLL");
  const std::string target = Gateway().Path(programDir + "\\NOTESGLU.DLL");
  // Without a Notes directory the name is the root of the file system,
  // where no Notes program looks: nothing is copied there. The Notes
  // connector cannot start without the library: say so.
  const bool noNotesDirectory = core::NormalisedKey(programDir).empty();
  // The empty-directory test comes first, so no copy is tried in that case. A failure only warns;
  // WriteOk carries on storing the settings.
  if (noNotesDirectory || !core::CopyFileBlocks(source, target))
    ui::MessageBox("NOTESGLU.DLL could not be copied from " + source + " to " + target + ".", "Warning",
                   ui::Icon::kWarning);
}

void NotesSetup::WriteOk() {
  core::NotesSettingsRec& rec = Records().NotesSettings;
  if (rec.Int == 0) {
    rec.Int = 2;
    Write("Int", "2");
  }
  WriteDirSync(rec.DirSync);
  MakeQueueDirectories(rec.Dir);
  Write("Dir", rec.Dir);

  Write("Prg", rec.Prg = programDir);
  Write("QOR", rec.QOR = routerDatabase);
  WritePassword("PW", rec.PW = password);
  if (workStation) {
    InstallNotesGlue();
    Write("MailBox", rec.MailBox = mailBox);
    // An empty directory removes the key instead of storing a blank value.
    if (!mailBoxNew.empty()) {
      Write("MailBoxNew", rec.MailBoxNew = mailBoxNew);
    } else {
      Delete("MailBoxNew");
      rec.MailBoxNew.clear();
    }
  } else {
    Delete("MailBox");
    Delete("MailBoxNew");
    rec.MailBox.clear();
    rec.MailBoxNew.clear();
  }

  // Import mode, level and books are loaded with page 1; without this guard their defaults would
  // overwrite the stored values.
  if (PageShown(1)) {
    // Both import modes are cleared before the chosen one is written, so at most one of the two
    // flags remains. Common name is stored as the absence of both.
    rec.Organization = false;
    Delete("Organization");
    rec.OrgLevel.assign(1, '3');   // the default level
    Delete("OrgLevel");
    rec.FullName = false;
    Delete("FullName");
    if (importFrom == kFullName) {
      rec.FullName = true;
      Write("FullName", "ON");
    } else if (importFrom == kOrganization) {
      rec.Organization = true;
      Write("Organization", "ON");
      rec.OrgLevel = std::to_string(orgLevel);
      Write("OrgLevel", rec.OrgLevel);
    }
    Write("SyncNames", rec.SyncNames = exportBook);
    if (addressBooks.empty()) {
      Delete("Names");
    } else {
      std::string joined;
      // The reverse of SplitBooks: the comma goes before each book except the first, so A and B
      // become "A,B".
      for (std::size_t i = 0; i < addressBooks.size(); ++i) joined += (i ? "," : "") + addressBooks[i];
      Write("Names", joined);
    }
    WritePostOffices();
  }

  WriteRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE, false);
  core::CopyConversionTables(Gateway(), rec.Dir);
}

}  // namespace qor::admin::setup
