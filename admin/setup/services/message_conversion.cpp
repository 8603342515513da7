/*
 * Edits the domain conversion table in memory and writes the file back whole. Open sorts the lines
 * into table entries and others; Select, Add, Edit and DeleteShown work on the entries, and Save
 * joins both groups again. domains_ and codes_ run in parallel, so one index serves both; shown_
 * points into them and chosen_ into entries_. A pick made with Choose stays pending in chosen_
 * until StoreChoice moves it into codes_, which Select, Add and Save do before they go on.
 */
#include "admin/setup/services/message_conversion.h"

#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::admin::setup {

namespace fs = platform::fs;

const std::vector<std::string>& ConversionChoices() {
  static const std::vector<std::string> kChoices = {
      "MIME",        "SE  (ISO-646)",      "RTF  (Rich Text Format)", "HTML",  "MS (Microsoft-TNEF)",
      "PC  (CP-850)", "UNIX  (ISO-8859-1)", "MAC  (Macintosh)",        "MIME7", "MIMEJP",
      "MIMEJP7",     "JP"};
  return kChoices;
}

std::string ConversionCode(std::string_view entry) {
  std::string code(entry);
  core::NormaliseKey(code);
  // The blanks are gone by now, so "SE  (ISO-646)" has become "SE(ISO-646)" and is cut at index 2
  // to "SE". An entry without "(" is kept whole.
  std::size_t paren = code.find('(');
  if (paren != std::string::npos) code.resize(paren);
  return code;
}

std::optional<ConversionLine> ParseConversionLine(std::string_view line) {
  std::string kept(line);
  core::NormaliseKeepCase(kept);
  if (!kept.starts_with("cnv@")) return std::nullopt;
  ConversionLine c;
  std::size_t at = kept.find('@');
  std::size_t eq = kept.find('=');
  if (eq == std::string::npos) {
    c.domain = kept.substr(at + 1);
  } else {
    c.domain = kept.substr(at + 1, eq > at ? eq - at - 1 : 0);
    c.code = kept.substr(eq + 1);
    core::NormaliseKey(c.code);
  }
  return c;
}

std::string DomainAsKept(std::string_view typed) {
  std::string domain(typed);
  core::NormaliseKey(domain);
  platform::text::LowerAsciiInPlace(domain);
  return domain;
}

// A domain "a=b" would be written as "cnv@a=b=MIME" and read back as domain "a" with the code
// "B=MIME".
bool DomainAcceptable(std::string_view domain) { return domain.find('=') == std::string_view::npos; }

MessageConversion::MessageConversion(const core::GatewayState& state) : state_(state) {
  entries_ = ConversionChoices();
}

std::string MessageConversion::FilePath() const { return state_.GatesPath("DOMAINS.CNV"); }

bool MessageConversion::Open(int* code) {
  others_.clear();
  domains_.clear();
  codes_.clear();
  entries_ = ConversionChoices();
  shown_ = chosen_ = -1;
  const std::string path = FilePath();
  if (!fs::Exists(path)) {
    // A missing table is created empty at once, as the engine expects one.
    int rc = core::ReplaceFileChecked(path, "");
    if (code) *code = rc;
    return true;
  }
  std::string text;
  int rc = fs::ReadFile(path, &text);
  if (code) *code = rc;
  if (rc != 0) return false;
  for (const std::string& line : core::SplitSettingsLines(text)) {
    if (auto c = ParseConversionLine(line)) {
      domains_.push_back(c->domain);
      codes_.push_back(c->code);
    } else {
      others_.push_back(line);
    }
  }
  return true;
}

void MessageConversion::StoreChoice() {
  if (shown_ < 0 || shown_ >= static_cast<int>(codes_.size())) return;
  if (chosen_ < 0 || chosen_ >= static_cast<int>(entries_.size())) return;
  codes_[static_cast<std::size_t>(shown_)] = ConversionCode(entries_[static_cast<std::size_t>(chosen_)]);
}

void MessageConversion::Select(int domain) {
  // Has to run before chosen_ is overwritten, or the pick for the domain shown until now would be
  // lost.
  StoreChoice();
  if (domain < 0 || domain >= static_cast<int>(domains_.size())) {
    shown_ = -1;
    return;
  }
  const std::string& code = codes_[static_cast<std::size_t>(domain)];
  chosen_ = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // An entry appended below for an unlisted code is found here when another domain has the same
    // code, so it is not added twice.
    if (ConversionCode(entries_[i]) == code) {
      chosen_ = static_cast<int>(i);
      break;
    }
  }
  if (chosen_ < 0) {
    // A code this list does not offer is shown as it is and written back.
    entries_.push_back(code);
    chosen_ = static_cast<int>(entries_.size()) - 1;
  }
  shown_ = domain;
}

bool MessageConversion::Add(std::string_view typed) {
  std::string domain = DomainAsKept(typed);
  if (!DomainAcceptable(domain)) return false;
  // Comes after the refusal, so a rejected domain leaves the pending pick as it was.
  StoreChoice();
  domains_.push_back(domain);
  codes_.push_back("MIME");
  shown_ = static_cast<int>(domains_.size()) - 1;
  chosen_ = 0;
  return true;
}

bool MessageConversion::Edit(std::string_view typed) {
  if (shown_ < 0) return false;
  std::string domain = DomainAsKept(typed);
  if (!DomainAcceptable(domain)) return false;
  domains_[static_cast<std::size_t>(shown_)] = domain;
  return true;
}

void MessageConversion::DeleteShown() {
  if (shown_ < 0) return;
  domains_.erase(domains_.begin() + shown_);
  codes_.erase(codes_.begin() + shown_);
  // The next domain has moved into the freed index; without this reset StoreChoice would give it
  // the deleted domain's pick.
  shown_ = chosen_ = -1;
}

int MessageConversion::Save() {
  StoreChoice();
  std::vector<std::string> lines = others_;
  for (std::size_t i = 0; i < domains_.size(); ++i) lines.push_back("cnv@" + domains_[i] + "=" + codes_[i]);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return core::ReplaceFileChecked(FilePath(), text);
}

}  // namespace qor::admin::setup
