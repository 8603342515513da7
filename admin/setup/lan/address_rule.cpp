/*
 * Turns the page's selections into rule text, reads stored rules back, and shows the address a
 * sample name would get. Load reads both rules, notes which would not survive a rebuild and draws
 * the examples; after that the form changes the public selections and calls MakeExample.
 * PrimaryRule and SecondaryRule build from the selections, or return the stored text while an
 * unshowable rule is untouched. Examples follow the selections alone, so for such a rule they can
 * differ from the stored text.
 */
#include "admin/setup/lan/address_rule.h"

#include <cctype>

#include "core/normalise.h"
#include "platform/text/text.h"

namespace qor::admin::setup {

namespace {

std::string SeparatorText(Separator s) {
  switch (s) {
    case Separator::kPeriod: return ".";
    case Separator::kDash: return "-";
    case Separator::kUnderscore: return "_";
    case Separator::kNone: return "";
  }
  return "";
}

// 0 when the letter is missing, 255 when it stands without "(", the number
// in its parentheses, -1 when that is no number the lists know.
int PartCount(const std::string& rule, char letter) {
  if (rule.find(letter) == std::string::npos) return 0;
  const std::string open = std::string(1, letter) + "(";
  std::size_t at = rule.find(open);
  if (at == std::string::npos) return 255;
  std::size_t close = rule.find(')', at + 2);
  std::string digits = rule.substr(at + 2, close == std::string::npos ? std::string::npos : close - at - 2);
  // At most three digits keep std::stoi within int; F() and F(1000) give -1, as F(x) does.
  if (digits.empty() || digits.size() > 3) return -1;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  return std::stoi(digits);
}

// Counts outside 1 to 8 become 0, all characters. For 255, a bare name, that is exact; for 9 or -1
// the rebuilt text differs, which is how RuleRepresentable notices them.
int CountItem(int n) { return n >= 1 && n <= 8 ? n : 0; }

std::string PartText(const char* whole, char letter, int count) {
  return count == 0 ? std::string(whole) : std::string(1, letter) + "(" + std::to_string(count) + ")";
}


}  // namespace

std::string BuildAddressRule(const RuleSelection& sel) {
  const std::string s = SeparatorText(sel.separator);
  const std::string first = PartText("FirstName", 'F', sel.firstCount);
  const std::string last = PartText("LastName", 'L', sel.lastCount);
  switch (sel.form) {
    case AddressForm::kLoginName: return s + "QOR";
    case AddressForm::kFirstName: return first;
    case AddressForm::kFirstLast: return first + s + last;
    case AddressForm::kLastFirst: return last + s + first;
    case AddressForm::kExchangeSmtp: return "EXCHANGE";
    case AddressForm::kNone: return "";
  }
  return "";
}

// A part count of -1 is not 0, so F(x) still selects the first name. A last name alone matches no
// branch and keeps the initial form, yet its count and separator are replaced: L(3) on the primary
// start gives login name, counts 0 and 3, no separator.
RuleSelection ReadAddressRule(std::string_view text, const RuleSelection& initial, bool exchange) {
  const std::string rule = core::NormalisedKey(text);
  if (rule.empty()) return initial;
  RuleSelection sel = initial;
  const int n = PartCount(rule, 'F');
  const int m = PartCount(rule, 'L');
  if (exchange && rule.find("EXCHANGE") != std::string::npos) {
    sel.form = AddressForm::kExchangeSmtp;
  } else if (rule.find("QOR") != std::string::npos) {
    sel.form = AddressForm::kLoginName;
  } else if (n != 0 && m == 0) {
    sel.form = AddressForm::kFirstName;
  } else if (n != 0 && m != 0) {
    sel.form = rule.find('F') == 0 ? AddressForm::kFirstLast : AddressForm::kLastFirst;
  }
  sel.firstCount = CountItem(n);
  sel.lastCount = CountItem(m);
  // The initial separator does not carry over: a rule without a sign means None, and of several
  // signs the last one counts.
  sel.separator = Separator::kNone;
  for (char c : rule) {
    if (c == '.') sel.separator = Separator::kPeriod;
    if (c == '-') sel.separator = Separator::kDash;
    if (c == '_') sel.separator = Separator::kUnderscore;
  }
  return sel;
}

// QOR. reads as login name with a period and rebuilds as .QOR, so it is not representable. Empty
// text counts as representable; otherwise PrimaryRule would hand back the empty text instead of
// building the start selection.
bool RuleRepresentable(std::string_view rule, const RuleSelection& initial, bool exchange) {
  if (core::NormalisedKey(rule).empty()) return true;
  return core::NormalisedKey(BuildAddressRule(ReadAddressRule(rule, initial, exchange))) ==
         core::NormalisedKey(rule);
}

std::string ExampleDomain(std::string_view firstGateName) {
  std::size_t open = firstGateName.find('{');
  if (open == std::string_view::npos) return std::string(kExampleDomainPlaceholder);
  std::string domain(firstGateName.substr(open + 1));
  domain = domain.substr(0, domain.find_first_of(" }"));
  platform::text::TrimTrailingSpacesInPlace(domain);
  return domain.empty() ? std::string(kExampleDomainPlaceholder) : domain;
}

std::string SampleName(bool surnameFirst) {
  // "Jörg Müller" in code page 1252: national letters show what AE does.
  return surnameFirst ? "M\xFCller J\xF6rg" : "J\xF6rg M\xFCller";
}

void AddressRulePage::Load(std::string_view primaryRule, std::string_view secondaryRule, bool aeFlag,
                           std::string_view firstGateName) {
  const RuleSelection initialPrimary{};
  const RuleSelection initialSecondary{AddressForm::kNone, 0, 0, Separator::kPeriod};
  storedPrimary_ = std::string(primaryRule);
  storedSecondary_ = std::string(secondaryRule);
  primary = ReadAddressRule(primaryRule, initialPrimary, options_.exchange);
  secondary = ReadAddressRule(secondaryRule, initialSecondary, false);
  if (secondary.form == AddressForm::kExchangeSmtp) secondary.form = AddressForm::kNone;
  // MS Exchange's own SMTP addresses leave no secondary address: the page
  // shows None, as when the administrator chooses that form.
  if (primary.form == AddressForm::kExchangeSmtp) secondary.form = AddressForm::kNone;
  keepPrimary_ = !RuleRepresentable(primaryRule, initialPrimary, options_.exchange);
  keepSecondary_ = !RuleRepresentable(secondaryRule, initialSecondary, false);
  // Copied after the secondary form was forced to None, so that the page's own change does not
  // pass for the administrator's.
  loadedPrimary_ = primary;
  loadedSecondary_ = secondary;
  domain_ = ExampleDomain(firstGateName);
  ae = aeFlag;
  MakeExample();
}

void AddressRulePage::ChooseExchangeSmtp() {
  primary.form = AddressForm::kExchangeSmtp;
  secondary.form = AddressForm::kNone;
  MakeExample();
}

std::string AddressRulePage::PrimaryRule() const {
  // The whole selection is compared, so setting it back to what was loaded brings the stored text
  // back, such as F(9).LastName.
  return keepPrimary_ && primary == loadedPrimary_ ? storedPrimary_ : BuildAddressRule(primary);
}

std::string AddressRulePage::SecondaryRule() const {
  // Tested first, so that even a kept secondary rule is dropped beside EXCHANGE.
  if (primary.form == AddressForm::kExchangeSmtp) return {};
  return keepSecondary_ && secondary == loadedSecondary_ ? storedSecondary_ : BuildAddressRule(secondary);
}

std::string AddressRulePage::Example(const RuleSelection& sel, const std::string& firstName,
                                     const std::string& lastName) const {
  const std::string s = SeparatorText(sel.separator);
  // Blanks become the separator before the cut and so use up the count: Lee Smith with a period
  // and count 5 gives Lee.S.
  auto fit = [&s](std::string part, int count) {
    std::string out;
    for (char c : part) {
      if (c == ' ') {
        out += s;
      } else {
        out += c;
      }
    }
    if (count > 0 && out.size() > static_cast<std::size_t>(count)) out.resize(static_cast<std::size_t>(count));
    return out;
  };
  const std::string first = fit(firstName, sel.firstCount);
  const std::string last = fit(lastName, sel.lastCount);
  std::string local;
  switch (sel.form) {
    case AddressForm::kLoginName: local = options_.exampleWord; break;
    case AddressForm::kFirstName: local = first; break;
    case AddressForm::kFirstLast: local = first + s + last; break;
    case AddressForm::kLastFirst: local = last + s + first; break;
    case AddressForm::kExchangeSmtp:
    case AddressForm::kNone: break;
  }
  // An empty last part or the cut can leave separators at the end: Cher- becomes Cher.
  if (!s.empty())
    while (!local.empty() && local.back() == s[0]) local.pop_back();
  return local.empty() ? std::string("-") : local + "@" + domain_;
}

void AddressRulePage::MakeExample() {
  std::string name = sampleName;
  // Trailing blanks go before the split, or rfind would stop at one and leave the first name
  // empty.
  platform::text::TrimTrailingSpacesInPlace(name);
  // Converted before the cut, so counts apply to the converted letters: three characters of the
  // default sample's first name are Joe with ae and Jor without.
  core::MakeAsciiName(name, ae);
  if (name.empty() || primary.form == AddressForm::kExchangeSmtp) {
    primaryExample_ = secondaryExample_ = "-";
    return;
  }
  std::string first, last;
  if (splitAtLastBlank) {
    // Smith Ann gives last name Smith and first name Ann. A single word is all last name here, but
    // all first name in the other branch.
    std::size_t blank = name.rfind(' ');
    if (blank == std::string::npos) {
      last = name;
    } else {
      last = name.substr(0, blank);
      first = name.substr(blank + 1);
    }
  } else {
    std::size_t blank = name.find(' ');
    first = name.substr(0, blank);
    if (blank != std::string::npos) last = name.substr(blank + 1);
  }
  primaryExample_ = Example(primary, first, last);
  secondaryExample_ = Example(secondary, first, last);
}

}  // namespace qor::admin::setup
