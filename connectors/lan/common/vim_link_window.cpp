/*
 * Shows a connector's log and turns timer ticks, menu commands and keys into calls on its shell,
 * which answers through the log sink, the title handler and the end handler. A close is posted to
 * the event loop and takes effect once: the timers stop, the shell lets go of its store, then the
 * frame closes. The start routine keeps one copy per window class and destroys the window before
 * the shell it refers to.
 */
#include "connectors/lan/common/vim_link_window.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/kernel/kernel.h"
#include "platform/qt/instance_link.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/window_app.h"

namespace qor::connectors::lan {

using platform::qt::FromAnsi;

VimLinkWindow::VimLinkWindow(VimLinkShell& shell, const CommandLine& place) : shell_(shell) {
  setWindowTitle(FromAnsi(shell_.Identity().title));
  QMenu* file = AddMenu("&File");
  AddCommand(file, "E&xit", "", kCmdExit, [this] { close(); });
  AddCommand(nullptr, "&Immediate", "", kCmdImmediate, [this] { shell_.CMImmediate(); });
  AddCommand(nullptr, "&About", "", kCmdAbout, [this] { shell_.CMAbout(); });

  auto* central = new QWidget(this);
  central->setAutoFillBackground(true);
  QPalette grey = central->palette();
  grey.setColor(QPalette::Window, QColor(192, 192, 192));
  central->setPalette(grey);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  edit_ = new QPlainTextEdit(central);
  edit_->setObjectName("101");
  edit_->setReadOnly(true);
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  // QFontInfo tells which font was really found. Without Courier New that may be a proportional
  // one, so the system's fixed font steps in; it brings its own size, hence the second 12.
  if (!QFontInfo(font).fixedPitch()) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
  }
  edit_->setFont(font);
  // A key pressed in the log goes to the edit first and may never reach keyPressEvent, so the
  // filter catches it there.
  edit_->installEventFilter(this);
  layout->addWidget(edit_);
  setCentralWidget(central);
  setGeometry(place.left, place.top, place.width, place.height);

  shell_.Log().SetWindowSink([this](std::string_view line) { AddLine(line); });
  shell_.SetTitleHandler([this](std::string_view title) { setWindowTitle(FromAnsi(title)); });
  shell_.SetEndHandler([this](int code) {
    exitCode_ = code;
    // Posted, because the shell is still inside the call that asked for the end, and Done must not
    // run beneath it.
    Post([this] { OnCloseRequest(); });
  });
  // A close runs after the event that asked for it.
  SetCloseRequestHandler([this] { Post([this] { OnCloseRequest(); }); });
}

VimLinkWindow::~VimLinkWindow() {
  // The shell outlives the window and its callbacks hold this, so they are cleared first. Done
  // then covers a window destroyed without a close.
  shell_.Log().SetWindowSink({});
  shell_.SetTitleHandler({});
  shell_.SetEndHandler({});
  shell_.Done();
}

void VimLinkWindow::Start() {
  StartTimer(kTimerTick, 1000, [this] { shell_.OnTimer(); });
  // Polling lets a stop signal close the window from the event loop, as the Exit command does.
  StartTimer(kTimerSignals, 200, [this] {
    if (platform::kernel::StopSignalled()) close();
  });
}

void VimLinkWindow::OnCloseRequest() {
  // A key, the Exit command and a stop signal can each post a close; the first one wins.
  if (closed_) return;
  closed_ = true;
  // Closed while waiting for a key: the settings were unusable.
  if (shell_.WaitingForKey()) exitCode_ = 1;
  // The key itself (KeyPressed) set the code already.
  StopTimers();
  shell_.Done();
  CloseConfirmed();
}

void VimLinkWindow::AddLine(std::string_view ansiLine) {
  bool trimmed = text_.Append(ansiLine);
  std::string_view shown = ansiLine;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.remove_suffix(1);
  if (trimmed) {
    QString all = FromAnsi(text_.Text());
    all.replace("\r\n", "\n");
    // A last line end would show as an empty row before the next appended line: "a\r\nb\r\n"
    // becomes "a\nb".
    if (all.endsWith('\n')) all.chop(1);
    edit_->setPlainText(all);
  } else {
    edit_->appendPlainText(FromAnsi(shown));
  }
  edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
}

bool VimLinkWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress && shell_.WaitingForKey()) {
    shell_.KeyPressed();
    return true;
  }
  return FrameWindow::eventFilter(watched, event);
}

void VimLinkWindow::keyPressEvent(QKeyEvent* event) {
  if (shell_.WaitingForKey()) {
    shell_.KeyPressed();
    return;
  }
  FrameWindow::keyPressEvent(event);
}

int RunVimLink(int argc, char** argv, const ShellIdentity& identity, const ShellFactory& make) {
  platform::qt::WindowApplication app(argc, argv, identity.windowClass);
  const CommandLine line = ParseCommandLine(app.Arguments());
  platform::qt::InstanceLink link;
  if (!link.Acquire(identity.windowClass, false)) {
    // Another copy runs: relay the run-now request and wait until its
    // session is done, then bring that copy to the front.
    if (line.runNow) platform::qt::InstanceLink::Request(identity.windowClass, "run-now", kRunNowWaitMs);
    platform::qt::InstanceLink::Send(identity.windowClass, "restore");
    return 0;
  }
  platform::kernel::InstallStopSignals();
  core::GatewayState state;
  state.GatewayDir = line.baseDir;
  std::unique_ptr<VimLinkShell> shell = make(state, line);
  int code = 0;
  {
    VimLinkWindow window(*shell, line);
    link.On("run-now", [&shell] { shell->WMRunNow(); });
    link.Listen(&window);
    window.show();
    window.Start();
    app.Run();
    // Stops run-now requests while the shell and the window both still exist.
    link.Stop();
    code = window.ExitCode();
  }
  return code;
}

}  // namespace qor::connectors::lan
