/*
 * Keeps a window's commands, status panes and timers in maps keyed by the caller's numbers, while
 * Qt's parent links own the objects themselves. Menu clicks and RunCommand both go through the
 * action's trigger, so one handler serves both. A close request is handed to the program until
 * CloseConfirmed sets the flag that makes closeEvent accept it. Timers are stopped on an accepted
 * close and again on destruction.
 */
#include "platform/qt/frame_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>

#include "platform/qt/qt_ui.h"
#include "platform/qt/screenshot.h"

namespace qor::platform::qt {

// The first call to statusBar() creates the bar, so prompts have a place to appear even before a
// pane is added.
FrameWindow::FrameWindow(QWidget* parent) : QMainWindow(parent) { statusBar(); }

FrameWindow::~FrameWindow() { StopTimers(); }

QMenu* FrameWindow::AddMenu(std::string_view title) { return menuBar()->addMenu(FromAnsi(title)); }

QAction* FrameWindow::AddCommand(QMenu* menu, std::string_view text, std::string_view prompt, int id,
                                 std::function<void()> handler) {
  QAction* action = new QAction(FromAnsi(text), this);
  action->setStatusTip(FromAnsi(prompt));
  action->setData(id);
  connect(action, &QAction::triggered, this, [handler] {
    if (handler) handler();
  });
  if (menu)
    menu->addAction(action);
  else
    menuBar()->addAction(action);
  // With a repeated id the map points at the newest action; the earlier one stays in its menu with
  // its own handler.
  commands_[id] = action;
  return action;
}

QAction* FrameWindow::Command(int id) const {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : it->second;
}

bool FrameWindow::RunCommand(int id) {
  QAction* action = Command(id);
  // False covers both an unknown id and a command that is disabled at the moment.
  if (!action || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

QLabel* FrameWindow::AddStatusPane(int id, int width, std::string_view text) {
  QLabel* pane = new QLabel(FromAnsi(text), this);
  pane->setMinimumWidth(width);
  pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar()->addPermanentWidget(pane);
  panes_[id] = pane;
  return pane;
}

void FrameWindow::SetPaneText(int id, std::string_view text) {
  auto it = panes_.find(id);
  if (it != panes_.end()) it->second->setText(FromAnsi(text));
}

std::string FrameWindow::PaneText(int id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? std::string() : ToAnsi(it->second->text());
}

void FrameWindow::StartTimer(int id, int intervalMs, std::function<void()> handler) {
  // Starting an id again replaces its timer, so a number never has two running.
  StopTimer(id);
  QTimer* timer = new QTimer(this);
  timer->setInterval(intervalMs);
  connect(timer, &QTimer::timeout, this, [handler] {
    if (handler) handler();
  });
  timers_[id] = timer;
  timer->start();
}

void FrameWindow::StopTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  // Deleted later and not at once, because a handler may stop its own timer while that timer's
  // signal is still being delivered.
  it->second->deleteLater();
  timers_.erase(it);
}

void FrameWindow::StopTimers() {
  for (auto& [id, timer] : timers_) timer->stop();
  timers_.clear();
}

bool FrameWindow::TimerActive(int id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second->isActive();
}

void FrameWindow::Post(std::function<void()> task) {
  // Queued even when the caller is already on the frame's thread, so the task never runs inside
  // Post itself.
  QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void FrameWindow::SetCloseRequestHandler(std::function<void()> handler) {
  closeRequest_ = std::move(handler);
}

void FrameWindow::CloseConfirmed() {
  // Set before close(), which calls closeEvent straight away and would otherwise ask the program
  // again.
  closing_ = true;
  close();
}

void FrameWindow::closeEvent(QCloseEvent* event) {
  // Without a handler there is nobody to ask, so the close goes ahead.
  if (closing_ || !closeRequest_) {
    StopTimers();
    event->accept();
    return;
  }
  event->ignore();
  closeRequest_();
}

bool FrameWindow::SaveScreenshot(const std::string& path) { return qt::SaveScreenshot(this, path); }

}  // namespace qor::platform::qt
