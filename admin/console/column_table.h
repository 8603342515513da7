// The user list's columns: up to 21 entries of a column type and a width,
// the first entry of type 0 ends the table. Saved in [Administrator] Header
// as "type-width," for each entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::admin {

inline constexpr int kColumnEntries = 21;
inline constexpr int kColumnTypes = 16;

struct ColumnEntry {
  std::int32_t type = 0;
  std::int32_t width = 0;
};

class ColumnTable {
 public:
  // The defaults: Last Name 100, First Name 85, Status 45.
  ColumnTable();
  static ColumnTable Empty();

  // The entries in use (up to the first of type 0).
  std::vector<ColumnEntry> Used() const;
  int UsedCount() const;
  ColumnEntry& operator[](int i) { return entries_[static_cast<std::size_t>(i)]; }
  const ColumnEntry& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
  bool operator==(const ColumnTable& other) const;

  // Fills the table from a Header value (normalised): while the value holds a
  // comma, the item before it is "type-width". The text after the last comma
  // is ignored; items beyond 21 are dropped. An item that is not two numbers
  // leaves the defaults in force and returns false with a warning.
  bool ParseHeader(std::string_view value, std::string* warning);
  // The Header value: "type-width," per entry in use.
  std::string FormatHeader() const;

  // The x position of column i (0-based): the sum of the widths before it.
  int ColumnX(int i) const;

 private:
  std::array<ColumnEntry, kColumnEntries> entries_{};
};

// The header caption of a column type ("Last Name"); "" for an unknown type.
std::string_view ColumnCaption(std::int32_t type);

}  // namespace qor::admin
