/*
 * Holds the user list's columns in a fixed array and converts them to and from the Header text.
 * Used stops at the first entry of type 0, and UsedCount and FormatHeader build on it, while
 * comparison and ColumnX read the array directly. ParseHeader replaces the whole table or leaves
 * it alone.
 */
#include "admin/console/column_table.h"

#include <cstdlib>

#include "core/text_helpers.h"

namespace qor::admin {

ColumnTable::ColumnTable() {
  entries_[0] = {2, 100};
  entries_[1] = {1, 85};
  entries_[2] = {5, 45};
}

ColumnTable ColumnTable::Empty() {
  ColumnTable t;
  // The constructor has filled in the three defaults, so they must be wiped here.
  t.entries_.fill({});
  return t;
}

std::vector<ColumnEntry> ColumnTable::Used() const {
  std::vector<ColumnEntry> used;
  for (const ColumnEntry& e : entries_) {
    if (e.type == 0) break;
    used.push_back(e);
  }
  return used;
}

int ColumnTable::UsedCount() const { return static_cast<int>(Used().size()); }

bool ColumnTable::operator==(const ColumnTable& other) const {
  // Entries after the first type 0 count too, so tables with the same columns in use can still
  // differ.
  for (int i = 0; i < kColumnEntries; ++i)
    if ((*this)[i].type != other[i].type || (*this)[i].width != other[i].width) return false;
  return true;
}

bool ColumnTable::ParseHeader(std::string_view value, std::string* warning) {
  // Items are collected in a local table so that a bad one leaves this table as it was; the
  // defaults stay in force only if it held them before the call. A value without a comma gives an
  // empty table and true.
  ColumnTable parsed = Empty();
  int filled = 0;
  std::size_t comma;
  while ((comma = value.find(',')) != std::string_view::npos) {
    std::string_view item = value.substr(0, comma);
    value.remove_prefix(comma + 1);
    if (filled >= kColumnEntries) continue;   // no room: dropped, never over a neighbour
    std::size_t dash = item.find('-');
    std::string_view type = item.substr(0, dash);
    std::string_view width = dash == std::string_view::npos ? std::string_view() : item.substr(dash + 1);
    if (!core::IsInteger(type) || !core::IsInteger(width)) {
      if (warning)
        *warning = "[Administrator] Header: \"" + std::string(item) +
                   "\" is not a column; the default columns are used";
      return false;
    }
    // strtol needs a terminated string, which a string_view into the middle of the value is not,
    // hence the copies.
    parsed[filled++] = {static_cast<std::int32_t>(std::strtol(std::string(type).c_str(), nullptr, 10)),
                        static_cast<std::int32_t>(std::strtol(std::string(width).c_str(), nullptr, 10))};
  }
  *this = parsed;
  return true;
}

std::string ColumnTable::FormatHeader() const {
  std::string out;
  for (const ColumnEntry& e : Used()) out += std::to_string(e.type) + "-" + std::to_string(e.width) + ",";
  return out;
}

int ColumnTable::ColumnX(int i) const {
  int x = 0;
  // With the defaults, column 2 starts at 100 + 85 = 185.
  for (int k = 0; k < i && k < kColumnEntries; ++k) x += entries_[static_cast<std::size_t>(k)].width;
  return x;
}

std::string_view ColumnCaption(std::int32_t type) {
  static constexpr std::string_view kCaptions[] = {
      "First Name",    "Last Name",       "QOR Address",      "Internet Address",
      "Status",        "# of Msgs",       "Tot. Msg Size",    "Int. Msg Size",
      "MCI Msg Size",  "MCI Account",     "MCI Fax Size",     "MCI Telex Size",
      "MCI Postal Size", "MCI Courier Size", "Local Mail Size", "Statistics Reset Date"};
  if (type < 1 || type > kColumnTypes) return {};
  return kCaptions[type - 1];
}

}  // namespace qor::admin
