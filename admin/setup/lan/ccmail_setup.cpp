/*
 * Moves the settings of two mail modules between the stored records and the plain fields that a
 * form edits. LoadPage fills the fields for one page, and WriteOk puts them back into the record
 * and hands the same values to Write. Post offices, address rules and directory checks go through
 * helpers of the base class.
 */
#include "admin/setup/lan/ccmail_setup.h"

#include "admin/setup/common/settings_values.h"
#include "core/module_ini.h"
#include "core/normalise.h"
#include "core/settings_records.h"

namespace qor::admin::setup {

void CcMailSetup::LoadPage(int page) {
  core::CcMailSettingsRec& rec = Records().CcMailSettings;
  if (page == 0) {
    // The default goes into the record itself because this directory has no field: WriteOk later
    // takes rec.Dir as it stands to make the queue directories.
    if (rec.Dir.empty()) rec.Dir = GatewaySubdirectory(GatewayDir(), "\\GATES\\CCMAIL");
    dataDir = WithoutTrailingSeparators(rec.ccDir);
    programDir = WithoutTrailingSeparators(rec.Prg);
    postOffice = WithoutTrailingBackslashes(rec.QOR);
    // A password is shown whole: a trailing backslash is part of it.
    password = rec.PW;
    LoadPostOffices();
  } else if (page == AddressesPage()) {
    Rules().sampleName = SampleName(rec.LastName == "1");
    LoadRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE);
  }
}

void CcMailSetup::WriteOk() {
  core::CcMailSettingsRec& rec = Records().CcMailSettings;
  // Defaults are written only for empty values, so a stored choice survives. The assignment inside
  // the call keeps the record and the written value equal.
  if (rec.Int.empty()) Write("Int", rec.Int = "2");
  if (rec.FirstName.empty()) Write("FirstName", rec.FirstName = "1");
  if (rec.LastName.empty()) Write("LastName", rec.LastName = "2");
  WriteDirSync(rec.DirSync);
  MakeQueueDirectories(rec.Dir);
  Write("Dir", rec.Dir);

  // Normalised on the way out only; the form's fields keep what was typed.
  Write("ccDir", rec.ccDir = NormalisedDirectory(dataDir));
  Write("Prg", rec.Prg = NormalisedDirectory(programDir));
  Write("QOR", rec.QOR = core::NormalisedKey(postOffice));
  WritePassword("PW", rec.PW = password);
  WritePostOffices();

  WriteRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE, false);
  core::CopyConversionTables(Gateway(), rec.Dir);
}

// Normalises exactly as WriteOk does, so the list holds the directories in the form in which they
// are stored.
std::vector<std::string> CcMailSetup::StoredDirectories() {
  return {NormalisedDirectory(dataDir), NormalisedDirectory(programDir)};
}

std::vector<std::string> MhsSetup::StoredDirectories() { return {NormalisedDirectory(apiDir)}; }

void MhsSetup::LoadPage(int page) {
  core::MhsSettingsRec& rec = Records().MhsSettings;
  if (page == 0) {
    // Here Dir is the API directory that the user edits, so it gets no default, and WriteOk makes
    // no queue directories in it.
    rec.Dir = WithoutTrailingSeparators(rec.Dir);
    apiDir = rec.Dir;
    LoadPostOffices();
  } else if (page == AddressesPage()) {
    LoadRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE);
  }
}

void MhsSetup::WriteOk() {
  core::MhsSettingsRec& rec = Records().MhsSettings;
  WriteDirSync(rec.DirSync);
  Write("Dir", rec.Dir = NormalisedDirectory(apiDir));
  WritePostOffices();
  WriteRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE, false);
}

}  // namespace qor::admin::setup
