// TExchangeSetup's and TNGWSetup's logic. MS Exchange: organization and
// site (SiteName "/o=...", "/ou=..."), the module's API directory, the name
// order, the address type and the recipients container of section
// Exchange. GroupWise: the domain, the API gateway's name and directory,
// the visibilities to import, whether post office names are unique and the
// extra gateway address of section GroupWise.
#pragma once

#include "admin/setup/lan/lan_setup.h"

namespace qor::admin::setup {

struct SiteNameParts {
  std::string organization, site;
};
// The parts of a stored SiteName: the text between "/O=" and "/OU=" and the
// text after "/OU=" (markers found in any case, parts kept as written).
SiteNameParts ParseSiteName(std::string_view siteName);
// The container after "/CN=" (any case); a text without the marker whole.
std::string ParseContainer(std::string_view container);

class ExchangeSetup : public LanSetup {
 public:
  ExchangeSetup(core::GatewayState& state, SetupPrompts& prompts) : LanSetup(state, prompts, LanModule::kExchange) {}

  // General.
  std::string organization, site, apiDir;
  bool lastNameFirst = false;
  // "Advanced".
  bool smtpAddresses = false;
  std::string container;

 protected:
  void LoadPage(int page) override;
  void WriteOk() override;
};

class GroupWiseSetup : public LanSetup {
 public:
  GroupWiseSetup(core::GatewayState& state, SetupPrompts& prompts) : LanSetup(state, prompts, LanModule::kGroupWise) {}

  std::string domain, apiName, apiDir;
  bool visibleSystem = true, visibleDomain = false, visiblePostOffice = false;
  bool uniquePostOffices = false;   // "Our Post Office Names are Unique:"
  bool extraAddress = false;        // "Create an Extra QOR Address"
  bool ExtraAddressEnabled() const { return uniquePostOffices; }
  // The Visibility value of the three boxes.
  std::string VisibilityValue() const;

 protected:
  void LoadPage(int page) override;
  void WriteOk() override;
  std::vector<std::string> StoredDirectories() override;
};

}  // namespace qor::admin::setup
