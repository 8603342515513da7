// The UUCP program's window: the frame with its menu, the log list and the
// status pane, wired to the document. No logic of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/qt/frame_window.h"
#include "transports/uucp/document.h"

class QDialog;
class QIcon;
class QTreeWidget;

namespace qor::transports::uucp {

// The program's own icon, from the program's resources.
QIcon ProgramIcon();

class UucpFrame : public platform::qt::FrameWindow {
 public:
  static constexpr int kCmdImmediate = 32771;
  static constexpr int kCmdExit = 32775;
  static constexpr int kCmdAbout = 57664;
  static constexpr int kPaneStatus = 59142;
  static constexpr int kTimerStatus = 101;
  static constexpr int kTimerQueue = 102;

  // exitWaitMs: how long an exit during a call waits for the worker.
  explicit UucpFrame(CUUCPDoc& doc, std::int64_t exitWaitMs = 10000);
  ~UucpFrame() override;

  // Starts the timers and runs the status tick once.
  void OnInitialUpdate();
  void OnStatusTimer();
  void OnQueueTimer();
  void OnExitRequest();      // 1035
  void OnCloseConfirmed();   // 1036
  void ShowAbout();
  // The About box, not yet shown (ShowAbout runs it modally).
  std::unique_ptr<QDialog> MakeAboutBox();

  QTreeWidget* List() const { return list_; }
  // After the close: the worker has ended and is joined.
  bool WorkerJoined() const { return workerJoined_; }

 private:
  void AppendRow(const LogRows::Row& row);

  CUUCPDoc& doc_;
  std::int64_t exitWaitMs_;
  QTreeWidget* list_ = nullptr;
  LogRows rows_;
  bool workerJoined_ = true;
  bool closed_ = false;
};

}  // namespace qor::transports::uucp
