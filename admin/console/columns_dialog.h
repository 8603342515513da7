// "Columns": which user-list columns the main window shows, their order and
// widths. The lists live in ColumnChooser; this form only wires the widgets.
#pragma once

#include <QDialog>

#include "admin/console/column_chooser.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace qor::core { class GatewayState; }

namespace qor::admin {

class ColumnsWindow : public QDialog {
 public:
  ColumnsWindow(const core::GatewayState& gateway, const ColumnTable& table, QWidget* parent = nullptr);
  // 1 OK (table then holds the chosen columns), 2 Cancel or closed.
  static int Choose(const core::GatewayState& gateway, ColumnTable& table, QWidget* parent = nullptr);

  const ColumnChooser& Chooser() const { return chooser_; }
  QListWidget* AvailableList() const { return available_; }
  QListWidget* DisplayList() const { return display_; }
  QSpinBox* WidthEdit() const { return width_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // Leaving the width editor.
  void WidthLeft();

 private:
  void Refill(int displayRow, int availableRow);
  void DisplayClicked();

  const core::GatewayState& gateway_;
  ColumnChooser chooser_;
  QListWidget* available_;
  QListWidget* display_;
  QLabel* widthLabel_;
  QSpinBox* width_;
  QPushButton* add_;
  QPushButton* remove_;
  QToolButton* up_;
  QToolButton* down_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace qor::admin
