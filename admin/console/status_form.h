// The status report's commands: update STATUS.TXT, show it, and print it
// through the print dialog.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "admin/console/admin_state.h"

class QPlainTextEdit;
class QPrinter;

namespace qor::admin {

using StatusLine = std::function<void(const std::string&)>;

// "Update STATUS.TXT": writes it and says how that went.
void UpdateStatusTxtClicked(AdminState& state, const StatusLine& status);

// The font STATUS.TXT is printed and shown in (Courier New, fixed pitch).
QFont StatusTxtFont();

// Prints STATUS.TXT to the printer, every line after four blanks, page by
// page. False when it could not be read or the printer would not start.
bool PrintStatusTxt(AdminState& state, QPrinter& printer);

// "Print STATUS.TXT...": the print dialog, then a fresh report printed.
// Cancel prints nothing. True when something was printed.
bool PrintStatusTxtClicked(QWidget* parent, AdminState& state, QPrinter& printer, const StatusLine& status);

// STATUS.TXT in a read-only view.
class StatusReportWindow : public QDialog {
 public:
  StatusReportWindow(AdminState& state, QWidget* parent = nullptr);
  QPlainTextEdit* Text() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

}  // namespace qor::admin
