/*
 * Keeps the 16 columns as text rows split over two lists, available and display, with each row in
 * just one of them and its type and width inside its own text. The constructor moves rows to the
 * display list to match a table, the edit methods move, reorder or rewrite them, and Table turns
 * the display list back into entries. Widths are parsed out of the row text whenever they are
 * needed.
 */
#include "admin/console/column_chooser.h"

#include <algorithm>
#include <charconv>

namespace qor::admin {
namespace {

// The 16 columns with their default widths, in the available list's order.
const char* const kRows[kColumnTypes] = {
    "First Name\t1-85",
    "Last Name\t2-100",
    "QOR Address\t3-140",
    "Internet Address\t4-170",
    "Status (Active/Inactive)\t5-45",
    "Messages Sent\t6-48",
    "Total Message Size Sent\t7-72",
    "Internet Messages Sent (Kb)\t8-70",
    "MCI Mail Messages Sent (Kb)\t9-72",
    "MCI Mail Account\t10-20",
    "MCI Mail Fax Sent (Kb)\t11-20",
    "MCI Mail Telex Sent (Kb)\t12-20",
    "MCI Mail Postal Sent (Kb)\t13-20",
    "MCI Mail Courier Sent (Kb)\t14-20",
    "Local Messages Sent (Kb)\t15-20",
    "Statistics Reset Date\t16-100",
};

// Gives 0 when the range is empty or holds no number, since from_chars then leaves value alone. An
// npos end is cut to the text's size, so a row without a "-" still parses.
int Number(const std::string& text, std::size_t from, std::size_t to) {
  int value = 0;
  if (from >= text.size() || to <= from) return 0;
  std::from_chars(text.data() + from, text.data() + std::min(to, text.size()), value);
  return value;
}

int RowType(const std::string& row) {
  std::size_t tab = row.find('\t');
  if (tab == std::string::npos) return 0;
  // The dash is searched from the TAB on, so one in a caption could not end the number early:
  // "Last Name\t2-100" gives 2.
  return Number(row, tab + 1, row.find('-', tab));
}

// The row's text up to and including its "-" (after the TAB).
std::string Stem(const std::string& row) {
  std::size_t tab = row.find('\t');
  std::size_t dash = row.find('-', tab == std::string::npos ? 0 : tab);
  return dash == std::string::npos ? row + "-" : row.substr(0, dash + 1);
}

bool Valid(const std::vector<std::string>& v, int i) { return i >= 0 && i < static_cast<int>(v.size()); }

}  // namespace

ColumnChooser::ColumnChooser(const ColumnTable& table) {
  available_.assign(std::begin(kRows), std::end(kRows));
  for (const ColumnEntry& e : table.Used()) {
    auto it = std::find_if(available_.begin(), available_.end(),
                           [&](const std::string& row) { return RowType(row) == e.type; });
    if (it == available_.end()) continue;   // unknown type, or listed twice
    // The table's width is taken as it stands, as the limits apply only in SetWidth: {4, 200}
    // gives "Internet Address\t4-200".
    display_.push_back(Stem(*it) + std::to_string(e.width));
    // Erasing must follow the push, which still reads the row through the iterator.
    available_.erase(it);
  }
}

int ColumnChooser::Add(int availableRow) {
  if (!Valid(available_, availableRow)) return -1;
  display_.push_back(available_[static_cast<std::size_t>(availableRow)]);
  available_.erase(available_.begin() + availableRow);
  return static_cast<int>(display_.size()) - 1;
}

int ColumnChooser::Remove(int displayRow) {
  if (!Valid(display_, displayRow)) return -1;
  available_.push_back(display_[static_cast<std::size_t>(displayRow)]);
  display_.erase(display_.begin() + displayRow);
  // Nothing is selected after a removal, so success and a bad index both give -1.
  return -1;
}

int ColumnChooser::Up(int displayRow) {
  if (!Valid(display_, displayRow)) return -1;
  if (displayRow == 0) return 0;
  std::swap(display_[static_cast<std::size_t>(displayRow)], display_[static_cast<std::size_t>(displayRow - 1)]);
  return displayRow - 1;
}

int ColumnChooser::Down(int displayRow) {
  if (!Valid(display_, displayRow)) return -1;
  if (displayRow + 1 == static_cast<int>(display_.size())) return displayRow;
  std::swap(display_[static_cast<std::size_t>(displayRow)], display_[static_cast<std::size_t>(displayRow + 1)]);
  return displayRow + 1;
}

int ColumnChooser::Width(int displayRow) const {
  if (!Valid(display_, displayRow)) return -1;
  const std::string& row = display_[static_cast<std::size_t>(displayRow)];
  std::size_t dash = row.find('-', row.find('\t'));
  return dash == std::string::npos ? 0 : Number(row, dash + 1, row.size());
}

int ColumnChooser::SetWidth(int displayRow, int width) {
  if (!Valid(display_, displayRow)) return -1;
  width = std::clamp(width, kColumnWidthMin, kColumnWidthMax);
  std::string& row = display_[static_cast<std::size_t>(displayRow)];
  // Only the number after the dash changes: 5 is raised to 10 above and gives "First Name\t1-10",
  // while 9999 is cut to 2500.
  row = Stem(row) + std::to_string(width);
  return width;
}

ColumnTable ColumnChooser::Table() const {
  ColumnTable t = ColumnTable::Empty();
  if (display_.empty()) {
    t[0] = {2, 50};
    t[1] = {1, 50};
    return t;
  }
  // At most 16 rows meet 21 entries, so entries of type 0 remain to end the table.
  for (int i = 0; i < static_cast<int>(display_.size()) && i < kColumnEntries; ++i)
    t[i] = {RowType(display_[static_cast<std::size_t>(i)]), Width(i)};
  return t;
}

std::string ColumnChooser::Caption(const std::string& row) { return row.substr(0, row.find('\t')); }

}  // namespace qor::admin
