// The shell of the 16-bit connectors without its window: the command line,
// the log text of the window, the one-second timer with the first tick that
// reads the settings, "Immediate", the run-now request of a second start,
// the About banner and the wait for a key after unusable settings. Each
// connector derives from it and does its own mail work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connector_log.h"
#include "core/gateway_state.h"

namespace qor::connectors::lan {

struct ShellIdentity {
  std::string windowClass;   // also the single-instance title
  std::string title;
  std::string moduleLine;    // "Module: ..." of the About banner
};

// The first parameter is the base directory, optionally after a prefix that
// ends in a comma ("D," asks the running copy for a session); parameters two
// to five place the window.
struct CommandLine {
  std::string baseDir;
  bool runNow = false;
  int left = 40, top = 50, width = 460, height = 320;
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of the log window: when a line does not fit, the oldest 512
// characters go (as often as needed) and the line is added at the end.
class LogText {
 public:
  static constexpr std::size_t kCapacity = 30000;
  static constexpr std::size_t kTrim = 512;
  explicit LogText(std::size_t capacity = kCapacity) : capacity_(capacity) {}
  // True when older text had to go.
  bool Append(std::string_view line);
  const std::string& Text() const { return text_; }

 private:
  std::size_t capacity_;
  std::string text_;
};

class VimLinkShell {
 public:
  VimLinkShell(ShellIdentity identity, core::GatewayState& state);
  virtual ~VimLinkShell();
  VimLinkShell(const VimLinkShell&) = delete;
  VimLinkShell& operator=(const VimLinkShell&) = delete;

  const ShellIdentity& Identity() const { return identity_; }
  core::GatewayState& State() { return state_; }
  core::ConnectorLog& Log() { return log_; }
  void WriteLogLine(std::string_view text) { log_.WriteLogLine(text); }
  void WriteLogNumber(std::string_view text, std::int64_t n) { log_.WriteLogNumber(text, n); }

  // The window's side: where the title goes, and how the program ends.
  void SetTitleHandler(std::function<void(std::string_view)> handler) { onTitle_ = std::move(handler); }
  void SetEndHandler(std::function<void(int exitCode)> handler) { onEnd_ = std::move(handler); }

  void OnTimer();       // timer 1, every second
  void CMImmediate();   // 201
  void WMRunNow();      // a second start with "D,"
  void CMAbout();       // 300
  // After unusable settings the program waits for a key (or the close of
  // its window) and then ends with exit code 1.
  bool WaitingForKey() const { return waitingForKey_; }
  void KeyPressed();
  // The window is going: the connector lets go of its store.
  void Done();

  std::int64_t Counter() const { return counter_; }
  int Interval() const { return interval_; }
  bool SettingsRead() const { return settingsRead_; }

 protected:
  virtual bool ReadConnectorSettings() = 0;
  // Every tick after the first.
  virtual void LaterTick() = 0;
  virtual void OnRunNow() {}
  virtual void Terminate() {}
  // A connector that cannot go on ends the program.
  void EndProgram(int exitCode) {
    if (onEnd_) onEnd_(exitCode);
  }
  void SetTitle(std::string_view title) {
    if (onTitle_) onTitle_(title);
  }

  core::GatewayState& state_;
  std::int64_t counter_ = 0;   // seconds since the last session
  int interval_ = 5;           // INT, minutes

 private:
  ShellIdentity identity_;
  core::ConnectorLog log_;
  std::function<void(std::string_view)> onTitle_;
  std::function<void(int)> onEnd_;
  bool settingsRead_ = false;
  bool waitingForKey_ = false;
  bool done_ = false;
};

}  // namespace qor::connectors::lan
