// "QOR Gateway Statistics": the counters of a group, of the selected users
// or of the whole gateway, and "&Reset All".
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "admin/console/admin_state.h"
#include "admin/console/statistics.h"

class QLabel;
class QPushButton;

namespace qor::admin {

class StatisticsWindow : public QDialog {
 public:
  StatisticsWindow(AdminState& state, QWidget* parent = nullptr);
  // Caption and values of rec for the kind, then the modal dialog.
  int ShowStatistics(const StatRec& rec, int kind);
  // Puts the values into the labels without showing the dialog.
  void SetValues(const StatRec& rec, int kind);
  // "&Reset All": STAT.TXT and the cleared counters. The dialog keeps its
  // values.
  void ResetButtonClick();

  QLabel* LastReset() const { return lastReset_; }
  QLabel* MessagesSent() const { return sent_; }
  QLabel* Total(StatTotal t) const { return totals_[t]; }
  QPushButton* CloseButton() const { return close_; }
  QPushButton* ResetButton() const { return reset_; }

 private:
  AdminState& state_;
  QLabel* lastReset_;
  QLabel* sent_;
  std::array<QLabel*, kStatTotals> totals_{};
  QPushButton* close_;
  QPushButton* reset_;
};

// View > "&Statistics...": fills the record by the main window's kind and
// shows it. False when the command ended before the dialog.
bool Statistics1Click(QWidget* parent, AdminState& state, const std::vector<std::int32_t>& selectedUsers);

}  // namespace qor::admin
