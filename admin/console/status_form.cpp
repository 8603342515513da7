/*
 * Carries out the commands for STATUS.TXT: rewrite it, show it and print it. WriteStatusReport
 * makes the file, and StatusLines reads it back as clean lines for both the printer and the
 * read-only window, so these two work on the file on disk. The window does not refresh the file
 * first, while the print command does. Progress texts go through an optional StatusLine callback,
 * which gets an empty string at the end.
 */
#include "admin/console/status_form.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QFontDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include "admin/forms/small_dialogs.h"
#include "admin/console/status_report.h"
#include "platform/fs/fs.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;

namespace {

// Splits at line feeds and drops the carriage returns: "A\r\nB\r\n" gives "A" and "B", without the
// empty piece after the last line end. A file that cannot be read sets *ok to false.
QStringList StatusLines(AdminState& s, bool* ok) {
  std::string text;
  *ok = platform::fs::ReadFile(s.gateway.Path("STATUS.TXT"), &text) == 0;
  QStringList lines = FromAnsi(text).split('\n');
  for (QString& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

void UpdateStatusTxtClicked(AdminState& s, const StatusLine& status) {
  // The callback may be an empty std::function, and calling that would throw.
  if (status) status("Updating STATUS.TXT...");
  if (WriteStatusReport(s))
    ui::MessageBox("STATUS.TXT has been updated.", "STATUS.TXT", ui::Icon::kInformation);
  else
    ui::MessageBox("STATUS.TXT could not be created.", "Error", ui::Icon::kWarning);
  if (status) status("");
}

QFont StatusTxtFont() {
  QFont f("Courier New", 9);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

bool PrintStatusTxt(AdminState& s, QPrinter& printer) {
  bool ok = false;
  const QStringList lines = StatusLines(s, &ok);
  // Checked before the painter starts, so an unreadable file does not begin a print job.
  if (!ok) return false;
  QPainter p;
  if (!p.begin(&printer)) return false;
  // Binding the font to the painter's device makes the metrics below count in printer pixels, the
  // same unit as height and y.
  p.setFont(QFont(StatusTxtFont(), p.device()));
  const QFontMetrics m = p.fontMetrics();
  const int height = printer.pageLayout().paintRectPixels(printer.resolution()).height();
  int y = m.ascent();
  for (const QString& l : lines) {
    // y is the baseline. With height 100, ascent 8, descent 2 and spacing 10, the tenth line at 98
    // just fits; the eleventh at 108 starts a new page.
    if (y + m.descent() > height) {
      printer.newPage();
      y = m.ascent();
    }
    p.drawText(0, y, "    " + l);
    y += m.lineSpacing();
  }
  return p.end();
}

bool PrintStatusTxtClicked(QWidget* parent, AdminState& s, QPrinter& printer, const StatusLine& status) {
  QPrintDialog dialog(&printer, parent);
  // The dialog works on the caller's printer, so the choices made in it apply to the print below.
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  if (status) status("Printing STATUS.TXT...");
  WriteStatusReport(s);
  bool printed = PrintStatusTxt(s, printer);
  if (status) status("");
  return printed;
}

StatusReportWindow::StatusReportWindow(AdminState& s, QWidget* parent) : QDialog(parent) {
  setObjectName("StatusReport");
  setWindowTitle("STATUS.TXT");
  text_ = new QPlainTextEdit;
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(StatusTxtFont());
  bool ok = false;
  text_->setPlainText(StatusLines(s, &ok).join('\n'));
  QPushButton* close = MakeButton(ButtonText("&Close"), ObjectName("CloseBtn"));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addLayout(ButtonRow({close}));
  resize(640, 480);
}

}  // namespace qor::admin
