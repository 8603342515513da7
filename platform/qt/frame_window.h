// The main frame every window program builds on: menus whose commands carry
// the system's command numbers, status panes, numbered timers, tasks posted
// to the interface thread, and a close that first asks the program.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>
#include <string_view>

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace qor::platform::qt {

class FrameWindow : public QMainWindow {
 public:
  explicit FrameWindow(QWidget* parent = nullptr);
  ~FrameWindow() override;

  QMenu* AddMenu(std::string_view title);
  // A command in a menu, or (menu null) directly on the menu bar. The prompt
  // is shown in the status bar while the command is highlighted.
  QAction* AddCommand(QMenu* menu, std::string_view text, std::string_view prompt, int id,
                      std::function<void()> handler);
  QAction* Command(int id) const;
  // Runs the command's handler as the menu would.
  bool RunCommand(int id);

  // A permanent pane right of the message pane.
  QLabel* AddStatusPane(int id, int width, std::string_view text);
  void SetPaneText(int id, std::string_view text);
  std::string PaneText(int id) const;

  void StartTimer(int id, int intervalMs, std::function<void()> handler);
  void StopTimer(int id);
  void StopTimers();
  bool TimerActive(int id) const;

  // Runs task on the interface thread after the events already waiting;
  // callable from any thread. Dropped when the frame is gone.
  void Post(std::function<void()> task);

  // A close request (window close, Exit) calls handler instead of closing;
  // the program calls CloseConfirmed when it may close.
  void SetCloseRequestHandler(std::function<void()> handler);
  void CloseConfirmed();

  // The frame as it is drawn now, saved as an image (PNG by extension).
  bool SaveScreenshot(const std::string& path);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::map<int, QAction*> commands_;
  std::map<int, QLabel*> panes_;
  std::map<int, QTimer*> timers_;
  std::function<void()> closeRequest_;
  bool closing_ = false;
};

}  // namespace qor::platform::qt
