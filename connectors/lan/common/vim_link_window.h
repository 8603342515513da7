// The window of the 16-bit connectors: the frame with "E&xit", "&Immediate"
// and "&About", the read-only fixed-pitch log and the one-second timer,
// wired to the shell. RunVimLink is the whole start of such a program: one
// copy per window class, a second start relays its run-now request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "connectors/lan/common/vim_link_shell.h"
#include "platform/qt/frame_window.h"

class QPlainTextEdit;

namespace qor::connectors::lan {

class VimLinkWindow : public platform::qt::FrameWindow {
 public:
  static constexpr int kCmdExit = 110;
  static constexpr int kCmdImmediate = 201;
  static constexpr int kCmdAbout = 300;
  static constexpr int kTimerTick = 1;
  static constexpr int kTimerSignals = 2;

  VimLinkWindow(VimLinkShell& shell, const CommandLine& place);
  ~VimLinkWindow() override;

  // Starts timer 1 and the watch for stop signals.
  void Start();
  QPlainTextEdit* LogEdit() const { return edit_; }
  const LogText& Text() const { return text_; }
  // 0 after Exit or a close; 1 after unusable settings.
  int ExitCode() const { return exitCode_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddLine(std::string_view ansiLine);
  void OnCloseRequest();

  VimLinkShell& shell_;
  QPlainTextEdit* edit_ = nullptr;
  LogText text_;
  int exitCode_ = 0;
  bool closed_ = false;
};

// How long a second start waits for the running copy's session.
inline constexpr std::int64_t kRunNowWaitMs = 600000;

using ShellFactory = std::function<std::unique_ptr<VimLinkShell>(core::GatewayState& state, const CommandLine& line)>;
int RunVimLink(int argc, char** argv, const ShellIdentity& identity, const ShellFactory& make);

}  // namespace qor::connectors::lan
