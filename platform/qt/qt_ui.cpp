/*
 * Shows the program's prompts as Qt widgets, turning code page 1252 text into QString on the way
 * in and the pressed button into the system's number on the way out. MessageBox opens the box
 * directly on the interface thread, hands it over and blocks when called from another thread, and
 * uses the stderr backend when no application exists. The busy cursor and the beep need a full
 * QApplication and do nothing without one.
 */
#include "platform/qt/qt_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include "platform/codepage/codepage.h"

namespace qor::platform::qt {

QString FromAnsi(std::string_view ansi) {
  return QString::fromStdString(codepage::AnsiToUtf8(ansi));
}

std::string ToAnsi(const QString& text) { return codepage::Utf8ToAnsi(text.toStdString()); }

namespace {

QMessageBox::Icon ToQtIcon(ui::Icon icon) {
  switch (icon) {
    case ui::Icon::kInformation: return QMessageBox::Information;
    case ui::Icon::kWarning: return QMessageBox::Warning;
    case ui::Icon::kStop: return QMessageBox::Critical;
    case ui::Icon::kQuestion: return QMessageBox::Question;
    case ui::Icon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(ui::Buttons buttons) {
  switch (buttons) {
    case ui::Buttons::kOk: return QMessageBox::Ok;
    case ui::Buttons::kOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case ui::Buttons::kYesNo: return QMessageBox::Yes | QMessageBox::No;
    case ui::Buttons::kYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case ui::Buttons::kRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case ui::Buttons::kAbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

// The button set matters only when Qt reports none of the known buttons: then Yes/No counts as No,
// Abort/Retry/Ignore as Abort, and the sets that have a Cancel button as Cancel.
int FromQtButton(int button, ui::Buttons buttons) {
  switch (button) {
    case QMessageBox::Ok: return ui::kIdOk;
    case QMessageBox::Cancel: return ui::kIdCancel;
    case QMessageBox::Abort: return ui::kIdAbort;
    case QMessageBox::Retry: return ui::kIdRetry;
    case QMessageBox::Ignore: return ui::kIdIgnore;
    case QMessageBox::Yes: return ui::kIdYes;
    case QMessageBox::No: return ui::kIdNo;
    default: break;
  }
  // Closed without a button: what Escape means for these buttons.
  switch (buttons) {
    case ui::Buttons::kOk: return ui::kIdOk;
    case ui::Buttons::kYesNo: return ui::kIdNo;
    case ui::Buttons::kAbortRetryIgnore: return ui::kIdAbort;
    default: return ui::kIdCancel;
  }
}

int ShowBox(const QString& text, const QString& caption, ui::Icon icon, ui::Buttons buttons) {
  QMessageBox box(ToQtIcon(icon), caption, text, ToQtButtons(buttons), QApplication::activeWindow());
  box.setObjectName("qor_message_box");
  // Names the button that Escape or closing the box stands for. The sets left out need no help: Qt
  // itself takes a lone button, or the only one with a reject role, which is Abort.
  switch (buttons) {
    case ui::Buttons::kOkCancel: box.setEscapeButton(QMessageBox::Cancel); break;
    case ui::Buttons::kYesNo: box.setEscapeButton(QMessageBox::No); break;
    case ui::Buttons::kYesNoCancel: box.setEscapeButton(QMessageBox::Cancel); break;
    case ui::Buttons::kRetryCancel: box.setEscapeButton(QMessageBox::Cancel); break;
    default: break;
  }
  return FromQtButton(box.exec(), buttons);
}

}  // namespace

QString MessageBoxText(std::string_view text) {
  // The system's texts break lines with CR, LF or CR LF; the box breaks at LF only.
  std::string lf;
  // The result is never longer than the input, since each character adds at most one and a CR LF
  // pair shrinks to a single LF.
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lf += '\n';
      // Only an LF directly after a CR is skipped: "a\r\nb" gets one break, "a\n\rb" gets two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lf += text[i];
    }
  }
  return FromAnsi(lf);
}

int QtUiBackend::MessageBox(std::string_view text, std::string_view caption, ui::Icon icon,
                            ui::Buttons buttons) {
  QString qtext = MessageBoxText(text), qcaption = FromAnsi(caption);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return ui::StderrBackend().MessageBox(text, caption, icon, buttons);
  // A blocking queued call to the caller's own thread would deadlock, so this case is run
  // directly.
  if (QThread::currentThread() == app->thread()) return ShowBox(qtext, qcaption, icon, buttons);
  // Stays the answer if the call below cannot be delivered.
  int result = ui::kIdCancel;
  // The caller waits here until the box is answered, which is why the lambda may use its locals by
  // reference. The interface thread has to be processing events, or the wait does not end.
  QMetaObject::invokeMethod(
      app, [&] { result = ShowBox(qtext, qcaption, icon, buttons); }, Qt::BlockingQueuedConnection);
  return result;
}

void QtUiBackend::PumpOne() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUiBackend::SetBusy(bool busy) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Qt stacks override cursors, so each SetBusy(true) needs its own SetBusy(false) before the
  // normal cursor returns.
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtUiBackend::ShowHelp(std::string_view helpFile, int /*context*/) {
  QFileInfo info(FromAnsi(helpFile));
  // A help file that does not exist is passed over silently; the caller gets no sign of it.
  if (info.exists()) QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void QtUiBackend::Beep() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

}  // namespace qor::platform::qt
