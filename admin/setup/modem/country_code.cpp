/*
 * Turns the Country lines of the template's [Paging] section into sorted list rows and back, and
 * stores the chosen one in the working copy. Open reads values into rows, Add and Edit change rows
 * in memory through Place, and Save converts rows back to values. The rows are the one source for
 * writing, so CountryRowOf and CountryValueOf must stay in step with each other.
 */
#include "admin/setup/modem/country_code.h"

#include <algorithm>
#include <utility>

#include "admin/setup/modem/paging_setup.h"
#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

constexpr std::size_t kMaxText = 255;

// Rows compare as text without regard to ASCII case, so a code 100 sorts before 46. Open's sort
// and the search in Place must share this order.
bool RowLess(const std::string& a, const std::string& b) {
  return platform::text::UpperAscii(a) < platform::text::UpperAscii(b);
}

}  // namespace

// Missing parts are filled in before the split: "49,00" becomes "49 (),00" and then "49 ()==00==",
// while "49" becomes "49()," and then "49()====". With a name but no comma, "1 (USA)" gets a
// single separator: "1 (USA)==".
std::string CountryRowOf(std::string_view stored) {
  std::string value(stored);
  if (value.find('(') == std::string::npos) {
    auto comma = value.find(',');
    if (comma != std::string::npos) {
      value.insert(comma, " ()");
    } else {
      value += "(),";
    }
  }
  auto comma = value.find(',');
  if (comma == std::string::npos) return value + "==";
  return value.substr(0, comma) + "==" + value.substr(comma + 1, kMaxText) + "==";
}

// The first "==" becomes the comma and the closing one is stripped off the end: "46
// (Sweden)==00==" passes through "46 (Sweden),00==" to "46 (Sweden),00". An empty prefix leaves
// the comma standing, as in "49(),".
std::string CountryValueOf(std::string_view row) {
  const std::string r(row);
  auto sep = r.find("==");
  std::string value = r.substr(0, sep);
  value += value.find('(') == std::string::npos ? " ()," : ",";
  if (sep != std::string::npos) value += r.substr(sep + 2);
  core::StripTrailingChar(value, '=');
  core::StripTrailingChar(value, ' ');
  return value;
}

std::string CountryRow(const CountryEntry& e) { return e.code + " (" + e.country + ")==" + e.prefix + "=="; }

// The code ends at the bracket, or at the first "==" when there is none, and the prefix lies
// between the two separators. A missing second separator means the prefix runs to the end of the
// row, so "1 (USA)==" gives an empty one.
CountryEntry CountryEntryOf(std::string_view row) {
  const std::string r(row);
  CountryEntry e;
  auto open = r.find('(');
  if (open != std::string::npos) {
    e.code = r.substr(0, open);
    auto close = r.find(')', open);
    e.country = r.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  } else {
    e.code = r.substr(0, r.find("=="));
  }
  auto first = r.find("==");
  if (first != std::string::npos) {
    auto second = r.find("==", first + 2);
    e.prefix = r.substr(first + 2, second == std::string::npos ? std::string::npos : second - first - 2);
  }
  core::StripTrailingChar(e.code, ' ');
  return e;
}

bool CountryCodeEdit::Save() const {
  if (!OkEnabled()) return false;
  // The stored value is split at its brackets and first comma.
  if (entry.country.find_first_of("(),") != std::string::npos ||
      entry.code.find_first_of("(),") != std::string::npos) {
    ui::MessageBox("\"(\", \")\" and \",\" cannot be used in a country or its code.", "Country Codes",
                   ui::Icon::kWarning);
    return false;
  }
  return true;
}

CountryCodeSetup::CountryCodeSetup(const core::GatewayState& state, std::string workFile)
    : state_(state), workFile_(std::move(workFile)), templateFile_(state.GatewayDir + "\\" + kPagingTemplate) {}

void CountryCodeSetup::Open() {
  changed_ = false;
  values_.clear();
  rows_.clear();
  selected = -1;
  const std::string all = core::IniReadAllValues(state_, "Paging", "Country", templateFile_);
  // Each value, the last one included, has to end in a CR, since the next start is taken from its
  // position.
  std::size_t start = 0;
  while (start < all.size()) {
    auto cr = all.find('\r', start);
    values_.push_back(all.substr(start, cr - start));
    start = cr + 1;
  }
  for (const std::string& v : values_) rows_.push_back(CountryRowOf(v));
  std::stable_sort(rows_.begin(), rows_.end(), RowLess);
}

// The search needs rows_ sorted already and puts the new row behind its equals: "47
// (Norway)==00==" lands at index 2 between rows for 46 and 49. The index is taken before the
// insert, which invalidates the iterator.
void CountryCodeSetup::Place(std::string row) {
  auto at = std::upper_bound(rows_.begin(), rows_.end(), row, RowLess);
  selected = static_cast<int>(at - rows_.begin());
  rows_.insert(at, std::move(row));
  changed_ = true;
}

void CountryCodeSetup::Add(const CountryEntry& entry) { Place(CountryRow(entry)); }

void CountryCodeSetup::Edit(std::size_t index, const CountryEntry& entry) {
  if (index >= rows_.size()) return;
  // The old row goes first because a changed code can belong elsewhere in the order.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  Place(CountryRow(entry));
}

bool CountryCodeSetup::Save() {
  if (!OkEnabled()) return false;
  // The list goes first, so when it cannot be written the working copy stays as it was. changed_
  // remains set, and the next OK tries the list again.
  if (changed_ && !WriteCountryList()) return false;
  return core::IniWriteValue(state_, "Paging", "Country",
                             CountryValueOf(rows_[static_cast<std::size_t>(selected)]), workFile_) == 0;
}

// The whole list in one rewrite: a failure part way would otherwise leave
// the template with its old Country lines gone and only some new ones.
bool CountryCodeSetup::WriteCountryList() {
  if (core::CheckFile(state_, templateFile_, true, false) != 0) return false;
  std::string text;
  if (int rc = fs::ReadFile(state_.Path(templateFile_), &text); rc != 0) {
    ShowWriteError(rc, kPagingTemplate);
    return false;
  }
  std::vector<std::string> lines = core::DeleteKeyLines(core::SplitSettingsLines(text), "Paging", "Country");
  for (const std::string& row : rows_) {
    const std::string value = CountryValueOf(row);
    bool matched = false;
    std::vector<std::string> next = core::AppendValueLines(lines, "Paging", "Country", value, &matched);
    lines = matched ? std::move(next) : core::WriteValueLines(lines, "Paging", "Country", value);
  }
  if (int rc = core::ReplaceFileChecked(state_.Path(templateFile_), core::JoinSettingsLines(lines)); rc != 0) {
    ShowWriteError(rc, kPagingTemplate);
    return false;
  }
  return true;
}

}  // namespace qor::admin::setup
