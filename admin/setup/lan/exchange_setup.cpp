/*
 * Translates between the compact values in the settings records and the separate fields of two
 * forms. Loading splits a combined site name, strips a container marker and turns a list of words
 * into flags; WriteOk puts these values together again. Each LoadPage call handles one page, and
 * WriteOk takes care not to store fields whose page was never loaded where that would overwrite a
 * setting.
 */
#include "admin/setup/lan/exchange_setup.h"

#include "admin/setup/common/settings_values.h"
#include "core/normalise.h"
#include "core/settings_records.h"
#include "platform/text/text.h"

namespace qor::admin::setup {

SiteNameParts ParseSiteName(std::string_view siteName) {
  // The search runs on the upper-case copy and the cuts are made in the original, so the offsets
  // of both must agree.
  const std::string up = platform::text::UpperAscii(siteName);
  const std::size_t o = up.find("/O=");
  const std::size_t ou = up.find("/OU=");
  SiteNameParts parts;
  if (ou != std::string::npos) parts.site = std::string(siteName.substr(ou + 4));
  // "/o=Org/ou=Main" has o = 0 and ou = 6: the organization is the 3 characters from offset 3,
  // "Org", and the site starts at offset 10, "Main". Without "/OU=" the organization runs to the
  // end. If "/OU=" comes before "/O=", the organization stays empty.
  if (o != std::string::npos && (ou == std::string::npos || ou > o)) {
    std::size_t end = ou == std::string::npos ? siteName.size() : ou;
    parts.organization = std::string(siteName.substr(o + 3, end - o - 3));
  }
  return parts;
}

std::string ParseContainer(std::string_view container) {
  // The marker is 4 characters long, so "/cn=Users" gives "Users".
  const std::size_t cn = platform::text::UpperAscii(container).find("/CN=");
  // Without the marker the stored text is all there is: keep it.
  return std::string(cn == std::string::npos ? container : container.substr(cn + 4));
}

void ExchangeSetup::LoadPage(int page) {
  core::ExchangeSettingsRec& rec = Records().ExchangeSettings;
  if (page == 0) {
    SiteNameParts parts = ParseSiteName(rec.SiteName);
    organization = parts.organization;
    site = parts.site;
    // The default goes only into the field, which the form shows and WriteOk stores.
    apiDir = rec.Dir.empty() ? GatewaySubdirectory(GatewayDir(), "\\GATES\\EXCHANGE") : rec.Dir;
    lastNameFirst = rec.LastName == "1";
    LoadPostOffices();
  } else if (page == 1) {
    // Uses the name order loaded with page 0, so that page has to be loaded first.
    Rules().sampleName = SampleName(lastNameFirst);
    LoadRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE);
  } else if (page == 2) {
    smtpAddresses = rec.AddrType == "SMTP";
    // Any stored value other than exactly "SMTP" counts as "QOR", and the record is brought into
    // line.
    if (!smtpAddresses) rec.AddrType = "QOR";
    container = ParseContainer(rec.Container);
  }
}

// Exchange's directory is its queue directory, made by OK.
std::vector<std::string> GroupWiseSetup::StoredDirectories() { return {WithoutTrailingSeparators(apiDir)}; }

void ExchangeSetup::WriteOk() {
  core::ExchangeSettingsRec& rec = Records().ExchangeSettings;
  if (rec.Int.empty()) Write("Int", rec.Int = "2");
  WriteDirSync(rec.DirSync);
  // The reverse of ParseSiteName. The lower-case markers are found again because it searches in
  // any case.
  Write("SiteName", rec.SiteName = "/o=" + organization + "/ou=" + site);
  Write("Dir", rec.Dir = NormalisedDirectory(apiDir));
  // Comes after the line that normalises rec.Dir, so the queue directories are made under the
  // stored path.
  MakeQueueDirectories(rec.Dir);
  // The two values are positions and always differ: last name first gives FirstName "2" and
  // LastName "1".
  Write("FirstName", rec.FirstName = lastNameFirst ? "2" : "1");
  Write("LastName", rec.LastName = lastNameFirst ? "1" : "2");
  WritePostOffices();

  WriteRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE, true);

  // If the page was never opened, its fields hold no loaded values, and writing them would replace
  // the stored address type and delete the container.
  if (PageShown(2)) {
    Write("AddrType", rec.AddrType = smtpAddresses ? "SMTP" : "QOR");
    if (container.empty()) {
      // An empty container removes the key; writing it would leave a bare "/cn=".
      Delete("Container");
      rec.Container.clear();
    } else {
      Write("Container", rec.Container = "/cn=" + container);
    }
  }
}

// System and Domain first give "System,Domain,", and the loop cuts the last comma. With no flag
// set the result is "System", so the value is never empty.
std::string GroupWiseSetup::VisibilityValue() const {
  std::string value;
  if (visibleSystem) value += "System,";
  if (visibleDomain) value += "Domain,";
  if (visiblePostOffice) value += "Post-Office";
  while (!value.empty() && value.back() == ',') value.pop_back();
  return value.empty() ? std::string("System") : value;
}

void GroupWiseSetup::LoadPage(int page) {
  core::GroupWiseSettingsRec& rec = Records().GroupWiseSettings;
  if (page == 0) {
    // Dir is the queue directory and has no field; APIDir is the one the user edits.
    if (rec.Dir.empty()) rec.Dir = GatewaySubdirectory(GatewayDir(), "\\GATES\\NGW");
    domain = rec.Domain;
    apiName = rec.APIName;
    apiDir = rec.APIDir;
    // The searches below are in capitals, so the value is normalised first.
    rec.Visibility = core::NormalisedKey(rec.Visibility);
    visibleSystem = visibleDomain = visiblePostOffice = false;
    if (!rec.Visibility.empty()) {
      visibleSystem = rec.Visibility.find("SYSTEM") != std::string::npos;
      visibleDomain = rec.Visibility.find("DOMAIN") != std::string::npos;
      visiblePostOffice = rec.Visibility.find("POST-OFFICE") != std::string::npos;
    }
    // System is the fallback when neither of the others is found, also for an empty or unknown
    // value. "Domain" alone leaves it off.
    if (!visibleDomain && !visiblePostOffice) visibleSystem = true;
    // The sense is reversed: unique post office names need no domain in the address, so "OFF"
    // checks the box.
    uniquePostOffices = core::NormalisedKey(rec.DomainInAddress) == "OFF";
    extraAddress = core::NormalisedKey(rec.ExtraQORAddress) == "ON";
    LoadPostOffices();
  } else if (page == AddressesPage()) {
    LoadRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE);
  }
}

void GroupWiseSetup::WriteOk() {
  core::GroupWiseSettingsRec& rec = Records().GroupWiseSettings;
  WriteDirSync(rec.DirSync);
  // Writes back what LoadPage found or filled in.
  Write("Dir", rec.Dir);
  MakeQueueDirectories(rec.Dir);
  Write("Domain", rec.Domain = domain);
  Write("APIName", rec.APIName = apiName);
  Write("APIDir", rec.APIDir = WithoutTrailingSeparators(apiDir));
  Write("Visibility", rec.Visibility = VisibilityValue());
  Write("DomainInAddress", rec.DomainInAddress = uniquePostOffices ? "OFF" : "ON");
  // While the names are not unique the box is disabled, and the stored choice is left untouched.
  if (ExtraAddressEnabled()) Write("ExtraQORAddress", rec.ExtraQORAddress = extraAddress ? "ON" : "OFF");
  WritePostOffices();
  WriteRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE, false);
}

}  // namespace qor::admin::setup
