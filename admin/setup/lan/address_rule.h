// The "Internet Addresses" page of the LAN module dialogs: how the primary
// and secondary Internet address of an imported user are built (login name,
// or first and last name cut to a count and joined by a separator), the
// rules that say so (PrimaryInternetName, SecondaryInternetName), the rules
// read back into the page's selections, and the example of a sample name.
#pragma once

#include <string>
#include <string_view>

namespace qor::admin::setup {

// The forms of Prim1 and Sec1 ("MS Exchange SMTP" only for MS Exchange's
// primary address, "None" only for the secondary).
enum class AddressForm { kLoginName, kFirstName, kFirstLast, kLastFirst, kExchangeSmtp, kNone };
// The items of Prim4 and Sec4, in list order.
enum class Separator { kPeriod, kDash, kUnderscore, kNone };

struct RuleSelection {
  AddressForm form = AddressForm::kLoginName;
  int firstCount = 0;   // 0 "All Characters", else 1..8
  int lastCount = 0;
  Separator separator = Separator::kPeriod;
  bool operator==(const RuleSelection&) const = default;
};

// The rule text of a selection: "QOR" with its separator before it,
// "FirstName"/"F(n)", "LastName"/"L(m)" joined by the separator,
// "EXCHANGE", or "" for None.
std::string BuildAddressRule(const RuleSelection& selection);
// A stored rule read back into the selections; empty text keeps initial.
// exchange: the primary rule of MS Exchange, where "EXCHANGE" is a form.
RuleSelection ReadAddressRule(std::string_view rule, const RuleSelection& initial, bool exchange);
// Whether the page can show the rule: reading it back and building it again
// gives the same rule (compared normalised).
bool RuleRepresentable(std::string_view rule, const RuleSelection& initial, bool exchange);

// What differs between the modules on the page.
struct AddressRuleOptions {
  std::string loginItem = "Login Name";   // "User ID", "Mail Box ID"
  std::string exampleWord = "loginname";  // "userid", "mailboxid"
  bool exchange = false;                  // a fifth Prim1 item "MS Exchange SMTP"
};

// The example domain of a module's first GateName value: the first domain
// in its braces, else the placeholder.
std::string ExampleDomain(std::string_view firstGateName);
inline constexpr std::string_view kExampleDomainPlaceholder = "company.com";
// The sample personal name, given name first or surname first (ANSI).
std::string SampleName(bool surnameFirst);

class AddressRulePage {
 public:
  explicit AddressRulePage(AddressRuleOptions options = {}) : options_(std::move(options)) {}

  // The page's first showing: the stored rules read back, the AE check box
  // and the example domain from the section's first GateName value.
  void Load(std::string_view primaryRule, std::string_view secondaryRule, bool ae, std::string_view firstGateName);

  // The controls; the form sets them and calls MakeExample.
  RuleSelection primary;
  RuleSelection secondary{AddressForm::kNone, 0, 0, Separator::kPeriod};
  bool ae = false;
  std::string sampleName = SampleName(false);
  // MS Mail with its users entered "Last Name First Name": the sample is
  // split at its last blank, the text before it being the last name.
  bool splitAtLastBlank = false;

  // Choosing "MS Exchange SMTP": the secondary address goes to None.
  void ChooseExchangeSmtp();
  // Updates the examples.
  void MakeExample();

  const AddressRuleOptions& Options() const { return options_; }
  // What OK stores. A stored rule the page cannot show is given back as it
  // was until a selection of its address changes.
  std::string PrimaryRule() const;
  std::string SecondaryRule() const;
  const std::string& PrimaryExample() const { return primaryExample_; }
  const std::string& SecondaryExample() const { return secondaryExample_; }
  const std::string& Domain() const { return domain_; }

 private:
  std::string Example(const RuleSelection& selection, const std::string& first, const std::string& last) const;

  AddressRuleOptions options_;
  std::string domain_{kExampleDomainPlaceholder};
  std::string primaryExample_ = "-", secondaryExample_ = "-";
  // The stored rules and the selections they read back to.
  std::string storedPrimary_, storedSecondary_;
  RuleSelection loadedPrimary_, loadedSecondary_;
  bool keepPrimary_ = false, keepSecondary_ = false;
};

}  // namespace qor::admin::setup
