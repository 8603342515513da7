// The column chooser's lists: which user-list columns show, in which order
// and how wide. A row is "Caption\ttype-width"; the dialog shows the caption
// and edits the rows only through this class, so OK and Cancel are decided
// here and tested without a window.
#pragma once

#include <string>
#include <vector>

#include "admin/console/column_table.h"

namespace qor::admin {

inline constexpr int kColumnWidthMin = 10;
inline constexpr int kColumnWidthMax = 2500;

class ColumnChooser {
 public:
  // Fills the display list from table (in order, up to the first type 0);
  // the rest of the 16 columns stay available in their fixed order.
  explicit ColumnChooser(const ColumnTable& table);

  const std::vector<std::string>& Available() const { return available_; }
  const std::vector<std::string>& Display() const { return display_; }

  // Each returns the row selected afterwards in the list it changed (-1 none).
  int Add(int availableRow);       // to the end of the display list
  int Remove(int displayRow);      // to the end of the available list
  int Up(int displayRow);
  int Down(int displayRow);

  // The width after the row's "-"; -1 for no row.
  int Width(int displayRow) const;
  // Leaving the width editor: below the minimum becomes the minimum.
  // Returns the width stored.
  int SetWidth(int displayRow, int width);

  // OK: the table the rows describe; an empty display list gives
  // Last Name 50, First Name 50.
  ColumnTable Table() const;

  static std::string Caption(const std::string& row);

 private:
  std::vector<std::string> available_;
  std::vector<std::string> display_;
};

}  // namespace qor::admin
