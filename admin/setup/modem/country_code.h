// "Country Codes": the gateway's location chosen from the country list of
// SMS.INI and written as Country of [Paging] into the paging setup's working
// copy; the list itself can be added to and edited, and is rewritten in
// SMS.INI directly. The country editor edits one entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

inline constexpr int kCountryCodeHelp = 292;

// A stored Country value ("46 (Sweden),00"; hand-written lines may lack the
// name or the comma) as its list row: code (name) + "==" + prefix + "==".
std::string CountryRowOf(std::string_view value);
// The value a row is written back as: code (name) + "," + prefix.
std::string CountryValueOf(std::string_view row);

struct CountryEntry {
  std::string country, code, prefix;
};
// The row of an entry, and the editor's fields filled from a row.
std::string CountryRow(const CountryEntry& entry);
CountryEntry CountryEntryOf(std::string_view row);

// The country editor ("Add Country" / "Edit Country").
class CountryCodeEdit {
 public:
  CountryEntry entry;
  bool OkEnabled() const { return !entry.country.empty() && !entry.code.empty(); }
  // OK: false (after a box) when a bracket or comma in the country or its
  // code would break the stored value.
  bool Save() const;
};

class CountryCodeSetup {
 public:
  CountryCodeSetup(const core::GatewayState& state, std::string workFile);

  // The list from SMS.INI, sorted.
  void Open();
  const std::vector<std::string>& Rows() const { return rows_; }
  int selected = -1;
  bool OkEnabled() const { return selected >= 0 && selected < static_cast<int>(rows_.size()); }
  bool ListChanged() const { return changed_; }

  // The editor's OK: the row added, or row index replaced; the row stays
  // selected.
  void Add(const CountryEntry& entry);
  void Edit(std::size_t index, const CountryEntry& entry);

  // OK: the list written back to SMS.INI when it changed, and the chosen
  // country into the working copy. False keeps the dialog open: a file that
  // could not be written (its box was shown) keeps what was added or edited.
  bool Save();

 private:
  void Place(std::string row);
  bool WriteCountryList();

  const core::GatewayState& state_;
  std::string workFile_, templateFile_;
  std::vector<std::string> values_;   // the Country values as read
  std::vector<std::string> rows_;
  bool changed_ = false;
};

}  // namespace qor::admin::setup
