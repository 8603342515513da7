// The About box of the Help menu.
#pragma once

#include <QDialog>

class QListWidget;

namespace qor::admin {

class AboutBox : public QDialog {
 public:
  explicit AboutBox(QWidget* parent = nullptr);
  QListWidget* List() const { return list_; }

 private:
  QListWidget* list_;
};

}  // namespace qor::admin
