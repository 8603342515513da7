// The column chooser's lists without a window: opening from a table, moving
// rows between and within the lists, the width editor and OK.
#include "admin/console/column_chooser.h"

#include <gtest/gtest.h>

namespace qor::admin {
namespace {

std::vector<std::string> Captions(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const std::string& r : rows) out.push_back(ColumnChooser::Caption(r));
  return out;
}

TEST(ColumnChooser, OpensWithTheDefaultTableAndOkGivesItBack) {
  ColumnTable defaults;
  ColumnChooser c(defaults);
  EXPECT_EQ(c.Display(), (std::vector<std::string>{"Last Name\t2-100", "First Name\t1-85",
                                                   "Status (Active/Inactive)\t5-45"}));
  // Three of the 16 rows moved to the display list, which leaves 13.
  EXPECT_EQ(c.Available().size(), 13u);
  EXPECT_EQ(ColumnChooser::Caption(c.Available().front()), "QOR Address");
  // Equality covers all 21 entries, so this also checks that the unused ones come back as zeros.
  EXPECT_EQ(c.Table(), defaults);
}

TEST(ColumnChooser, UnknownAndRepeatedTypesAreSkipped) {
  ColumnTable t = ColumnTable::Empty();
  t[0] = {4, 200};
  // No row has type 99, so this entry is passed over and the loop goes on to the next ones.
  t[1] = {99, 30};
  // The row of type 4 has already left the available list, so the first width, 200, stands and
  // this 10 is lost.
  t[2] = {4, 10};
  t[3] = {16, 120};
  ColumnChooser c(t);
  EXPECT_EQ(c.Display(), (std::vector<std::string>{"Internet Address\t4-200", "Statistics Reset Date\t16-120"}));
  EXPECT_EQ(c.Available().size(), 14u);
}

TEST(ColumnChooser, AnEmptyDisplayListGivesLastAndFirstNameFiftyEach) {
  ColumnChooser c{ColumnTable{}};
  while (!c.Display().empty()) c.Remove(0);
  // The fallback exists only in the returned table: the display list stays empty, which is why all
  // 16 rows are still available below.
  ColumnTable t = c.Table();
  ASSERT_EQ(t.UsedCount(), 2);
  EXPECT_EQ(t[0].type, 2);
  EXPECT_EQ(t[0].width, 50);
  EXPECT_EQ(t[1].type, 1);
  EXPECT_EQ(t[1].width, 50);
  EXPECT_EQ(c.Available().size(), 16u);
}

TEST(ColumnChooser, RemovedColumnGoesLastAndComesBackLastWithItsWidth) {
  ColumnChooser c{ColumnTable{}};
  c.SetWidth(0, 130);
  EXPECT_EQ(c.Remove(0), -1);
  EXPECT_EQ(c.Available().back(), "Last Name\t2-130");
  // The removed row is the last of 14, index 13. The display list holds two rows by then, so the
  // row lands at index 2.
  int at = c.Add(static_cast<int>(c.Available().size()) - 1);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(Captions(c.Display()), (std::vector<std::string>{"First Name", "Status (Active/Inactive)", "Last Name"}));
  EXPECT_EQ(c.Width(2), 130);
  EXPECT_EQ(c.Table()[2].width, 130);
}

TEST(ColumnChooser, WidthsBelowTheMinimumAreRaised) {
  ColumnChooser c{ColumnTable{}};
  // The cases run one after another on the same row, so each also shows that the old number is
  // replaced and not added to.
  const std::pair<int, int> kCases[] = {{5, 10}, {10, 10}, {0, 10}, {-40, 10}, {300, 300}, {9999, 2500}};
  for (auto [typed, stored] : kCases) {
    EXPECT_EQ(c.SetWidth(1, typed), stored) << typed;
    EXPECT_EQ(c.Display()[1], "First Name\t1-" + std::to_string(stored));
  }
  // Rows 7 and -1 lie outside the three display rows; both calls give -1, which no stored width
  // can be mistaken for here.
  EXPECT_EQ(c.SetWidth(7, 50), -1);
  EXPECT_EQ(c.Width(-1), -1);
}

TEST(ColumnChooser, UpAndDownStopAtTheEnds) {
  ColumnChooser c{ColumnTable{}};
  EXPECT_EQ(c.Up(0), 0);
  EXPECT_EQ(c.Down(2), 2);
  // Last, First, Status becomes First, Last, Status; the later Up(2) then swaps Last Name with
  // Status.
  EXPECT_EQ(c.Down(0), 1);
  EXPECT_EQ(Captions(c.Display()), (std::vector<std::string>{"First Name", "Last Name", "Status (Active/Inactive)"}));
  EXPECT_EQ(c.Up(2), 1);
  EXPECT_EQ(Captions(c.Display()), (std::vector<std::string>{"First Name", "Status (Active/Inactive)", "Last Name"}));
  EXPECT_EQ(c.Up(5), -1);
}

TEST(ColumnChooser, AllSixteenFitTheTable) {
  // Starting from an empty table keeps the rows in type order, as adding row 0 each time takes
  // types 1 to 16 in turn. Entry 15 is therefore type 16 with its default width 100.
  ColumnChooser c{ColumnTable::Empty()};
  while (!c.Available().empty()) c.Add(0);
  ColumnTable t = c.Table();
  EXPECT_EQ(t.UsedCount(), 16);
  EXPECT_EQ(t[15].type, 16);
  EXPECT_EQ(t[15].width, 100);
}

}  // namespace
}  // namespace qor::admin
